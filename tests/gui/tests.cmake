# The window's file-name rules and texts (no widgets).
velkon_add_gtest(window_file_names_tests ${CMAKE_CURRENT_LIST_DIR}/FileNamesTest.cpp)
target_link_libraries(window_file_names_tests PRIVATE velkon_gui)
# The main window: its command rule set, dialogs seam, and the real window driven offscreen.
velkon_add_qtest(window_commands_tests ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp)
velkon_add_qtest(window_mainform_tests ${CMAKE_CURRENT_LIST_DIR}/MainFormTest.cpp)
add_dependencies(window_mainform_tests velkon_fixture_modules)
target_include_directories(window_mainform_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(window_mainform_tests PRIVATE
  VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/")

# The program itself, ended from outside (signals) while it runs a sequence.
if(NOT WIN32)
  velkon_add_gtest(program_exit_tests ${CMAKE_CURRENT_LIST_DIR}/ProgramExitTest.cpp)
  target_include_directories(program_exit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(program_exit_tests PRIVATE VELKON_PROGRAM="$<TARGET_FILE:velkon>"
                             VELKON_FIXTURE_MODULES="${VELKON_FIXTURE_MODULES_DIR}/")
  add_dependencies(program_exit_tests velkon velkon_fixture_modules)
endif()
