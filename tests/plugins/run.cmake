# velkon-cli with the network modules, checked at their peers (after mqtt.cmake: the broker).
velkon_add_gtest(plugins_cli_tests ${CMAKE_CURRENT_LIST_DIR}/CliRunTest.cpp)
target_include_directories(plugins_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(plugins_cli_tests PRIVATE
  VELKON_CLI="$<TARGET_FILE:velkon-cli>" DMXNET_MODULE="$<TARGET_FILE:DmxNet>")
add_dependencies(plugins_cli_tests velkon-cli DmxNet)
if(TARGET Mqtt)
  target_compile_definitions(plugins_cli_tests PRIVATE MQTT_MODULE="$<TARGET_FILE:Mqtt>"
                             VELKON_MOSQUITTO="${VELKON_MOSQUITTO}")
  target_link_libraries(plugins_cli_tests PRIVATE PkgConfig::MOSQUITTO)
  add_dependencies(plugins_cli_tests Mqtt)
endif()
# ... and with the device modules, each against its stand-in: the board behind a pseudo-terminal,
# the faked GPIO chip (its library preloaded). HidRelay's run is in hidrelay.cmake.
if(TARGET SerialRelay)
  target_compile_definitions(plugins_cli_tests PRIVATE
    SERIALRELAY_MODULE="$<TARGET_FILE:SerialRelay>")
  add_dependencies(plugins_cli_tests SerialRelay)
endif()
if(TARGET Gpio)
  target_compile_definitions(plugins_cli_tests PRIVATE GPIO_MODULE="$<TARGET_FILE:Gpio>"
                             FAKE_GPIO_LIBRARY="$<TARGET_FILE:velkon_fake_gpio>")
  add_dependencies(plugins_cli_tests Gpio velkon_fake_gpio)
endif()
