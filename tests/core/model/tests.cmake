velkon_add_gtest(model_tests
  ${CMAKE_CURRENT_LIST_DIR}/StepTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditHistoryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextTest.cpp)
