# The Windows build (mingw-w64, see mingw-w64-x86_64.cmake), included from the top
# CMakeLists.txt in place of the POSIX one. Until the Win32 console backend exists it holds
# the portable libraries and the unit suites that need no terminal; the program itself is not
# built yet.
if(TALLY_SANITIZE)
  message(FATAL_ERROR "TALLY_SANITIZE: mingw-w64 has no AddressSanitizer or UBSan")
endif()

add_subdirectory(ListaUni)
add_subdirectory(console)


if(NOT TALLY_TESTS)
  return()
endif()
enable_testing()

# Debian's libgtest-dev holds Linux libraries: GoogleTest is built from its sources with the
# cross compiler. EXCLUDE_FROM_ALL builds only the parts the suites link.
if(CMAKE_CROSSCOMPILING)
  set(TALLY_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TALLY_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The suites that run on Windows today; the others need a POSIX terminal, pipes or the
# program itself.
set(TALLY_WINDOWS_SUITES
  list_test
  keys_test
  console_key_events_test
  screen_model_test
  display_test
  line_editor_test
  memory_console_test
)

# The Windows counterpart of tally_test in tests/CMakeLists.txt, so the folders' own
# CMakeLists.txt files are used as they stand: a suite not in the list above is skipped.
function(tally_test name)
  if(NOT name IN_LIST TALLY_WINDOWS_SUITES OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    return()
  endif()
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # Listing the tests starts the .exe under wine: allow for a cold start.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

foreach(dir support list keys console)
  add_subdirectory(tests/${dir})
endforeach()
