// The library's default communities and the completion of a request's
// community from the agent's address family and instance number.
//
// The defaults are credentials. A user may supply them without code through
// the environment variables VANTSNMP_INET_COMMUNITY, VANTSNMP_OTHER_COMMUNITY
// and VANTSNMP_WRITE_COMMUNITY, read once, on the first request; a value
// that is empty or longer than 28 characters is ignored. Nothing in the
// library ever prints them.
#ifndef VANTSNMP_ENGINE_COMMUNITIES_H
#define VANTSNMP_ENGINE_COMMUNITIES_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Each default holds 1 to 28 characters, so that an instance digit still
// fits the 30-byte community field.
constexpr int32_t kDefaultCommunityMaxLength = 28;

// The defaults in force: "vesperly", "gantry" and "vesperly" unless the
// environment overrides them. The texts live as long as the library.
const char* defaultInetCommunity();   // empty community, family 2 (IP)
const char* defaultOtherCommunity();  // empty community, any other family
const char* defaultWriteCommunity();  // empty community of SNMPSet

// Completes community, a zero-terminated text in a buffer of capacity bytes,
// in place for the agent at addr:
// - an empty text becomes the family's default;
// - a leading "*" is removed and nothing else is done;
// - otherwise a trailing digit 1 to 9 is replaced by the instance digit, or
//   dropped when the instance is 1 or less; any other last character gains
//   the instance digit when the instance is 2 to 7.
// SNMP_ERR_BADARG for a null community or an instance of 8 or more;
// SNMP_ERR_TOOBIG for a text of 29 or more characters, for one with no
// terminator within capacity, and when the digit would not fit.
// Example: "public" at instance 3 becomes "public3"; "public5" at instance 0
// becomes "public".
int32_t SNMPCompleteCommunity(char* community, int32_t capacity,
                              const XportAddr* addr);

// Test seam: reads the environment again, as the first request does.
void CommunityReloadForTest();

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_COMMUNITIES_H
