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

  # velkon-cli beside the program on the same board: a program of its own on the program's core
  # (the sequence file).
  add_executable(serialrelay_cli_tests ${CMAKE_CURRENT_LIST_DIR}/serialrelay/SerialRelayCliTest.cpp)
  target_link_libraries(serialrelay_cli_tests PRIVATE velkon_core GTest::gtest GTest::gtest_main
                                                      ${CMAKE_DL_LIBS})
  target_include_directories(serialrelay_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(serialrelay_cli_tests PRIVATE VELKON_CLI="$<TARGET_FILE:velkon-cli>"
                             SERIALRELAY_MODULE="$<TARGET_FILE:SerialRelay>")
  add_dependencies(serialrelay_cli_tests velkon-cli SerialRelay)
  add_test(NAME serialrelay_cli_tests COMMAND serialrelay_cli_tests)
endif()
