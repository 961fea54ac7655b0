# cmake -P tests/packaging/version_check.cmake
#
# The version is typed once, in project(tally VERSION ...) of the top CMakeLists.txt; the
# program, the packages and their file names take it from there. The texts that name it
# must say the same: NEWS.md's first heading, and every "tally X.Y.Z", "tally_X.Y.Z..."
# and "tally-X.Y.Z..." in the manual page and the documents (README.md, CONTRIBUTING.md
# and those of bench/, tests/fuzz/ and tests/windows/).
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

file(READ "${root}/CMakeLists.txt" top)
if(NOT top MATCHES "project\\(tally VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "CMakeLists.txt: no project(tally VERSION X.Y.Z)")
endif()
set(version "${CMAKE_MATCH_1}")
set(problems "")

file(STRINGS "${root}/NEWS.md" headings REGEX "^## ")
list(LENGTH headings count)
if(count EQUAL 0)
  string(APPEND problems "\n  NEWS.md: no \"## VERSION\" heading")
else()
  list(GET headings 0 first)
  string(REGEX MATCH "^## ([^ ]+)" ignored "${first}")
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    string(APPEND problems "\n  NEWS.md: the first heading is \"${first}\"")
  endif()
endif()

set(named "tally[ _-][0-9]+\\.[0-9]+\\.[0-9]+")
foreach(text doc/tally.1 README.md CONTRIBUTING.md bench/README.md tests/fuzz/README.md
             tests/windows/README.md)
  file(STRINGS "${root}/${text}" lines REGEX "${named}")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "${named}" names "${line}")
    foreach(name IN LISTS names)
      string(SUBSTRING "${name}" 6 -1 given)
      if(NOT given STREQUAL version)
        string(APPEND problems "\n  ${text}: ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "the version is ${version} (CMakeLists.txt), but:${problems}")
endif()
message(STATUS "version ${version}: NEWS.md, the manual page and the documents agree")
