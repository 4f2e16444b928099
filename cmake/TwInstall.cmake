# What `cmake --install` puts where, and the Debian package that CPack makes of the same files.
# The report templates and the ribbon's icons are compiled into the program as Qt resources, so
# only the files that the desktop or the program look for on disk are installed beside it.
install(TARGETS tw_replay har2log tw_regtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The libraries find each other side by side.
set_target_properties(TracewellApi twplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS TracewellApi twplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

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
