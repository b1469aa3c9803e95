target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/progstep.h
  ${CMAKE_CURRENT_LIST_DIR}/progstep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sequence.h
  ${CMAKE_CURRENT_LIST_DIR}/Sequence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timing.h
  ${CMAKE_CURRENT_LIST_DIR}/Timing.cpp)
