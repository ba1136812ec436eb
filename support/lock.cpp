#include "support/lock.h"

#include <mutex>
#include <new>

namespace vsnmp {

// std::recursive_mutex gives the re-entrancy a Windows critical section has,
// on every platform, so this concept needs no per-platform file.
struct OSLock {
  std::recursive_mutex mutex;
};

int OSLockCreate(OSLock** slot) {
  if (slot == nullptr) return -1;
  OSLock* lock = new (std::nothrow) OSLock;
  if (lock == nullptr) return -1;
  *slot = lock;
  return 0;
}

void OSLockEnter(OSLock* lock) { lock->mutex.lock(); }

void OSLockLeave(OSLock* lock) { lock->mutex.unlock(); }

void OSLockDelete(OSLock* lock) { delete lock; }

}  // namespace vsnmp
