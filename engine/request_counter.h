// The process-wide source of request identifiers: a 16-bit counter of which
// only the low 15 bits are used, shared by every session and never reset
// while the library is loaded. Guarded by libraryLock.
#ifndef VANTSNMP_ENGINE_REQUEST_COUNTER_H
#define VANTSNMP_ENGINE_REQUEST_COUNTER_H

#include <cstdint>

namespace vsnmp {

// Advances the counter and returns its low 15 bits: 1 first, and 0 after
// 32767. The caller holds libraryLock.
uint16_t RequestCounterNext();

// Test seams; both take libraryLock, so a session must be open.
void RequestCounterSetForTest(uint16_t value);
uint16_t RequestCounterValueForTest();

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_REQUEST_COUNTER_H
