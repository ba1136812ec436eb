# The poller's tests link its static library, and share a fleet fixture.
if(TARGET poll_tests)
  target_sources(poll_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/poll_fixture.cpp)
  target_link_libraries(poll_tests PRIVATE vantsnmp_poll_static)
endif()
