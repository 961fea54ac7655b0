# Installation (cmake --install, make install) and the Debian package (cpack, make package).
include(GNUInstallDirs)
# Folders made by the installation get 755 whatever the umask, as files get 644 or 755.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The folders an installation makes, listed before the files go in, for make uninstall
# (cmake/uninstall.cmake), which removes them again when they are empty: every folder on
# the way to each destination that does not exist yet, added to what the installations
# from this build folder made before. Not in CPack's installation, whose folder is its own.
install(CODE "
  set(tally_destinations \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions;${CMAKE_INSTALL_DOCDIR}\")
  set(tally_folder_list \"${CMAKE_BINARY_DIR}/install_folders.txt\")
")
install(CODE [[
  if(NOT TALLY_PACKAGING)
    set(made)
    if(EXISTS "${tally_folder_list}")
      file(STRINGS "${tally_folder_list}" made)
    endif()
    foreach(destination IN LISTS tally_destinations)
      if(IS_ABSOLUTE "${destination}")
        set(folder "$ENV{DESTDIR}${destination}")
      else()
        set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
      endif()
      cmake_path(NORMAL_PATH folder)
      string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
      while(NOT EXISTS "${folder}")
        list(APPEND made "${folder}")
        cmake_path(GET folder PARENT_PATH folder)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES made)
    list(JOIN made "\n" lines)
    file(WRITE "${tally_folder_list}" "${lines}\n")
  endif()
]])

install(TARGETS tally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/tally.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion finds it in DATADIR/bash-completion/completions of every folder in
# XDG_DATA_DIRS (/usr/local/share and /usr/share), loaded the first time tally is completed.
install(FILES ${PROJECT_SOURCE_DIR}/completion/tally.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tally)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package's own forms of these files (debian-files.cmake): the manual and
# the changelogs compressed, the licence as Debian's copyright file. Only CPack's
# installation sets TALLY_PACKAGING (below); a plain install leaves the files as they are.
set(TALLY_DEBIAN_REVISION 1)
# The package's Maintainer and its copyright file's Upstream-Contact: whoever builds the
# package for others sets it (make package PACKAGE_CONTACT=..., CONTRIBUTING.md).
set(TALLY_PACKAGE_CONTACT "tally maintainers <maintainers@tally.example.org>"
    CACHE STRING "The Debian package's maintainer and upstream contact, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${TALLY_PACKAGE_CONTACT}")
install(CODE "
  set(tally_man1 \"${CMAKE_INSTALL_MANDIR}/man1\")
  set(tally_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(tally_version \"${PROJECT_VERSION}\")
  set(tally_debian_version \"${PROJECT_VERSION}-${TALLY_DEBIAN_REVISION}\")
  set(tally_maintainer \"${CPACK_PACKAGE_CONTACT}\")
  set(tally_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(tally_strip \"${CMAKE_STRIP}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/debian-files.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_VENDOR "tally")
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
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_CUSTOM_INSTALL_VARIABLES "TALLY_PACKAGING=ON")

# tally_VERSION-REVISION_ARCH.deb. CPack stamps every file, the archives and the ar
# members with SOURCE_DATE_EPOCH when it is set (make package takes it from the last
# commit), so two builds of one commit give the same bytes.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TALLY_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
