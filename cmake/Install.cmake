# Installation and the Debian package: both programs, their man pages, bash
# completion, the documentation and the licence, in the places GNUInstallDirs
# (included by the top-level file) names.
install(TARGETS mkldgdet m7data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages name the installed documentation folder and the version.
set(VERSION ${PROJECT_VERSION})
set(DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
foreach(page mkldgdet.1 m7data.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES completion/mkldgdet completion/m7data
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES README.md LICENSE docs/csv-format.md docs/isam-format.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mkldgdet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "mkldgdet maintainers <mkldgdet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ledger-detail rebuild utility for billing data, and its CSV data tool")
set(CPACK_PACKAGE_DESCRIPTION
    "mkldgdet rebuilds the client ledger-detail file of a legal time-and-billing\n"
    "system; m7data imports, exports, verifies and generates its data sets as CSV.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps reads the programs' shared libraries (ncurses, the C++
# runtime, libc) and writes the Depends line from them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
