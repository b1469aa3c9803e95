# What every Windows program of ours carries.
#
# velkon_windows_program(<target>): the application manifest that makes UTF-8 the process's code
# page. The core keeps its strings, paths included, in UTF-8 and reaches files and libraries
# through the system's narrow ("A") calls; without the manifest those read the bytes in the
# machine's legacy code page, so a file or module name outside ASCII would not be found. A no-op
# elsewhere than on Windows.
function(velkon_windows_program target)
  if(NOT WIN32)
    return()
  endif()
  set(manifest ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.manifest)
  if(MSVC)
    target_sources(${target} PRIVATE ${manifest})  # merged into the linker's own manifest
  else()
    set(rc ${CMAKE_BINARY_DIR}/windows/utf8-manifest.rc)
    # 1: the manifest the loader reads for a program; 24: RT_MANIFEST.
    file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  endif()
endfunction()
