# velkon-bench-run: output timing of real runs through the step timer and the run engine, quiet
# and loaded, with and without real-time priority, against threads sleeping to the same deadlines.
if(UNIX)
  add_executable(velkon-bench-run ${CMAKE_CURRENT_LIST_DIR}/run_timing.cpp)
  target_link_libraries(velkon-bench-run PRIVATE velkon_core)
endif()
