# The example programs' tests run the built programs.
if(TARGET examples_tests AND TARGET vantsnmp-get)
  target_compile_definitions(examples_tests PRIVATE
    VANTSNMP_GET_EXAMPLE="$<TARGET_FILE:vantsnmp-get>")
  add_dependencies(examples_tests vantsnmp-get)
endif()

# The examples on the identifier helper (POSIX only).
foreach(example getmulti set walk)
  string(TOUPPER ${example} upper)
  if(TARGET examples_tests AND TARGET vantsnmp-${example})
    target_compile_definitions(examples_tests PRIVATE
      VANTSNMP_${upper}_EXAMPLE="$<TARGET_FILE:vantsnmp-${example}>")
    add_dependencies(examples_tests vantsnmp-${example})
  endif()
endforeach()

# The poller in the program's own epoll loop (Linux).
if(TARGET examples_tests AND TARGET vantsnmp-poll-epoll)
  target_compile_definitions(examples_tests PRIVATE
    VANTSNMP_POLL_EPOLL_EXAMPLE="$<TARGET_FILE:vantsnmp-poll-epoll>")
  add_dependencies(examples_tests vantsnmp-poll-epoll)
endif()
if(TARGET examples_tests AND TARGET vantsnmp-poll-libuv)
  target_compile_definitions(examples_tests PRIVATE
    VANTSNMP_POLL_LIBUV_EXAMPLE="$<TARGET_FILE:vantsnmp-poll-libuv>")
  add_dependencies(examples_tests vantsnmp-poll-libuv)
endif()
