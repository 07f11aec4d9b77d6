# `make install` (cmake --install): the program, its setup library, the tools,
# the production's data, the launcher `dunor3`, a desktop entry and the icon.
#
#   <prefix>/bin/intro, dunor3, concat, guio, imgconv, t3d (and capture when built)
#   <prefix>/lib/tavolen/libtavolen.so           where intro looks for it (bin/../lib/tavolen)
#   <prefix>/share/dunor3/dunor3.tdf, dunor3.it  whatever the build made in build/run
#   <prefix>/share/dunor3/tavolen.cfg            the settings the launcher starts from
#   <prefix>/share/applications/dunor3.desktop
#   <prefix>/share/icons/hicolor/<size>x<size>/apps/dunor3.png
#
# Every rule belongs to the component "dunor3", so that the install test can
# install the whole set into a folder of its own with a manifest of its own.
# The layout is fixed relative to the prefix: the launcher finds the program
# and the data from where it lies, so a staged (DESTDIR) tree runs as well.
set(TAVOLEN_COMPONENT dunor3)

install(TARGETS intro RUNTIME DESTINATION bin COMPONENT ${TAVOLEN_COMPONENT})
install(TARGETS tavolen LIBRARY DESTINATION lib/tavolen COMPONENT ${TAVOLEN_COMPONENT})

# The production tools for people who make productions.
foreach(tool concat guio_tool imgconv t3d capture)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT ${TAVOLEN_COMPONENT})
  endif()
endforeach()

install(FILES ${TAVOLEN_RUN_DIR}/dunor3.tdf ${TAVOLEN_RUN_DIR}/dunor3.it
        DESTINATION share/dunor3 OPTIONAL COMPONENT ${TAVOLEN_COMPONENT})
install(FILES ${CMAKE_SOURCE_DIR}/data/tavolen.cfg DESTINATION share/dunor3 COMPONENT ${TAVOLEN_COMPONENT})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/dunor3 DESTINATION bin COMPONENT ${TAVOLEN_COMPONENT})

foreach(size ${TAVOLEN_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/setup/icons/${size}/dunor3.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT ${TAVOLEN_COMPONENT})
endforeach()

# The desktop entry names the launcher by its final path, known only when
# installing (cmake --install --prefix may change it).
install(CODE "
  set(entry \"${CMAKE_BINARY_DIR}/dunor3.desktop\")
  file(READ \"${CMAKE_SOURCE_DIR}/scripts/dunor3.desktop.in\" text)
  string(REPLACE \"@LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/bin/dunor3\" text \"\${text}\")
  file(WRITE \"\${entry}\" \"\${text}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"\${entry}\")
" COMPONENT ${TAVOLEN_COMPONENT})
