# What an installation holds besides the programs and the HELP texts, and
# the Debian package made from it with CPack (cpack -G DEB in the build).

# Man pages, compressed as Debian installs them.
set(man_pages marcatto.1 marcatto-sistema.1 marcatto-preview.1)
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

# A working folder to copy from: the demo systems.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/SISTEMI DESTINATION ${CMAKE_INSTALL_DATADIR}/marcatto/esempio)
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
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
