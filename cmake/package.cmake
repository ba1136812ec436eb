# Packages made by cpack from the install rules. On Linux: Debian packages
#   libvantsnmp0     the shared library
#   libvantsnmp-dev  header, static library, CMake package, vantsnmp.pc
#   vantsnmp-tools   vsnmp and vsnmp-agent, manual pages, bash completion
# and on Windows a zip of the DLL, its import library, vantsnmp.def and the
# header (scripts/package puts the 32- and 64-bit builds into one zip).
set(CPACK_PACKAGE_NAME vantsnmp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vantsnmp developers")
set(CPACK_PACKAGE_CONTACT "vantsnmp developers <vantsnmp@localhost>" CACHE STRING
    "Maintainer written into the packages")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL runtime development)
if(VANTSNMP_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "vantsnmp shared library")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"SNMPv1 client library: shared library
vantsnmp is a small SNMP version 1 client library with a C interface of
sixteen functions: Get, GetNext and Set of one to twenty variables over UDP
sockets that the application owns, with retries, adaptive waits and a
memory of unresponsive agents, and the BER message codec on its own;
and libvantsnmp-poll, which keeps many requests to many agents in flight
on one socket.")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "vantsnmp development files")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"SNMPv1 client library: development files
The headers vantsnmp.h, vantsnmp_oid.h (identifiers from and to dotted
text) and vantsnmp_poll.h, the static libraries libvantsnmp.a and
libvantsnmp-poll.a, the CMake package
(find_package(vantsnmp CONFIG)) and the pkg-config files vantsnmp.pc and
vantsnmp-static.pc for building programs on vantsnmp.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DISPLAY_NAME "vantsnmp tools")
# vsnmp links the shared library.
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"SNMPv1 command-line tools built on vantsnmp
vsnmp asks SNMPv1 agents for values, walks their tables and sets values;
vsnmp-agent is a small SNMPv1 agent for tests on loopback. With their
manual pages and vsnmp's bash completion.")

if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # Each package's description starts with its own summary line. CPack
  # puts a package-wide summary above it unless that summary is CPack's own
  # default text, so the default text it is.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvantsnmp${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvantsnmp-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vantsnmp-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
  # The shared library's own dependencies (libc, libstdc++, libgcc) as
  # dpkg-shlibdeps finds them; the shlibs file lets other packages depend on
  # libvantsnmp0 the same way.
  find_program(VANTSNMP_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VANTSNMP_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # vsnmp needs libvantsnmp.so.0, which is not installed on the machine
    # that makes the packages: dpkg-shlibdeps finds it in the runtime
    # package's staging folder, beside the tools' one it runs in.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        ../runtime${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  else()
    message(STATUS "dpkg-shlibdeps not found (dpkg-dev): the Debian packages "
                   "will not list the C and C++ run-time libraries they need")
  endif()
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The static library is C++ inside: a static link needs g++'s library.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-dev")
endif()

include(CPack)
