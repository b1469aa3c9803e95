# The install layout (GNU folders) and what the programs need to know of it.
#   bin/velkon, bin/velkon-cli
#   ${CMAKE_INSTALL_LIBDIR}/velkon/Plugins/   hardware modules
#   share/velkon/manual/                      the user manual behind F1
#   share/applications, share/mime, share/icons, share/metainfo, share/man   desktop integration
include(GNUInstallDirs)

set(VELKON_INSTALL_PLUGINS_DIR ${CMAKE_INSTALL_LIBDIR}/velkon/Plugins)
set(VELKON_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velkon)

# The programs find their modules and data relative to their own folder, so an install moved to
# another prefix as a whole keeps working.
function(velkon_relative_to_bindir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(full "${dir}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  file(RELATIVE_PATH relative "${CMAKE_INSTALL_FULL_BINDIR}" "${full}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()
velkon_relative_to_bindir(VELKON_PLUGINS_FROM_BINDIR ${VELKON_INSTALL_PLUGINS_DIR})
velkon_relative_to_bindir(VELKON_DATA_FROM_BINDIR ${VELKON_INSTALL_DATA_DIR})

# velkon_install_module(<target>): installs a hardware module into the installed module folder.
function(velkon_install_module target)
  install(TARGETS ${target}
    LIBRARY DESTINATION ${VELKON_INSTALL_PLUGINS_DIR}
    RUNTIME DESTINATION ${VELKON_INSTALL_PLUGINS_DIR})
endfunction()

# Module authors build against the contract header alone.
install(FILES ${PROJECT_SOURCE_DIR}/include/velkon/module.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkon)

# Folders made by the install are not group-writable, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
