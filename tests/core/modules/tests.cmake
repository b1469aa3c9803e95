# Host tests load copies of the fixture modules from a scratch folder inside the build tree
# (a temporary folder may be mounted without permission to map code).
velkon_add_gtest(module_host_tests ${CMAKE_CURRENT_LIST_DIR}/ModuleHostTest.cpp)
add_dependencies(module_host_tests velkon_fixture_modules)
target_compile_definitions(module_host_tests PRIVATE
  VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/"
  VELKON_TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/module_host_scratch/")

velkon_add_gtest(portwing_tests ${CMAKE_CURRENT_LIST_DIR}/PortwingTest.cpp)
add_dependencies(portwing_tests Portwing)
target_link_libraries(portwing_tests PRIVATE portwing_logic)
target_compile_definitions(portwing_tests PRIVATE
  VELKON_PORTWING_MODULE="$<TARGET_FILE:Portwing>"
  VELKON_PLUGINS_DIR="${VELKON_PLUGINS_DIR}/")

# Portwing's device back end against a stand-in for /dev/parport0: umockdev's preload library
# hands the test's requests on the device to a handler inside the test.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
add_executable(portwing_device_tests ${CMAKE_CURRENT_LIST_DIR}/PortwingDeviceTest.cpp)
target_link_libraries(portwing_device_tests PRIVATE portwing_backends PkgConfig::UMOCKDEV
                                                    GTest::gtest GTest::gtest_main)
add_test(NAME portwing_device_tests
         COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:portwing_device_tests>)
if(VELKON_SANITIZE)
  # The preload library comes before the sanitizer runtime, which then refuses to start.
  set_tests_properties(portwing_device_tests PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
endif()
