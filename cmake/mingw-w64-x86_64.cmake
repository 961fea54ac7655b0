# Cross-build for 64-bit Windows with mingw-w64; the tests run under wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLY_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix thread variant has std::thread and std::mutex; the unsuffixed names follow
# whichever variant was installed last, so they are not used.
set(CMAKE_C_COMPILER ${TALLY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLY_MINGW_TRIPLE}-windres)

# Headers and libraries only from the mingw prefix; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static .exe needs nothing beyond KERNEL32 and msvcrt, so wine (or Windows) runs it
# without the mingw runtime DLLs next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs the .exe files through wine, in a prefix of this build folder of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
