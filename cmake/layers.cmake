# The library's layers. Each layer is an object library named
# vantsnmp_<layer>, made from the sources its folder's CMakeLists.txt lists,
# that may use what it links (the layers below it) and nothing else; the
# shared and static libraries are made of the objects of every layer.
#
#   vantsnmp_layer(<layer>
#     SOURCES <file>...   the files of every platform, in the layer's folder
#     UNIX <file>...      the files for POSIX systems (unix/...)
#     WIN <file>...       the files for Windows (win/...)
#     BELOW <target>...   the layers it builds on
#     LIBS <library>...   the system libraries it calls)
#
# Every layer but the top one also gets a link check: a program made of the
# layer's objects and those of the layers below it and nothing else, so
# that a call into a layer above (or beside) fails to link.
set(VANTSNMP_LAYER_CHECKS ${PROJECT_IS_TOP_LEVEL})

function(vantsnmp_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;UNIX;WIN;BELOW;LIBS")
  set(target vantsnmp_${layer})
  set(sources ${arg_SOURCES})
  if(WIN32)
    list(APPEND sources ${arg_WIN})
  else()
    list(APPEND sources ${arg_UNIX})
  endif()
  add_library(${target} OBJECT ${sources})
  # For the include check: the folder is the first source's.
  list(GET arg_SOURCES 0 first)
  get_filename_component(folder ${first} DIRECTORY)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ABSOLUTE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
  set(files "")
  foreach(source IN LISTS arg_SOURCES arg_UNIX arg_WIN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${path})
  endforeach()
  # The internal headers are named from the source root: "codec/oid.h".
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE VANTSNMP_BUILD)
  target_link_libraries(${target} PUBLIC ${arg_BELOW} ${arg_LIBS})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VANTSNMP_BELOW "${arg_BELOW}"
    VANTSNMP_FOLDER "${folder}"
    VANTSNMP_FILES "${files}")
  if(NOT MSVC)
    # One section per function and object, so that the shared library's
    # link drops the toolkit the sixteen exports never reach, and a static
    # user's link can do the same.
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  vantsnmp_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY VANTSNMP_LAYERS ${target})
endfunction()

# vantsnmp_layer_closure(<var> <target>...): the targets and every layer
# below them, each once.
function(vantsnmp_layer_closure var)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo target)
    if(target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(below ${target} VANTSNMP_BELOW)
    if(below)
      list(APPEND todo ${below})
    endif()
  endwhile()
  set(${var} ${seen} PARENT_SCOPE)
endfunction()

# vantsnmp_layer_objects(<var> <target>...): the objects of the targets and
# of every layer below them, each once, for add_library or add_executable.
function(vantsnmp_layer_objects var)
  vantsnmp_layer_closure(seen ${ARGN})
  set(objects "")
  foreach(target IN LISTS seen)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  set(${var} ${objects} PARENT_SCOPE)
endfunction()

# vantsnmp_layer_check(<layer>): the link check described above. The
# program's main is empty; linking it is the check.
function(vantsnmp_layer_check layer)
  if(NOT VANTSNMP_LAYER_CHECKS OR VANTSNMP_FUZZ)
    return()
  endif()
  set(main ${PROJECT_BINARY_DIR}/layer_check_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  # Linking the layer itself brings its objects and, through it, the
  # system libraries of every layer below; their objects are listed here.
  get_target_property(below vantsnmp_${layer} VANTSNMP_BELOW)
  set(objects "")
  if(below)
    vantsnmp_layer_objects(objects ${below})
  endif()
  add_executable(vantsnmp_${layer}_link_check ${main} ${objects})
  target_link_libraries(vantsnmp_${layer}_link_check PRIVATE vantsnmp_${layer})
endfunction()

# vantsnmp_layer_include_check(): after every layer is made, a step of
# the build that checks their includes (cmake/layer_includes.cmake). A
# folder's headers belong to the layer named as the folder; a source
# belongs to the layer that lists it.
function(vantsnmp_layer_include_check)
  get_property(layers GLOBAL PROPERTY VANTSNMP_LAYERS)
  set(manifest "")
  set(folders "")
  set(names "")
  set(all_files "")
  foreach(target IN LISTS layers)
    get_target_property(folder ${target} VANTSNMP_FOLDER)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(target IN LISTS layers)
    string(REGEX REPLACE "^vantsnmp_" "" name ${target})
    list(APPEND names ${name})
    get_target_property(files ${target} VANTSNMP_FILES)
    get_target_property(folder ${target} VANTSNMP_FOLDER)
    if(name STREQUAL folder)
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      list(APPEND files ${headers})
    endif()
    # The folders of the layer and of every layer below it.
    vantsnmp_layer_closure(closure ${target})
    set(allowed "")
    foreach(t IN LISTS closure)
      get_target_property(f ${t} VANTSNMP_FOLDER)
      list(APPEND allowed ${f})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    string(APPEND manifest "set(LAYER_${name}_FILES \"${files}\")\n")
    string(APPEND manifest "set(LAYER_${name}_ALLOWED \"${allowed}\")\n")
    list(APPEND all_files ${files})
  endforeach()
  string(PREPEND manifest "set(LAYER_FOLDERS \"${folders}\")\nset(LAYERS \"${names}\")\n")
  set(path ${PROJECT_BINARY_DIR}/layer_includes_manifest.cmake)
  file(GENERATE OUTPUT ${path} CONTENT "${manifest}")
  set(stamp ${PROJECT_BINARY_DIR}/layer_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${path} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake
    DEPENDS ${all_files} ${path} ${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake
    COMMENT "Checking the layers' includes"
    VERBATIM)
  add_custom_target(vantsnmp_layer_includes ALL DEPENDS ${stamp})
endfunction()
