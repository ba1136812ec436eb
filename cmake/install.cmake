# Install rules: the libraries, the header, the consumer metadata (CMake
# package and pkg-config files), the tools and the documents. Components:
#   runtime      the shared libraries (and DLLs), README and licence
#   development  headers, static libraries, import libraries, .def files,
#                the .so link, CMake package, vantsnmp.pc, vantsnmp-static.pc
#   tools        vsnmp and vsnmp-agent, their manual pages, vsnmp's bash
#                completion
include(CMakePackageConfigHelpers)

set(VANTSNMP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vantsnmp)

install(TARGETS vantsnmp vantsnmp_static EXPORT vantsnmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/frame/vantsnmp.h
              ${CMAKE_CURRENT_SOURCE_DIR}/frame/vantsnmp_oid.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The fleet poller beside it: its own library and header.
install(TARGETS vantsnmp-poll vantsnmp_poll_static EXPORT vantsnmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/poll/vantsnmp_poll.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
  # Beside the import libraries: what other toolchains make theirs from.
  install(FILES ${vantsnmp_def} ${vantsnmp_poll_def} DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT development)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# vsnmp links the shared library (vsnmp-agent the static one): the
# run-time path finds it in the same prefix, wherever that was put. With
# VANTSNMP_TOOLS off nothing goes to bin/ (but the DLL on Windows): the
# agent is then built for the tests alone.
foreach(tool vsnmp vsnmp-agent)
  if(VANTSNMP_TOOLS AND TARGET ${tool})
    if(APPLE)
      set(tool_rpath "@loader_path/../${CMAKE_INSTALL_LIBDIR}")
    else()
      set(tool_rpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "${tool_rpath}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT tools)
  endif()
endforeach()

# Their manual pages and vsnmp's bash completion.
if(TARGET vsnmp_man)
  install(FILES ${VSNMP_MAN_DIR}/vsnmp.1 ${VSNMP_MAN_DIR}/vsnmp-agent.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
if(TARGET vsnmp)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsnmp/vsnmp.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vsnmp COMPONENT tools)
endif()

# find_package(vantsnmp CONFIG): vantsnmp::vantsnmp and vantsnmp::static,
# vantsnmp::poll and vantsnmp::poll_static.
install(EXPORT vantsnmpTargets NAMESPACE vantsnmp::
        DESTINATION ${VANTSNMP_CMAKE_DIR} COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vantsnmpConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vantsnmpConfig.cmake
  INSTALL_DESTINATION ${VANTSNMP_CMAKE_DIR})
# Releases 0.x.y share the SONAME libvantsnmp.so.0; the major number is the
# promise of compatibility.
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/vantsnmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantsnmpConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vantsnmpConfigVersion.cmake
        DESTINATION ${VANTSNMP_CMAKE_DIR} COMPONENT development)

# vantsnmp.pc finds its prefix from its own place, so the same file serves
# an install into any prefix, a package unpacked anywhere and a staged root.
file(RELATIVE_PATH pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
set(VANTSNMP_PC_PREFIX "\${pcfiledir}/${pc_up}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VANTSNMP_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VANTSNMP_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(VANTSNMP_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VANTSNMP_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VANTSNMP_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# What a static link needs beside the archive.
set(VANTSNMP_PC_LIBS_PRIVATE "")
if(NOT MSVC)
  string(APPEND VANTSNMP_PC_LIBS_PRIVATE " -lstdc++")
endif()
string(APPEND VANTSNMP_PC_LIBS_PRIVATE " ${CMAKE_THREAD_LIBS_INIT}")
set(VANTSNMP_PC_CFLAGS_PRIVATE "")
if(WIN32)
  string(APPEND VANTSNMP_PC_LIBS_PRIVATE " -lws2_32")
  set(VANTSNMP_PC_CFLAGS_PRIVATE "Cflags.private: -DVANTSNMP_STATIC")
endif()
string(STRIP "${VANTSNMP_PC_LIBS_PRIVATE}" VANTSNMP_PC_LIBS_PRIVATE)
# vantsnmp.pc is the shared library, and the static one with --static where
# the archive is alone; beside the shared library, -lvantsnmp would pick the
# shared one, so vantsnmp-static.pc names the archive itself (as libuv does).
get_target_property(static_name vantsnmp_static OUTPUT_NAME)
set(VANTSNMP_PC_STATIC_LIB
    "${CMAKE_STATIC_LIBRARY_PREFIX}${static_name}${CMAKE_STATIC_LIBRARY_SUFFIX}")
foreach(pc vantsnmp vantsnmp-static)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
