# What an installation holds besides the programs and the HELP texts, and
# the Debian package made from it with CPack (cpack -G DEB in the build).

# Man pages, compressed as Debian installs them.
set(man_pages marcatto.1 marcatto-sistema.1 marcatto-preview.1 marcatto-terminale.1)
set(man_outputs)
foreach(page IN LISTS man_pages)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing man page ${page}")
  list(APPEND man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A working folder to copy from: the demo systems and number archives, which
# marcatto-terminale puts in a new working folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/SISTEMI ${PROJECT_SOURCE_DIR}/demo/COMMON
        DESTINATION ${CMAKE_INSTALL_DATADIR}/marcatto/esempio)

# The launcher (beside the program, in the build tree too) and its entry in
# the desktop's menu.
configure_file(${PROJECT_SOURCE_DIR}/tools/marcatto-terminale.in ${CMAKE_BINARY_DIR}/marcatto-terminale @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/marcatto-terminale DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/marcatto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marcatto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marcatto!")
set(CPACK_PACKAGE_CONTACT "Marcatto! <marcatto@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prints Italian Lotto slips from systems on dot-matrix and slip printers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Marcatto! prints Italian Lotto betting slips from systems (sets of number combinations)\n"
  "onto pre-printed slip cards, on an Epson-compatible dot-matrix printer or a serial slip\n"
  "printer. It runs full-screen in a terminal of 80 x 25 with the mouse. On the Linux console\n"
  "the mouse comes from gpm.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries it links, as dpkg-shlibdeps finds them; libgpm is loaded
# only when it is there, for the Linux console's mouse.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gpm, libgpm2")
# marcatto-terminale opens its window in the first of these it finds.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xterm | x-terminal-emulator")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
