velkon_add_gtest(names_tests ${CMAKE_CURRENT_LIST_DIR}/CnNamesTest.cpp)
