# Installation and the Debian package: both programs, their man pages, bash
# completion, the documentation and the licence, in the places GNUInstallDirs
# (included by the top-level file) names.
install(TARGETS mkldgdet m7data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The maintainer named in the package and its changelog: Debian's
# DEBFULLNAME and DEBEMAIL when set, else the git identity of the source
# tree; set MK_PACKAGE_MAINTAINER to choose another.
find_package(Git QUIET)
set(mk_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
if("$ENV{DEBFULLNAME}" STREQUAL "" OR "$ENV{DEBEMAIL}" STREQUAL "")
  set(mk_maintainer "mkldgdet maintainers <maintainers@mkldgdet.invalid>")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE mk_git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE mk_git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(mk_git_name AND mk_git_email)
      set(mk_maintainer "${mk_git_name} <${mk_git_email}>")
    endif()
  endif()
endif()
set(MK_PACKAGE_MAINTAINER "${mk_maintainer}" CACHE STRING
    "Maintainer of the Debian package: \"Full Name <address>\"")

# Files gzip -9n compresses at build time, as Debian installs them: no name
# and no time stamp inside, so the same text gives the same bytes.
set(mk_gzipped)
function(mk_gzip file)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
  set(mk_gzipped ${mk_gzipped} ${file}.gz PARENT_SCOPE)
endfunction()

# The man pages name the installed documentation folder and the version.
set(VERSION ${PROJECT_VERSION})
set(DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
foreach(page mkldgdet.1 m7data.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  mk_gzip(${CMAKE_BINARY_DIR}/man/${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The copyright file in Debian's machine-readable format, made from LICENSE:
# the copyright line becomes the Copyright field and the rest the licence
# text, indented by one space, with " ." for an empty line.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE mk_licence)
string(FIND "${mk_licence}" "${MK_COPYRIGHT_LINE}" mk_at)
string(LENGTH "${MK_COPYRIGHT_LINE}" mk_length)
math(EXPR mk_at "${mk_at} + ${mk_length}")
string(SUBSTRING "${mk_licence}" ${mk_at} -1 mk_licence)
string(STRIP "${mk_licence}" mk_licence)
string(REPLACE "\n\n" "\n.\n" mk_licence "${mk_licence}")
string(REPLACE "\n" "\n " mk_licence "${mk_licence}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "Upstream-Contact: ${MK_PACKAGE_MAINTAINER}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${MK_COPYRIGHT_HOLDER}\n"
     "License: Expat\n"
     " ${mk_licence}\n")

# The package's changelog: one entry for this version, dated by
# SOURCE_DATE_EPOCH, else by the last commit, so that a rebuild of the same
# sources gives the same file.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION}-1)
set(mk_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(mk_epoch STREQUAL "" AND GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE mk_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(mk_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${mk_epoch}")
string(TIMESTAMP mk_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${mk_saved_epoch}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/changelog.Debian
     "${PROJECT_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}) unstable; urgency=medium\n"
     "\n"
     "  * Release ${PROJECT_VERSION}.\n"
     "\n"
     " -- ${MK_PACKAGE_MAINTAINER}  ${mk_date}\n")
mk_gzip(${CMAKE_BINARY_DIR}/doc/changelog.Debian)
# Debian's checker expects the first entry of revision 1 to close the bug
# that announced the package to the archive; this package is built from its
# own sources and never uploaded there, so there is no such bug.
file(WRITE ${CMAKE_BINARY_DIR}/doc/lintian-overrides
     "# Built from its own sources, not uploaded to Debian: no bug announced it.\n"
     "${PROJECT_NAME}: initial-upload-closes-no-bugs\n")
install(FILES ${CMAKE_BINARY_DIR}/doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(gzipped ALL DEPENDS ${mk_gzipped})

install(FILES completion/mkldgdet completion/m7data
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES README.md docs/csv-format.md docs/isam-format.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mkldgdet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ledger-detail rebuild utility for billing data, and its CSV data tool")
set(CPACK_PACKAGE_DESCRIPTION
    "mkldgdet rebuilds the client ledger-detail file of a legal time-and-billing\nsystem; m7data imports, exports, verifies and generates its data sets as CSV.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps reads the programs' shared libraries (ncurses, the C++
# runtime, libc) and writes the Depends line from them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
