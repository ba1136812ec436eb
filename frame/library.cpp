#include "frame/library.h"

#include <mutex>

namespace vsnmp {

OSLock* libraryLock = nullptr;
int32_t sessionCount = 0;

namespace {

// Serialises the decisions to create and to destroy libraryLock. Without it
// two first SNMPInit calls could each create a lock, or an SNMPInit could
// count itself in on a lock that a racing last SNMPExit is destroying. A
// function-local static is constructed thread-safely on first use and needs
// no set-up at load.
std::mutex& LifecycleMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

bool LibraryOpenSession() {
  std::lock_guard<std::mutex> lifecycle(LifecycleMutex());
  if (libraryLock == nullptr && OSLockCreate(&libraryLock) != 0) return false;
  OSLockGuard hold(libraryLock);
  ++sessionCount;
  return true;
}

void LibraryCloseSession() {
  std::lock_guard<std::mutex> lifecycle(LifecycleMutex());
  if (libraryLock == nullptr) return;
  OSLockEnter(libraryLock);
  const int32_t left = --sessionCount;
  OSLockLeave(libraryLock);
  if (left == 0) {
    OSLockDelete(libraryLock);
    libraryLock = nullptr;
  }
}

}  // namespace vsnmp
