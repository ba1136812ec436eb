/*
 * Steps one shared counter under the caller's lock; the test accessors take that lock themselves.
 */
#include "engine/request_counter.h"

#include "frame/library.h"
#include "support/lock.h"

namespace vsnmp {
namespace {

uint16_t requestCounter = 0;  // guarded by libraryLock

}  // namespace

uint16_t RequestCounterNext() {
  ++requestCounter;
  requestCounter &= 0x7FFF;
  return requestCounter;
}

void RequestCounterSetForTest(uint16_t value) {
  OSLockGuard hold(libraryLock);
  // Stored unmasked: 0x8005 reads back whole, and the next advance gives 6.
  requestCounter = value;
}

uint16_t RequestCounterValueForTest() {
  OSLockGuard hold(libraryLock);
  return requestCounter;
}

}  // namespace vsnmp
