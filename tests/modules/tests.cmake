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
