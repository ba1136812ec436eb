# The example programs' tests run the built programs.
if(TARGET examples_tests AND TARGET vantsnmp-get)
  target_compile_definitions(examples_tests PRIVATE
    VANTSNMP_GET_EXAMPLE="$<TARGET_FILE:vantsnmp-get>")
  add_dependencies(examples_tests vantsnmp-get)
endif()
