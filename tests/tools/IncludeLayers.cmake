# Fails when a folder of src/ includes one it must not: the register model (device/) knows no
# window and no line, the window's request pipeline (pipeline/) nothing above it, and the codec,
# the platform seams and the serial layer know neither. Run as
#   cmake -DTW17_SRC=<src folder> -P IncludeLayers.cmake
# Each rule: a folder, then ONLY and what it may include besides itself, or NOT and what it may
# not include. Every folder may include version/.
set(rules
    "device ONLY codec"
    "pipeline NOT window detect profile client cli ui_qt ui_win32 sim"
    "codec ONLY"
    "platform ONLY"
    "serial ONLY platform codec")

set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE " " ";" words "${rule}")
  list(POP_FRONT words folder kind)
  file(GLOB_RECURSE sources "${TW17_SRC}/${folder}/*.h" "${TW17_SRC}/${folder}/*.cpp")
  if(NOT sources)
    string(APPEND failures "  ${folder}/: no sources found\n")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z0-9_]+)/.*" "\\1" used "${line}")
      if(used STREQUAL folder OR used STREQUAL "version")
        continue()
      endif()
      list(FIND words "${used}" listed)
      if((kind STREQUAL "ONLY" AND listed EQUAL -1) OR
         (kind STREQUAL "NOT" AND NOT listed EQUAL -1))
        file(RELATIVE_PATH shown "${TW17_SRC}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND failures "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layers (docs/architecture.md):\n${failures}")
endif()
message(STATUS "The layers' includes point down")
