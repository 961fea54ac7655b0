# Installation (cmake --install, make install) and the Debian package (cpack, make package).
include(GNUInstallDirs)

install(TARGETS tally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/tally.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian wants manual pages compressed with gzip -9n (no name or time stamp, so the
# package is reproducible). Only CPack's installation sets TALLY_PACKAGING (below); a
# plain install leaves tally.1 as it is.
install(CODE "set(tally_man1 \"${CMAKE_INSTALL_MANDIR}/man1\")")
install(CODE [[
  if(TALLY_PACKAGING)
    set(page "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${tally_man1}/tally.1")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip -9n ${page} failed")
    endif()
  endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_VENDOR "tally")
set(CPACK_PACKAGE_CONTACT "tally maintainers <maintainers@tally.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merges per-city vote counts and reports totals and maxima")
# The lines of the long description as they appear in the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "tally reads per-city vote counts for two sides, Loki and Liverpool, from"
  "plain-text data files, merges them into one list in city-name order and"
  "shows the list, each side's total and each side's largest count with its"
  "city. It runs as a dialogue on the terminal (Hungarian texts), scripted"
  "through a pipe, or in batch mode with the data files on the command line,"
  "with text, CSV or JSON output.")
set(CPACK_STRIP_FILES ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES "TALLY_PACKAGING=ON")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tally_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
