// A total (requests in flight, sends per second) split among parts, so
// that the parts' shares add up to the total exactly: each gets the
// quotient, and the first total % parts get one more.
#ifndef VANTSNMP_TOOLS_COMMON_SHARE_H
#define VANTSNMP_TOOLS_COMMON_SHARE_H

#include <cstdint>

namespace vsnmp::tool {

// The share of part index (0 to parts - 1) of total split among parts
// (at least 1). A share may be 0 when parts exceed the total: a caller
// that needs every share above 0 uses no more parts than the total.
// ShareOf(10, 4, i) is 3, 3, 2, 2.
uint32_t ShareOf(uint32_t total, uint32_t parts, uint32_t index);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_SHARE_H
