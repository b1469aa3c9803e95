# DmxNet: its packets and settings on their own, the link's pacing on fake time, then the module
# as the host loads it, against a receiver socket on the loopback interface.
add_executable(dmxnet_tests
  ${CMAKE_CURRENT_LIST_DIR}/dmxnet/DmxPacketsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dmxnet/DmxLinkTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dmxnet/DmxModuleTest.cpp)
target_link_libraries(dmxnet_tests PRIVATE dmxnet_logic GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
target_include_directories(dmxnet_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(dmxnet_tests PRIVATE DMXNET_MODULE="$<TARGET_FILE:DmxNet>")
add_dependencies(dmxnet_tests DmxNet)
add_test(NAME dmxnet_tests COMMAND dmxnet_tests)
