target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SequenceFile.h
  ${CMAKE_CURRENT_LIST_DIR}/SequenceFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceText.h
  ${CMAKE_CURRENT_LIST_DIR}/SequenceText.cpp)
