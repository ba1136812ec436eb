// The library-wide default communities: "vesperly" for IP agents,
// "gantry" for agents of any other family, "vesperly" for SNMPSet.
//
// They are credentials. A user may supply them without code through the
// environment variables VANTSNMP_INET_COMMUNITY, VANTSNMP_OTHER_COMMUNITY
// and VANTSNMP_WRITE_COMMUNITY, read once, when the first session opens; a
// value that is empty or longer than 28 characters is ignored. Nothing in
// the library ever prints them.
#ifndef VANTSNMP_FRAME_DEFAULT_COMMUNITIES_H
#define VANTSNMP_FRAME_DEFAULT_COMMUNITIES_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Each default holds 1 to 28 characters, so that an instance digit and the
// terminator still fit the 30-byte community field.
constexpr int32_t kDefaultCommunityMaxLength = SNMP_COMMUNITY_SIZE - 2;

// Reads the environment the first time it is called and never again.
// SNMPInit calls it; the accessors below call it too, for code that runs
// before any session.
void DefaultCommunitiesLoad();

// The defaults in force. The texts live as long as the library.
const char* defaultInetCommunity();   // empty community, family 2 (IP)
const char* defaultOtherCommunity();  // empty community, any other family
const char* defaultWriteCommunity();  // empty community of SNMPSet

// Test seam: reads the environment again. Not for use while requests run.
void CommunityReloadForTest();

}  // namespace vsnmp

#endif  // VANTSNMP_FRAME_DEFAULT_COMMUNITIES_H
