# velkon-bench-gpio: how late each step's state reaches the lines through the Gpio module on a
# faked GPIO chip, quiet and loaded, against a thread sleeping to the same deadlines; other builds
# of the module (another commit's) can be compared on the command line.
if(UNIX AND TARGET Gpio AND TARGET velkon_fake_gpio)
  add_executable(velkon-bench-gpio ${CMAKE_CURRENT_LIST_DIR}/gpio_latency_bench.cpp)
  target_include_directories(velkon-bench-gpio PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velkon-bench-gpio PRIVATE velkon_core velkon_fake_gpio)
  target_compile_definitions(velkon-bench-gpio PRIVATE GPIO_MODULE="$<TARGET_FILE:Gpio>")
  add_dependencies(velkon-bench-gpio Gpio)
endif()
