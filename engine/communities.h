// Completion of a request's community from the agent's address family and
// instance number, starting from the library's default communities.
#ifndef VANTSNMP_ENGINE_COMMUNITIES_H
#define VANTSNMP_ENGINE_COMMUNITIES_H

#include <cstdint>

#include "frame/default_communities.h"
#include "frame/vantsnmp.h"

namespace vsnmp {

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

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_COMMUNITIES_H
