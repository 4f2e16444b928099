# The Debian package: `cpack --config build/CPackConfig.cmake` makes tracewell_<version>_<arch>.deb
# of what `cmake --install` puts under /usr. Its dependencies on shared libraries are read from
# the programs themselves (dpkg-shlibdeps), so they name the run-time packages, never the -dev
# ones, and follow the build; below are only what the programs load without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tracewell)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Tracewell maintainers <tracewell@quorvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor of the HTTP and HTTPS traffic of a computer")
set(CPACK_PACKAGE_DESCRIPTION
  "Tracewell shows every request and response of the programs on one computer live, to inspect,\
 search, bookmark, chart and report, and tells a capture engine the rules that change the\
 traffic. The package holds the desktop program TracewellUI, the automation server\
 libTracewellApi.so with its registration tool, and the replay engine tw_replay with har2log,\
 which stand in for a capture engine with recorded traffic.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tracewell)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libtwplatform is the package's own: dpkg-shlibdeps finds it in the package, not in a package of
# the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/platform")
# Plug-ins the programs load at run time: SVG icons, and the image formats of the image viewer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-image-formats-plugins")
# The icon theme the ribbon prefers (copies of its icons are built in), the desktop's opener for
# documents and web pages, and the platform plug-in of Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tango-icon-theme, xdg-utils, qt6-wayland")
# python3 runs the automation example of the documentation; nothing else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3")
# The maintainer scripts: the machine registration of the automation server is made on install,
# removed with the library, and a purge removes the machine's registrations and settings folder.
set(TW_PACKAGE_BINDIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
set(TW_PACKAGE_LIBDIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${TW_INSTALL_PRIVLIBDIR}")
set(tw_control_scripts)
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_SOURCE_DIR}/res/package/${script}.in
    ${CMAKE_BINARY_DIR}/package-scripts/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
      WORLD_EXECUTE)
  list(APPEND tw_control_scripts ${CMAKE_BINARY_DIR}/package-scripts/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${tw_control_scripts}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
