# The agent program's own tests start the built vsnmp-agent.
if(TARGET tools_tests AND TARGET vsnmp-agent)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_AGENT_PROGRAM="$<TARGET_FILE:vsnmp-agent>")
  add_dependencies(tools_tests vsnmp-agent)
endif()
