# Installed after the files themselves (cmake/packaging.cmake sets the tally_* names):
# in CPack's installation of the Debian package (TALLY_PACKAGING) it turns them into the
# forms Debian wants. A plain install leaves them as they are.
#   the program: stripped (CPACK_STRIP_FILES), and the compiler's notes taken out too
#   the manual: man1/tally.1.gz
#   the licence: doc/tally/copyright in the machine-readable format, from LICENSE
#   the changes: doc/tally/changelog.gz (NEWS.md) and changelog.Debian.gz, dated by
#                SOURCE_DATE_EPOCH when it is set
# Every file is compressed with gzip -9n: no name or time stamp, so the bytes depend on
# the contents alone.
if(NOT TALLY_PACKAGING)
  return()
endif()

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(doc "${root}/${tally_docdir}")

function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()

# A file written here gets 644 whatever the umask, as the installed ones do.
function(write_text file text)
  file(WRITE "${file}" "${text}")
  file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

execute_process(COMMAND "${tally_strip}" --remove-section=.comment --remove-section=.note
                        "${root}/${tally_bindir}/tally" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${tally_strip} ${root}/${tally_bindir}/tally failed")
endif()

compress("${root}/${tally_man1}/tally.1")

# copyright: the header, then LICENSE's holders and its text as a continuation of the
# License field (each line indented by a blank, an empty line as " .").
file(READ "${doc}/LICENSE" licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the MIT permission text")
endif()
set(holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
string(CONCAT copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tally\n"
  "Upstream-Contact: ${tally_maintainer}\n"
  "Source: the tally ${tally_version} sources, from which make package builds this package\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  " ${text}\n")
write_text("${doc}/copyright" "${copyright}")
file(REMOVE "${doc}/LICENSE")

# The upstream changes under the name Debian gives them.
file(RENAME "${doc}/NEWS.md" "${doc}/changelog")
compress("${doc}/changelog")

# The Debian changelog: one entry for this version, dated with the build's time, which
# is SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(CONCAT changelog
  "tally (${tally_debian_version}) unstable; urgency=medium\n"
  "\n"
  "  * Package of tally ${tally_version}, made by its own build (make package);\n"
  "    the changes of this version are in /usr/share/doc/tally/changelog.gz.\n"
  "\n"
  " -- ${tally_maintainer}  ${date}\n")
write_text("${doc}/changelog.Debian" "${changelog}")
compress("${doc}/changelog.Debian")
