# Cross build for 64-bit Windows with MinGW-w64 (posix threads variant), e.g.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTW17_BUILD_APP=OFF -DTW17_BUILD_BENCH=OFF
# builds the core and its unit tests as .exe files that run under Wine without extra DLLs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TW17_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
