# The layers' include check on a tree of two layers, a below b: a header
# of a that includes one of b fails the check and is named; the same tree
# without that include passes.
#   cmake -DCHECK=<cmake/layer_includes.cmake> -DWORK=<dir> -P layer_includes_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/b/y.h "#pragma once\n")
file(WRITE ${WORK}/a/ok.h "#pragma once\n#include \"a/x.h\"\n#include <vector>\n")
file(WRITE ${WORK}/a/x.h "#pragma once\n  #  include \"b/y.h\"\n")
file(WRITE ${WORK}/b/z.cpp "#include \"a/ok.h\"\n#include \"b/y.h\"\n#include \"other/w.h\"\n")
file(WRITE ${WORK}/manifest.cmake
     "set(LAYER_FOLDERS \"a;b\")\nset(LAYERS \"a;b\")\n"
     "set(LAYER_a_FILES \"${WORK}/a/ok.h;${WORK}/a/x.h\")\nset(LAYER_a_ALLOWED \"a\")\n"
     "set(LAYER_b_FILES \"${WORK}/b/z.cpp;${WORK}/b/y.h\")\nset(LAYER_b_ALLOWED \"b;a\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${WORK}/manifest.cmake -P ${CHECK}
                RESULT_VARIABLE code ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "a header of a that includes b/y.h passed the check")
endif()
string(REGEX REPLACE "[ \t\n]+" " " flat "${err}")
if(NOT flat MATCHES "a/x.h: includes \"b/y.h\", which layer a does not build on")
  message(FATAL_ERROR "the check did not name the include: ${err}")
endif()
if(flat MATCHES "ok.h|z.cpp")
  message(FATAL_ERROR "the check named an allowed include: ${err}")
endif()
file(WRITE ${WORK}/a/x.h "#pragma once\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${WORK}/manifest.cmake -P ${CHECK}
                RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the tree without the crossing failed: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
