# Cross build for 32-bit Windows (the older factory PCs) with Debian's i686 MinGW-w64, the
# same way as mingw-w64-x86_64.cmake; scripts/release builds the programs with it. Its tests
# would need Wine's 32-bit half, so they are not run here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TW17_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
