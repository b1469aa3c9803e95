add_executable(velkon-bench-timing ${CMAKE_CURRENT_LIST_DIR}/timing_bench.cpp)
target_link_libraries(velkon-bench-timing PRIVATE velkon_core)
