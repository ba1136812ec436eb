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
elseif(TARGET tools_tests)
  # Without the tools (VANTSNMP_TOOLS off) there is no vsnmp to run: the
  # tests of the program are left out, those of its parts still run.
  file(GLOB vsnmp_program_tests ${CMAKE_CURRENT_LIST_DIR}/vsnmp_*test.cpp)
  set_source_files_properties(${vsnmp_program_tests} PROPERTIES HEADER_FILE_ONLY ON)
endif()
# vsnmp poll's formatter and the command line's reading, tested on their
# own as well as through vsnmp.
if(TARGET tools_tests AND TARGET vsnmp_toolkit)
  target_sources(tools_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/vsnmp/prometheus_text.cpp
                 ${PROJECT_SOURCE_DIR}/tools/vsnmp/options.cpp
                 ${PROJECT_SOURCE_DIR}/tools/vsnmp/agent_address.cpp
                 ${PROJECT_SOURCE_DIR}/tools/vsnmp/column_probe.cpp
                 ${PROJECT_SOURCE_DIR}/tools/vsnmp/table_layout.cpp)
endif()

# The bash completion against the built vsnmp, and the manual pages as
# groff reads them (a warning fails).
if(TARGET vsnmp)
  add_test(NAME tools.bash_completion
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completion_check.sh $<TARGET_FILE:vsnmp>
            ${PROJECT_SOURCE_DIR}/tools/vsnmp/vsnmp.bash-completion)
  set_tests_properties(tools.bash_completion PROPERTIES LABELS tools)
endif()
find_program(VANTSNMP_GROFF groff)
if(TARGET vsnmp_man AND VANTSNMP_GROFF)
  foreach(page vsnmp.1 vsnmp-agent.1)
    add_test(NAME tools.man_${page}
      COMMAND ${CMAKE_COMMAND} -E env ${VANTSNMP_GROFF} -man -ww -z -rCHECKSTYLE=3
              ${VSNMP_MAN_DIR}/${page})
    set_tests_properties(tools.man_${page} PROPERTIES LABELS tools
      FAIL_REGULAR_EXPRESSION "warning|error")
  endforeach()
endif()

# Agents on other SNMP stacks for vsnmp poll's SNMPv2c: their scripts, and
# where npm's net-snmp package is installed (by scripts/test or the test).
if(TARGET tools_tests)
  target_compile_definitions(tools_tests PRIVATE
    VSNMP_PEER_AGENTS="${CMAKE_CURRENT_LIST_DIR}/agents"
    VSNMP_NPM_DIR="${CMAKE_BINARY_DIR}/npm")
endif()
