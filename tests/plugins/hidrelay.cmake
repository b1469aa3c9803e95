# HidRelay: its reports on their own, then the module as the host loads it, driving "USBRelay"
# boards that umockdev emulates (the test runs under umockdev-wrapper) through the real hidapi.
if(TARGET HidRelay)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
  find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
  add_executable(hidrelay_tests
    ${CMAKE_CURRENT_LIST_DIR}/hidrelay/HidRelayProtocolTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hidrelay/HidRelayModuleTest.cpp)
  target_link_libraries(hidrelay_tests PRIVATE hidrelay_logic PkgConfig::UMOCKDEV GTest::gtest
                                               GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(hidrelay_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(hidrelay_tests PRIVATE HIDRELAY_MODULE="$<TARGET_FILE:HidRelay>")
  add_dependencies(hidrelay_tests HidRelay)
  add_test(NAME hidrelay_tests COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:hidrelay_tests>)

  # velkon-cli with the module against an emulated board: a program of its own on the program's
  # core (the sequence file), run under umockdev-wrapper like the one above; velkon-cli inherits
  # its view of the board.
  add_executable(hidrelay_cli_tests ${CMAKE_CURRENT_LIST_DIR}/hidrelay/HidRelayCliTest.cpp)
  target_link_libraries(hidrelay_cli_tests PRIVATE velkon_core PkgConfig::UMOCKDEV GTest::gtest
                                                   GTest::gtest_main)
  target_include_directories(hidrelay_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(hidrelay_cli_tests PRIVATE VELKON_CLI="$<TARGET_FILE:velkon-cli>"
                             HIDRELAY_MODULE="$<TARGET_FILE:HidRelay>")
  add_dependencies(hidrelay_cli_tests velkon-cli HidRelay)
  add_test(NAME hidrelay_cli_tests
           COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:hidrelay_cli_tests>)
  if(VELKON_SANITIZE)
    # The preload library comes before the sanitizer runtime, which then refuses to start.
    set_tests_properties(hidrelay_tests hidrelay_cli_tests PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_append:verify_asan_link_order=0")
  endif()
endif()
