# The module kit's own tests: linked with the kit alone, as a module is, without the program's core.
function(velkon_add_kit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE velkon_kit GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

velkon_add_kit_test(kit_tests
  ${CMAKE_CURRENT_LIST_DIR}/kit/KitSettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit/KitWorkerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit/KitModuleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit/KitDialogBridgeTest.cpp)
if(NOT WIN32)
  target_sources(kit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kit/KitDeviceFileTest.cpp)
endif()
