# The agent program's own tests start the built vsnmp-agent.
if(TARGET tools_tests AND TARGET vsnmp-agent)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_AGENT_PROGRAM="$<TARGET_FILE:vsnmp-agent>")
  add_dependencies(tools_tests vsnmp-agent)
endif()

# The command-line tool's tests run the built vsnmp; its helpers are tested
# directly.
if(TARGET tools_tests AND TARGET vsnmp)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_PROGRAM="$<TARGET_FILE:vsnmp>"
    VSNMP_EXPECTED_VERSION="${PROJECT_VERSION}")
  target_link_libraries(tools_tests PRIVATE vsnmp_toolkit)
  add_dependencies(tools_tests vsnmp)
endif()
