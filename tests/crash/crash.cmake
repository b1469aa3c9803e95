# The save driver of the crash-consistency check (scripts/crash-check runs it under strace).
add_executable(velkon-save-driver ${CMAKE_CURRENT_LIST_DIR}/SaveDriver.cpp)
target_link_libraries(velkon-save-driver PRIVATE velkon_core)
velkon_windows_program(velkon-save-driver)
