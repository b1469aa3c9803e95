# velkon-bench-modules: how long the network modules' Control takes while their peers are slow or
# down, against the same modules with their peers answering, in the same run.
if(UNIX AND TARGET Mqtt)
  add_executable(velkon-bench-modules ${CMAKE_CURRENT_LIST_DIR}/module_control_bench.cpp)
  target_include_directories(velkon-bench-modules PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                          ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(velkon-bench-modules PRIVATE velkon_options PkgConfig::MOSQUITTO
                                                     ${CMAKE_DL_LIBS})
  find_program(VELKON_MOSQUITTO mosquitto PATHS /usr/sbin /usr/local/sbin REQUIRED)
  target_compile_definitions(velkon-bench-modules PRIVATE
    MQTT_MODULE="$<TARGET_FILE:Mqtt>" DMXNET_MODULE="$<TARGET_FILE:DmxNet>"
    VELKON_MOSQUITTO="${VELKON_MOSQUITTO}")
  add_dependencies(velkon-bench-modules Mqtt DmxNet)
endif()
