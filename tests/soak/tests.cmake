# The soaks run the built vsnmp-agent in its hostile mode: the library's
# against one agent, the poller's against a farm. In the plain
# suite it lasts a few seconds; CI's sanitizer stages and scripts/soak run
# it for longer with VANTSNMP_SOAK_SECONDS.
if(TARGET soak_tests AND TARGET vsnmp-agent)
  target_compile_definitions(soak_tests PRIVATE
    VSNMP_AGENT_PROGRAM="$<TARGET_FILE:vsnmp-agent>")
  add_dependencies(soak_tests vsnmp-agent)
endif()
# The poller's soak drives the poller through its C interface.
if(TARGET soak_tests)
  target_link_libraries(soak_tests PRIVATE vantsnmp_poll_static)
endif()
