target_sources(velkon_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OptionForm.h
  ${CMAKE_CURRENT_LIST_DIR}/OptionForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionsApply.h
  ${CMAKE_CURRENT_LIST_DIR}/OptionsApply.cpp)
