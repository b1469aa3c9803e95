# The program list, step editor and channel buttons with 100 000 rows against 1 000 rows.
if(VELKON_GUI)
  add_executable(velkon-bench-window ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(velkon-bench-window PRIVATE velkon_gui)
endif()
