target_sources(velkon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RunClock.h
  ${CMAKE_CURRENT_LIST_DIR}/RunEngine.h
  ${CMAKE_CURRENT_LIST_DIR}/RunEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/RunStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StepTimer.h
  ${CMAKE_CURRENT_LIST_DIR}/StepTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StopControl.h
  ${CMAKE_CURRENT_LIST_DIR}/StopControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThreadPriority.h
  ${CMAKE_CURRENT_LIST_DIR}/ThreadPriority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TickDispatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/TickDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TickSchedule.h)
if(WIN32)
  target_link_libraries(velkon_core PUBLIC winmm)  # timeBeginPeriod (ThreadPriority.cpp)
endif()
