# Run at every build (cmake -P): writes the version header OUTPUT for the project version
# PROJECT_VERSION of the checkout SOURCE_DIR, touching it only when its text changes, so that a
# build on the same commit and day compiles nothing again.
include("${CMAKE_CURRENT_LIST_DIR}/Tw17Version.cmake")
tw17_describe("${SOURCE_DIR}" "${PROJECT_VERSION}" v)
string(REPLACE "." ";" numbers "${PROJECT_VERSION}.0.0.0")
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 patch)
# The build day in UTC; SOURCE_DATE_EPOCH, when set, gives it for a reproducible build.
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(text "// Generated at build time by cmake/WriteVersionHeader.cmake; do not edit.
// Plain macros: C++, the Windows resource compiler and the installer script read them.
#pragma once
#define TW17_VERSION_TEXT \"${v_TEXT}\"
#define TW17_VERSION_MAJOR ${major}
#define TW17_VERSION_MINOR ${minor}
#define TW17_VERSION_PATCH ${patch}
#define TW17_VERSION_BUILD ${v_BUILD}
#define TW17_COMMIT \"${v_COMMIT}\"
#define TW17_BUILD_DATE \"${date}\"
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
