# The part of the MinGW-w64 cross builds that the two processors share; the toolchain files
# mingw-w64-x86_64.cmake and mingw-w64-i686.cmake set TW17_MINGW_TRIPLE and the processor.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: std::thread and std::mutex (GoogleTest uses them) need winpthreads.
find_program(CMAKE_C_COMPILER NAMES ${TW17_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TW17_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TW17_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TW17_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: the compiler's runtime and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test executables cannot run at build time; they are listed when ctest runs, under Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
find_program(TW17_WINE NAMES wine)
if(TW17_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TW17_WINE})
endif()
