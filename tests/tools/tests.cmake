# The agent program's own tests start the built vsnmp-agent.
if(TARGET tools_tests AND TARGET vsnmp-agent)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_AGENT_PROGRAM="$<TARGET_FILE:vsnmp-agent>")
  add_dependencies(tools_tests vsnmp-agent)
endif()

# The command-line tool's helpers are tested directly; its tests run the
# built vsnmp, when the tools are built.
if(TARGET tools_tests AND TARGET vsnmp_toolkit)
  target_link_libraries(tools_tests PRIVATE vsnmp_toolkit)
endif()
if(TARGET tools_tests AND TARGET vsnmp)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_PROGRAM="$<TARGET_FILE:vsnmp>"
    VSNMP_EXPECTED_VERSION="${PROJECT_VERSION}"
    VSNMP_NAMES_LIST="${PROJECT_SOURCE_DIR}/tools/common/mibs/netsnmp_names.txt")
  add_dependencies(tools_tests vsnmp)
endif()
