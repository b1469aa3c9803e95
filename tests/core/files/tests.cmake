velkon_add_gtest(files_tests ${CMAKE_CURRENT_LIST_DIR}/SequenceFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceTextTest.cpp)
