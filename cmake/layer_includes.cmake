# The layers' include rule, checked as the build runs: a file of a layer
# may include the internal headers ("codec/oid.h") of its own layer and of
# the layers it builds on, and no others. The link checks catch a call
# upwards; this catches what they cannot see, a header of a layer above
# used for its inline code, types or constants alone.
#
#   cmake -DMANIFEST=<file> -DSTAMP=<file> -P layer_includes.cmake
#
# The manifest (written by vantsnmp_layer_include_check) sets
# LAYER_FOLDERS, the folders that hold layers, LAYERS, and for each layer L
# LAYER_L_FILES (absolute paths) and LAYER_L_ALLOWED (folders).
cmake_minimum_required(VERSION 3.20)
include(${MANIFEST})
set(problems "")
foreach(layer IN LISTS LAYERS)
  foreach(file IN LISTS LAYER_${layer}_FILES)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/([^\"]*)\".*" "\\1;\\2"
             parts "${line}")
      list(GET parts 0 folder)
      list(GET parts 1 rest)
      if(folder IN_LIST LAYER_FOLDERS AND NOT folder IN_LIST LAYER_${layer}_ALLOWED)
        string(APPEND problems
               "${file}: includes \"${folder}/${rest}\", which layer ${layer} does not build on\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "A layer reaches above itself:\n${problems}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
