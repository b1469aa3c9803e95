# velkon-bench-stall: output timing of runs while the GUI thread stalls for 60 ms, 300 ms and 2 s,
# through the step timer, the run engine and the Qt tick dispatcher as the program wires them,
# against the same run without stalls.
if(UNIX AND VELKON_GUI)
  add_executable(velkon-bench-stall ${CMAKE_CURRENT_LIST_DIR}/stall_bench.cpp)
  target_link_libraries(velkon-bench-stall PRIVATE velkon_gui)
endif()
