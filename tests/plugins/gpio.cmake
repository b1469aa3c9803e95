# Gpio: the module as the host loads it, against GPIO chips faked at the kernel's interface by a
# library that takes the place of open, ioctl and close (FakeGpioChips.h). The test program is
# linked with it; velkon-cli gets it preloaded (CliRunTest.cpp).
if(TARGET Gpio)
  add_library(velkon_fake_gpio SHARED ${CMAKE_CURRENT_LIST_DIR}/gpio/FakeGpioChips.h
                                      ${CMAKE_CURRENT_LIST_DIR}/gpio/FakeGpioChips.cpp)
  target_link_libraries(velkon_fake_gpio PRIVATE velkon_options ${CMAKE_DL_LIBS})
  target_include_directories(velkon_fake_gpio PUBLIC ${CMAKE_CURRENT_LIST_DIR}/gpio)

  add_executable(gpio_tests ${CMAKE_CURRENT_LIST_DIR}/gpio/GpioModuleTest.cpp)
  target_link_libraries(gpio_tests PRIVATE velkon_fake_gpio velkon_options GTest::gtest
                                           GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(gpio_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(gpio_tests PRIVATE GPIO_MODULE="$<TARGET_FILE:Gpio>")
  add_dependencies(gpio_tests Gpio)
  add_test(NAME gpio_tests COMMAND gpio_tests)
endif()
