// Re-entrant lock kept on the heap and known by a pointer. It guards the
// library's process-wide state; a thread that holds it may take it again and
// it is free once every take has been matched by a release.
#ifndef VANTSNMP_SUPPORT_LOCK_H
#define VANTSNMP_SUPPORT_LOCK_H

namespace vsnmp {

struct OSLock;

// Allocates and initialises a lock and stores it in *slot. Returns 0, or -1
// with *slot unchanged when the record cannot be allocated.
int OSLockCreate(OSLock** slot);
// Blocks until the calling thread holds the lock; counts one more hold when
// it already does.
void OSLockEnter(OSLock* lock);
// Releases one hold.
void OSLockLeave(OSLock* lock);
// Destroys the lock and frees its record. No thread may hold it.
void OSLockDelete(OSLock* lock);

// Scoped hold of an OSLock.
class OSLockGuard {
 public:
  explicit OSLockGuard(OSLock* lock) : lock_(lock) { OSLockEnter(lock_); }
  ~OSLockGuard() { OSLockLeave(lock_); }
  OSLockGuard(const OSLockGuard&) = delete;
  OSLockGuard& operator=(const OSLockGuard&) = delete;

 private:
  OSLock* lock_;
};

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_LOCK_H
