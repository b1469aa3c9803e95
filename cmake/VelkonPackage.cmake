# The Debian package, made by CPack's DEB generator (scripts/package configures a tree for /usr
# and runs cpack there). Library dependencies come from dpkg-shlibdeps.
if(NOT UNIX OR APPLE)
  return()
endif()

set(velkon_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velkon)
find_program(VELKON_GZIP gzip REQUIRED)
set(velkon_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${velkon_changelog} COPYONLY)
add_custom_command(OUTPUT ${velkon_changelog}.gz
  COMMAND ${VELKON_GZIP} -9nkf ${velkon_changelog}
  DEPENDS ${velkon_changelog}
  VERBATIM)
add_custom_target(velkon_changelog ALL DEPENDS ${velkon_changelog}.gz)
# The README describes the modules beyond Portwing; the manual points there.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${velkon_changelog}.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${velkon_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkon)
set(CPACK_PACKAGE_VENDOR "Velkon developers")
set(CPACK_PACKAGE_CONTACT "Velkon developers <velkon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sequencer that switches electrical channels by time")
set(CPACK_PACKAGE_DESCRIPTION
"Velkon switches relays, lights and other electrical channels on and off by
time. A sequence is a list of steps; each step holds the on/off state of every
channel, a duration in tenths of a second and what comes next: stop, the
following step, a jump to another step or a loop repeated a given number of
times. Runs go to a hardware module, a plug-in library; the Portwing module
included here drives 12 channels through the parallel port.
.
The package holds the desktop program (Russian user interface, with a manual)
and velkon-cli, which runs sequences and prints sequence files without a
display.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velkon.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins are not a library the program links, so dpkg-shlibdeps cannot see
# them; without them the program cannot open a window. The translations only make the
# standard dialogs Russian.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
