# What reaches each module's device, checked at its stand-in for every way a run ends: through
# velkon-cli, the program and its window (see ConformanceTest.cpp). Linux, with the GUI.
add_executable(conformance_tests ${CMAKE_CURRENT_LIST_DIR}/ConformanceTest.cpp)
target_link_libraries(conformance_tests PRIVATE velkon_gui GTest::gtest)
target_include_directories(conformance_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(conformance_tests PRIVATE
  CONFORMANCE_CLI="$<TARGET_FILE:velkon-cli>" CONFORMANCE_PROGRAM="$<TARGET_FILE:velkon>"
  CONFORMANCE_PLUGINS="${VELKON_PLUGINS_DIR}/")
add_dependencies(conformance_tests velkon velkon-cli Portwing)
if(TARGET Mqtt)
  find_program(VELKON_MOSQUITTO mosquitto PATHS /usr/sbin /usr/local/sbin REQUIRED)
  target_link_libraries(conformance_tests PRIVATE PkgConfig::MOSQUITTO)
  target_compile_definitions(conformance_tests PRIVATE CONFORMANCE_MQTT
                             VELKON_MOSQUITTO="${VELKON_MOSQUITTO}")
  add_dependencies(conformance_tests Mqtt)
endif()
if(TARGET DmxNet)
  target_compile_definitions(conformance_tests PRIVATE CONFORMANCE_DMXNET)
  add_dependencies(conformance_tests DmxNet)
endif()
if(TARGET SerialRelay)
  target_compile_definitions(conformance_tests PRIVATE CONFORMANCE_SERIALRELAY)
  target_link_libraries(conformance_tests PRIVATE util)  # openpty, for the board's terminal
  add_dependencies(conformance_tests SerialRelay)
endif()
if(TARGET Gpio)
  target_link_libraries(conformance_tests PRIVATE velkon_fake_gpio)
  target_compile_definitions(conformance_tests PRIVATE CONFORMANCE_GPIO
                             CONFORMANCE_FAKE_GPIO_LIBRARY="$<TARGET_FILE:velkon_fake_gpio>")
  add_dependencies(conformance_tests Gpio)
endif()
add_test(NAME conformance_tests COMMAND conformance_tests --gtest_filter=-*HidRelay*)
set_tests_properties(conformance_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
if(TARGET HidRelay)
  # The HID boards are emulated by umockdev: this run, and the programs it starts, under its
  # wrapper.
  target_link_libraries(conformance_tests PRIVATE PkgConfig::UMOCKDEV)
  target_compile_definitions(conformance_tests PRIVATE CONFORMANCE_HIDRELAY)
  add_dependencies(conformance_tests HidRelay)
  add_test(NAME conformance_hid_tests
           COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:conformance_tests> --gtest_filter=*HidRelay*)
  set_tests_properties(conformance_hid_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(VELKON_SANITIZE)
    # The preload library comes before the sanitizer runtime, which then refuses to start.
    set_tests_properties(conformance_hid_tests PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_append:verify_asan_link_order=0")
  endif()
endif()
