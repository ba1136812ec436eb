// The waits a request's measured round trip gives, for a session that
// adapts its waits: the short wait is the round trip plus 1 ms, so that a
// round trip under a millisecond does not make the next wait 0 (a bare look
// at the socket); the long wait, for the last sends, allows three such
// waits. Both are computed in unsigned 32-bit arithmetic, as the session's
// fields hold them.
#ifndef VANTSNMP_ENGINE_ADAPTIVE_WAIT_H
#define VANTSNMP_ENGINE_ADAPTIVE_WAIT_H

#include <cstdint>

namespace vsnmp {

struct AdaptiveWaits {
  uint32_t shortMs;
  uint32_t longMs;
};

// Example: a round trip of 40 ms gives 41 ms and 123 ms.
constexpr AdaptiveWaits SNMPAdaptiveWaits(uint32_t roundTripMs) {
  const uint32_t shortMs = roundTripMs + 1u;
  return AdaptiveWaits{shortMs, shortMs * 3u};
}

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_ADAPTIVE_WAIT_H
