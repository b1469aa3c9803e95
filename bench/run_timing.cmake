# velkon-bench-run: step timing of real runs through the step timer and the run engine, against
# a timer that measures each interval from the end of the previous tick's handling.
add_executable(velkon-bench-run ${CMAKE_CURRENT_LIST_DIR}/run_timing.cpp)
target_link_libraries(velkon-bench-run PRIVATE velkon_core)
