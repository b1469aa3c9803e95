# velkon-bench-dmxnet: DmxNet's packets at a loopback receiver while states change every
# millisecond and while one is held; takes module files by path, so an older build of the module
# is measured beside this one in the same run.
if(UNIX)
  add_executable(velkon-bench-dmxnet ${CMAKE_CURRENT_LIST_DIR}/dmxnet_pacing_bench.cpp)
  target_include_directories(velkon-bench-dmxnet PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                         ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(velkon-bench-dmxnet PRIVATE velkon_options Threads::Threads
                                                    ${CMAKE_DL_LIBS})
  target_compile_definitions(velkon-bench-dmxnet PRIVATE DMXNET_MODULE="$<TARGET_FILE:DmxNet>")
  add_dependencies(velkon-bench-dmxnet DmxNet)
endif()
