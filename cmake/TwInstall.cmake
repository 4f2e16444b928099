# What `cmake --install` puts where, and the Debian package that CPack makes of the same files.
# The report templates and the ribbon's icons are compiled into the program as Qt resources, so
# only the files that the desktop or the program look for on disk are installed beside it.
install(TARGETS tw_replay har2log tw_regtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The libraries find each other side by side. Scripts load libtwplatform.so by its path, and the
# server is loaded by the path it registered.
set_target_properties(TracewellApi twplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS TracewellApi twplatform LIBRARY DESTINATION ${TW_INSTALL_PRIVLIBDIR})

# What a client of the automation server builds with: the server's header and the part of the
# platform layer it declares its interfaces and calls with (the COM subset, and the message
# functions that deliver the events), not the whole of platform/.
install(FILES
  ${CMAKE_SOURCE_DIR}/api/TracewellApi.h
  ${CMAKE_SOURCE_DIR}/platform/tw_com.h
  ${CMAKE_SOURCE_DIR}/platform/tw_comauto.h
  ${CMAKE_SOURCE_DIR}/platform/tw_combase.h
  ${CMAKE_SOURCE_DIR}/platform/tw_comcp.h
  ${CMAKE_SOURCE_DIR}/platform/tw_comtypes.h
  ${CMAKE_SOURCE_DIR}/platform/tw_wintypes.h
  ${CMAKE_SOURCE_DIR}/platform/tw_winuser.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tracewell)
set(tw_docdir ${CMAKE_INSTALL_DATADIR}/doc/tracewell)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/api/examples/print_transactions.py
  DESTINATION ${tw_docdir}/examples)

# Debian's documentation files, compressed as its policy asks (gzip -n: no name or time in them,
# so that two builds give the same bytes).
find_program(TW_GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/res/package/changelog.in ${CMAKE_BINARY_DIR}/res/changelog @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/res/package/copyright DESTINATION ${tw_docdir})
set(tw_compressed ${CMAKE_BINARY_DIR}/res/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/res/changelog.gz
  COMMAND ${TW_GZIP} -9n -c ${CMAKE_BINARY_DIR}/res/changelog > ${CMAKE_BINARY_DIR}/res/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/res/changelog VERBATIM)
install(FILES ${CMAKE_BINARY_DIR}/res/changelog.gz DESTINATION ${tw_docdir})
# A manual page for each program.
set(tw_programs tw_replay har2log tw_regtool)
if(TARGET TracewellUI)
  list(APPEND tw_programs TracewellUI)
endif()
foreach(program ${tw_programs})
  set(page ${CMAKE_SOURCE_DIR}/res/man/${program}.1)
  set(gz ${CMAKE_BINARY_DIR}/res/man/${program}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res/man
    COMMAND ${TW_GZIP} -9n -c ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND tw_compressed ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(tw_compressed_docs ALL DEPENDS ${tw_compressed})

if(TARGET TracewellUI)
  install(TARGETS TracewellUI RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/tracewell.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The menu's icon is the program's own window icon, in the hicolor theme: the drawing itself,
  # and pictures of it at the sizes that menus, docks and task switchers ask for.
  set(tw_icon_svg ${CMAKE_SOURCE_DIR}/res/icons/utilities-system-monitor.svg)
  set(tw_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${tw_icon_svg} DESTINATION ${tw_hicolor}/scalable/apps RENAME tracewell.svg)
  find_program(TW_RSVG_CONVERT rsvg-convert REQUIRED)
  set(tw_icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/res/hicolor/${size}x${size}/tracewell.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res/hicolor/${size}x${size}
      COMMAND ${TW_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${tw_icon_svg}
      DEPENDS ${tw_icon_svg} VERBATIM)
    list(APPEND tw_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${tw_hicolor}/${size}x${size}/apps)
  endforeach()
  add_custom_target(tw_desktop_icons ALL DEPENDS ${tw_icon_pngs})

  # The help document the Help page's Manual opens. Made where the build's own program finds it
  # too (the same path from build/shell as an install's from bin/).
  set(tw_manual_html ${CMAKE_SOURCE_DIR}/res/help/manual.html)
  set(tw_manual_pdf ${CMAKE_BINARY_DIR}/${TW_INSTALL_DATADIR}/manual.pdf)
  add_custom_command(OUTPUT ${tw_manual_pdf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${TW_INSTALL_DATADIR}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
      $<TARGET_FILE:tw_docpdf> ${tw_manual_html} ${tw_manual_pdf}
    DEPENDS tw_docpdf ${tw_manual_html} VERBATIM)
  add_custom_target(tw_help_documents ALL DEPENDS ${tw_manual_pdf})
  install(FILES ${tw_manual_pdf} DESTINATION ${TW_INSTALL_DATADIR})
endif()

include(cmake/TwPackage.cmake)
