# The MQTT module: topics and settings on their own, then the module as the host loads it against
# a mosquitto broker the tests start on the loopback interface (some through a delaying proxy).
if(TARGET Mqtt)
  find_program(VELKON_MOSQUITTO mosquitto PATHS /usr/sbin /usr/local/sbin REQUIRED)
  add_executable(mqtt_tests
    ${CMAKE_CURRENT_LIST_DIR}/mqtt/MqttTopicsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqtt/MqttModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqtt/MqttFailureTextsTest.cpp)
  target_link_libraries(mqtt_tests PRIVATE mqtt_logic GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(mqtt_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(mqtt_tests PRIVATE MQTT_MODULE="$<TARGET_FILE:Mqtt>"
                             VELKON_MOSQUITTO="${VELKON_MOSQUITTO}")
  add_dependencies(mqtt_tests Mqtt)
  add_test(NAME mqtt_tests COMMAND mqtt_tests)

  # The settings dialog with the module's keys, offscreen.
  if(TARGET velkon_kit_dialog)
    add_executable(mqtt_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/mqtt/MqttSettingsDialogTest.cpp)
    target_link_libraries(mqtt_dialog_tests PRIVATE mqtt_logic velkon_kit_dialog Qt6::Test)
    target_include_directories(mqtt_dialog_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set_target_properties(mqtt_dialog_tests PROPERTIES AUTOMOC ON)
    add_test(NAME mqtt_dialog_tests COMMAND mqtt_dialog_tests)
    set_tests_properties(mqtt_dialog_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endif()
