# The program list, step editor and channel buttons with 100 000 rows against 1 000 rows; the
# CPU a shown run of 0-tenth steps costs.
if(VELKON_GUI)
  add_executable(velkon-bench-window ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(velkon-bench-window PRIVATE velkon_gui)
  target_compile_definitions(velkon-bench-window PRIVATE
    VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/")
  add_dependencies(velkon-bench-window velkon_fixture_modules)
endif()
