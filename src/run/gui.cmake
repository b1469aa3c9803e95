target_sources(velkon_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QtTickDispatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/QtTickDispatcher.cpp)
