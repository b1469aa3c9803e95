target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Options.h
  ${CMAKE_CURRENT_LIST_DIR}/IniStorage.h
  ${CMAKE_CURRENT_LIST_DIR}/IniStorage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolBarLayout.h
  ${CMAKE_CURRENT_LIST_DIR}/ToolBarLayout.cpp)
