# 32-bit Windows: writes the module definition with each export's stdcall
# decoration (NAME@bytes), read from the compiled objects, so that the
# linker can strip the decorations from the exported names (--kill-at)
# while the import library keeps them for callers' decorated references.
#   -DNM=path -DDEF_IN=path -DDEF_OUT=path -DOBJECTS=a.obj|b.obj
include(${CMAKE_CURRENT_LIST_DIR}/def_exports.cmake)
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed")
endif()
vantsnmp_read_def(${DEF_IN} def)
set(out "LIBRARY ${def_LIBRARY}\nEXPORTS\n")
foreach(name ordinal IN ZIP_LISTS def_NAMES def_ORDINALS)
  if(NOT symbols MATCHES " _${name}(@[0-9]+)")
    message(FATAL_ERROR "no stdcall symbol for export ${name}")
  endif()
  string(APPEND out "    ${name}${CMAKE_MATCH_1} @${ordinal}\n")
endforeach()
file(WRITE ${DEF_OUT} "${out}")
