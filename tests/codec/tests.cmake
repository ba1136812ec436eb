# The encoder's output read back by an independent dissector (Debian's
# tshark). The test command installs it; without it the check is skipped,
# except in CI (the CI variable set), where it is required.
find_program(VANTSNMP_TSHARK tshark)
find_program(VANTSNMP_TEXT2PCAP text2pcap)
add_executable(codec_tshark_check ${CMAKE_CURRENT_LIST_DIR}/tshark_check.cpp)
target_link_libraries(codec_tshark_check PRIVATE vantsnmp_internal)
vantsnmp_warnings(codec_tshark_check)
set(tshark_path "${VANTSNMP_TSHARK}")
set(text2pcap_path "${VANTSNMP_TEXT2PCAP}")
if(NOT VANTSNMP_TSHARK)
  set(tshark_path "")
endif()
if(NOT VANTSNMP_TEXT2PCAP)
  set(text2pcap_path "")
endif()
add_test(NAME codec.tshark_reads_encoded_messages
  COMMAND codec_tshark_check "${tshark_path}" "${text2pcap_path}" ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(codec.tshark_reads_encoded_messages PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS codec)

# The decoder reading messages written by an independent encoder: Debian's
# net-snmp command-line tools, sending to a loopback socket. Skipped when the
# tools are absent, except in CI.
if(NOT WIN32)
  find_program(VANTSNMP_SNMPSET snmpset)
  set(netsnmp_dir "")
  if(VANTSNMP_SNMPSET)
    get_filename_component(netsnmp_dir ${VANTSNMP_SNMPSET} DIRECTORY)
  endif()
  add_executable(codec_netsnmp_check ${CMAKE_CURRENT_LIST_DIR}/netsnmp_check.cpp)
  target_link_libraries(codec_netsnmp_check PRIVATE vantsnmp_internal)
  vantsnmp_warnings(codec_netsnmp_check)
  add_test(NAME codec.decodes_netsnmp_messages COMMAND codec_netsnmp_check "${netsnmp_dir}")
  set_tests_properties(codec.decodes_netsnmp_messages PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS codec)
endif()
