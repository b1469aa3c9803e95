target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CnNames.h
  ${CMAKE_CURRENT_LIST_DIR}/CnNames.cpp)
