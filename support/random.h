// The system's random source, for values an outsider must not guess (the
// poller's request-id key). Not for anything a test must repeat.
#ifndef VANTSNMP_SUPPORT_RANDOM_H
#define VANTSNMP_SUPPORT_RANDOM_H

#include <cstddef>

namespace vsnmp {

// Fills out[0, size) from the system's random source (getrandom, or
// /dev/urandom where the call is missing; BCryptGenRandom on Windows).
// Returns 0, or -1 when the source failed, out then holding nothing to use.
int OSRandomBytes(void* out, size_t size);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_RANDOM_H
