# The names dialog, the options dialog and its apply steps, help and About.
velkon_add_qtest(names_options_tests
  ${CMAKE_CURRENT_LIST_DIR}/names_options/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/OptionFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/NamesFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/AboutTest.cpp)
add_dependencies(names_options_tests velkon_fixture_modules)
# Modules are loaded from copies in a scratch folder inside the build tree (a temporary folder
# may be mounted without permission to map code).
target_compile_definitions(names_options_tests PRIVATE
  VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/"
  VELKON_TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/names_options_scratch/")
