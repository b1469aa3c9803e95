velkon_add_gtest(settings_tests
  ${CMAKE_CURRENT_LIST_DIR}/IniStorageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolBarLayoutTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathsTest.cpp)
