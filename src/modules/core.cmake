target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ModuleHost.h
  ${CMAKE_CURRENT_LIST_DIR}/ModuleHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicLibrary.h
  ${CMAKE_CURRENT_LIST_DIR}/DynamicLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/PortAccess.cpp)
