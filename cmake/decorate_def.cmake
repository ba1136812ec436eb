# 32-bit Windows: writes the module definition with each export's stdcall
# decoration (NAME@bytes), read from the compiled objects, so that the
# linker can strip the decorations from the exported names (--kill-at)
# while the import library keeps them for callers' decorated references.
#   -DNM=path -DDEF_IN=path -DDEF_OUT=path -DOBJECTS=a.obj|b.obj
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed")
endif()
file(STRINGS ${DEF_IN} lines)
set(out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+@([0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    if(NOT symbols MATCHES " _${name}(@[0-9]+)")
      message(FATAL_ERROR "no stdcall symbol for export ${name}")
    endif()
    string(APPEND out "    ${name}${CMAKE_MATCH_1} @${ordinal}\n")
  else()
    string(APPEND out "${line}\n")
  endif()
endforeach()
file(WRITE ${DEF_OUT} "${out}")
