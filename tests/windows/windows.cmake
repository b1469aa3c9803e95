# Windows builds: the small programs and libraries that tests/windows/wine-check runs with the
# Windows velkon-cli.exe and modules.
if(NOT WIN32)
  return()
endif()

# A bare host that loads one module and reports what its entries return.
add_executable(velkon-module-caller ${CMAKE_CURRENT_LIST_DIR}/ModuleCaller.c)
target_include_directories(velkon-module-caller PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(velkon-module-caller PRIVATE velkon_options)
velkon_windows_program(velkon-module-caller)

# velkon_standin_library(<target> <source> <32-bit name> <64-bit name>): a stand-in for an outside
# library, built into fixtures/windows/ under the name the program looks for.
function(velkon_standin_library target source name32 name64)
  add_library(${target} MODULE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/modules)
  target_link_libraries(${target} PRIVATE velkon_options)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(name ${name32})
  else()
    set(name ${name64})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures/windows)
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--kill-at)  # undecorated stdcall names
  endif()
endfunction()

# The port-driver library Portwing writes through, and the port-access library the program
# enables port access with.
velkon_standin_library(velkon_standin_out32 StandInOut32.c inpout32 inpoutx64)
velkon_standin_library(velkon_standin_winio StandInWinIo.c WinIo32 WinIo64)
