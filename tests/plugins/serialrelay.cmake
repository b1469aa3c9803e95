# SerialRelay: its frames on their own, then the module as the host loads it, driving a relay
# board on the far end of a pseudo-terminal.
if(TARGET SerialRelay)
  add_executable(serialrelay_tests ${CMAKE_CURRENT_LIST_DIR}/serialrelay/SerialRelayTest.cpp)
  target_link_libraries(serialrelay_tests PRIVATE serialrelay_logic GTest::gtest GTest::gtest_main
                                                  ${CMAKE_DL_LIBS})
  target_include_directories(serialrelay_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(serialrelay_tests PRIVATE
    SERIALRELAY_MODULE="$<TARGET_FILE:SerialRelay>")
  add_dependencies(serialrelay_tests SerialRelay)
  add_test(NAME serialrelay_tests COMMAND serialrelay_tests)
endif()
