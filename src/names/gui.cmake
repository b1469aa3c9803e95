target_sources(velkon_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NamesForm.h
  ${CMAKE_CURRENT_LIST_DIR}/NamesForm.cpp)
