# The Windows build (mingw-w64, see mingw-w64-x86_64.cmake), included from the top
# CMakeLists.txt in place of the POSIX one: the program, statically linked, and every test
# suite that runs on Windows. The folders pick their Windows files themselves and skip
# their POSIX-only suites (if(WIN32) in their CMakeLists.txt).
if(TALLY_SANITIZE OR TALLY_TSAN)
  message(FATAL_ERROR "TALLY_SANITIZE, TALLY_TSAN: mingw-w64 has no sanitizers")
endif()

foreach(layer ListaUni text sysio console tally)
  add_subdirectory(${layer})
endforeach()

# An optimised tally.exe leaves out its symbol table, two thirds of the file (850 KB to
# 280 KB), of little use without the debug build's information anyway.
target_link_options(tally PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

# The zip for Windows (cpack -G ZIP, make windows-package): tally-VERSION-win64.zip with
# one folder of that name, holding tally.exe, README.txt (a text of its own for Windows),
# LICENSE.txt and the example files its first run names; the two texts with CR LF line
# ends, as Windows editors expect, the examples byte for byte.
install(TARGETS tally RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/east_utf8.txt
              ${PROJECT_SOURCE_DIR}/examples/west_cp852.txt DESTINATION examples)
install(CODE "set(tally_source \"${PROJECT_SOURCE_DIR}\")")
install(CODE [[
  foreach(pair "doc/windows-readme.txt;README.txt" "LICENSE;LICENSE.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ "${tally_source}/${from}" text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${to}" "${text}")
  endforeach()
]])
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-win64)
include(CPack)

if(NOT TALLY_TESTS)
  return()
endif()
enable_testing()

# Debian's libgtest-dev holds Linux libraries: GoogleTest is built from its sources with the
# cross compiler. EXCLUDE_FROM_ALL builds only the parts the suites link; its targets come
# with the GTest:: names that tests/CMakeLists.txt links.
if(CMAKE_CROSSCOMPILING)
  set(TALLY_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest looks for Python for its own tests, which are not built here.
  set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
  # Its targets are built without link-time optimisation, as they always were: asked for
  # it, they would ignore it under GoogleTest's own policy settings (CMP0069 unset), with a
  # developer warning for each.
  foreach(config RELEASE RELWITHDEBINFO)
    set(tally_ipo_${config} ${CMAKE_INTERPROCEDURAL_OPTIMIZATION_${config}})
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_${config} OFF)
  endforeach()
  add_subdirectory(${TALLY_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(config RELEASE RELWITHDEBINFO)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_${config} ${tally_ipo_${config}})
  endforeach()
endif()
# Listing a suite's tests starts its .exe under wine: allow for a cold start.
set(TALLY_TEST_DISCOVERY_TIMEOUT 60)
add_subdirectory(tests/support)
add_subdirectory(tests)
