# The README's two commands in fresh clones, in both orders. It builds the
# project twice more, so it carries a label of its own that the sanitizer
# runs leave out.
find_program(VANTSNMP_GIT git)
if(VANTSNMP_GIT AND NOT WIN32)
  add_test(NAME scripts.run_and_test_in_fresh_clones
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/scripts_in_clone.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(scripts.run_and_test_in_fresh_clones PROPERTIES
    LABELS scripts TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()

# CI fails, before any stage runs, when a stage script is missing or has
# lost its run bit.
if(NOT WIN32)
  add_test(NAME scripts.ci_fails_on_a_lost_stage
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/ci_stages.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(scripts.ci_fails_on_a_lost_stage PROPERTIES
    LABELS scripts TIMEOUT 60)
endif()

# The build's check of the layers' includes, on a small tree with a header
# that reaches above its layer.
add_test(NAME scripts.layer_include_check_names_a_crossing
  COMMAND ${CMAKE_COMMAND} -DCHECK=${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layer_includes_fixture
          -P ${CMAKE_CURRENT_LIST_DIR}/layer_includes_test.cmake)
set_tests_properties(scripts.layer_include_check_names_a_crossing PROPERTIES
  LABELS scripts TIMEOUT 60)
