# velkon-bench-mqtt-delivery: how many of the states handed to the MQTT module reach a broker of
# its own, in order, and how far apart one step's commands arrive, on the loopback interface and
# through a delaying proxy; given module files are compared in the same run (see the source).
if(UNIX AND TARGET Mqtt)
  add_executable(velkon-bench-mqtt-delivery ${CMAKE_CURRENT_LIST_DIR}/mqtt_delivery_bench.cpp)
  target_include_directories(velkon-bench-mqtt-delivery PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                                ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(velkon-bench-mqtt-delivery PRIVATE velkon_options PkgConfig::MOSQUITTO
                                                           ${CMAKE_DL_LIBS})
  find_program(VELKON_MOSQUITTO mosquitto PATHS /usr/sbin /usr/local/sbin REQUIRED)
  target_compile_definitions(velkon-bench-mqtt-delivery PRIVATE
    MQTT_MODULE="$<TARGET_FILE:Mqtt>" VELKON_MOSQUITTO="${VELKON_MOSQUITTO}")
  add_dependencies(velkon-bench-mqtt-delivery Mqtt)
endif()
