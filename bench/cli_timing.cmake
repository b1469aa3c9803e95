# The run-timing figures once more, through the real velkon-cli and the recording module.
if(UNIX)
  add_executable(velkon-bench-cli ${CMAKE_CURRENT_LIST_DIR}/cli_timing_bench.cpp)
  target_link_libraries(velkon-bench-cli PRIVATE velkon_core)
  target_compile_definitions(velkon-bench-cli PRIVATE
    VELKON_CLI="$<TARGET_FILE:velkon-cli>"
    VELKON_RECORDING_MODULE="${VELKON_FIXTURE_MODULES_DIR}/Recording.so")
  add_dependencies(velkon-bench-cli velkon-cli)
  if(TARGET velkon_fixture_modules)
    add_dependencies(velkon-bench-cli velkon_fixture_modules)
  endif()
endif()
