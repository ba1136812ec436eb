# vantsnmp_read_def(<file> <prefix>): reads a module definition and sets
#   <prefix>_LIBRARY   the name on its LIBRARY line
#   <prefix>_NAMES     the exported names, in the file's order
#   <prefix>_ORDINALS  their ordinals, in the same order
# The one reader of vantsnmp.def, for the build and for its scripts.
function(vantsnmp_read_def file prefix)
  file(STRINGS ${file} lines)
  set(library "")
  set(names "")
  set(ordinals "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*LIBRARY[ \t]+([A-Za-z0-9_.-]+)")
      set(library ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+@([0-9]+)")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND ordinals ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${prefix}_LIBRARY ${library} PARENT_SCOPE)
  set(${prefix}_NAMES ${names} PARENT_SCOPE)
  set(${prefix}_ORDINALS ${ordinals} PARENT_SCOPE)
endfunction()
