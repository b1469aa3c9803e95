target_sources(velkon_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WindowLayout.h
  ${CMAKE_CURRENT_LIST_DIR}/InterfaceFont.h
  ${CMAKE_CURRENT_LIST_DIR}/InterfaceFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lamps.h
  ${CMAKE_CURRENT_LIST_DIR}/Lamps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramListModel.h
  ${CMAKE_CURRENT_LIST_DIR}/ProgramListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramListView.h
  ${CMAKE_CURRENT_LIST_DIR}/ProgramListView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpinEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/SpinEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StepEditor.h
  ${CMAKE_CURRENT_LIST_DIR}/StepEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelPanel.h
  ${CMAKE_CURRENT_LIST_DIR}/ChannelPanel.cpp)
