// What the request path keeps in a session (SnmpSession, frame/vantsnmp.h)
// besides its settings: the statistics and the status of the last
// operation.
#ifndef VANTSNMP_FRAME_SESSION_H
#define VANTSNMP_FRAME_SESSION_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Adds 1 to a session statistic. The counts wrap from INT32_MAX to INT32_MIN,
// as the tick count wraps, instead of overflowing: a poller that runs for
// months passes 2^31 sends.
inline void SNMPCountUp(int32_t* count) {
  *count = static_cast<int32_t>(static_cast<uint32_t>(*count) + 1u);
}

// Stores status as the session's lastStatus and returns it: the last step of
// every operation that is given a valid session.
inline int32_t SNMPFinish(SnmpSession* session, int32_t status) {
  session->lastStatus = status;
  return status;
}

}  // namespace vsnmp

#endif  // VANTSNMP_FRAME_SESSION_H
