# The main window: its command rule set, dialogs seam, and the real window driven offscreen.
velkon_add_qtest(window_commands_tests ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp)
velkon_add_qtest(window_mainform_tests ${CMAKE_CURRENT_LIST_DIR}/MainFormTest.cpp)
add_dependencies(window_mainform_tests velkon_fixture_modules)
target_include_directories(window_mainform_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(window_mainform_tests PRIVATE
  VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/")
