// The library's process-wide frame: the lock that guards all shared state,
// and the count of open sessions. The lock exists exactly while at least one
// session is open.
#ifndef VANTSNMP_FRAME_LIBRARY_H
#define VANTSNMP_FRAME_LIBRARY_H

#include <cstdint>

#include "support/lock.h"

namespace vsnmp {

// Guards sessionCount, the request counter and the unresponsive-agent cache.
// Code that runs on behalf of an open session may use it without further
// checks: it is created before the first session is counted in and
// destroyed only after the last one is counted out.
extern OSLock* libraryLock;
extern int32_t sessionCount;

// Counts one session in, creating libraryLock when none exists. Returns
// false, with nothing changed, when the lock cannot be created.
bool LibraryOpenSession();
// Counts one session out; the last one destroys libraryLock.
void LibraryCloseSession();

}  // namespace vsnmp

#endif  // VANTSNMP_FRAME_LIBRARY_H
