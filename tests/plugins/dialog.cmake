# The kit's settings dialog, driven offscreen with Qt Test.
if(TARGET velkon_kit_dialog)
  add_executable(kit_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/kit/SettingsDialogTest.cpp)
  target_link_libraries(kit_dialog_tests PRIVATE velkon_kit_dialog velkon_kit Qt6::Test
                        ${CMAKE_DL_LIBS})
  target_include_directories(kit_dialog_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(kit_dialog_tests PROPERTIES AUTOMOC ON)
  target_compile_definitions(kit_dialog_tests PRIVATE DMXNET_MODULE="$<TARGET_FILE:DmxNet>"
                             KIT_DIALOG_LIBRARY="$<TARGET_FILE:VelkonKitDialog>")
  add_dependencies(kit_dialog_tests DmxNet VelkonKitDialog)
  add_test(NAME kit_dialog_tests COMMAND kit_dialog_tests)
  set_tests_properties(kit_dialog_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
