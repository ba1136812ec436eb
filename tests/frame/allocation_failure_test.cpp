// SNMPInit when memory runs out. The library allocates only through the
// non-throwing operator new; this binary replaces that one operator so a
// test can make its n-th call fail. Unarmed, it allocates as usual.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "frame/library.h"
#include "frame/vantsnmp.h"

namespace {

// 0: no failure planned; n: the n-th non-throwing allocation from now fails.
std::atomic<int> failAllocation{0};

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  int n = failAllocation.load();
  while (n > 0 && !failAllocation.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) return nullptr;
  try {
    // The throwing form, so that the usual operator delete matches.
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The session takes three allocations in turn: the transport status cell,
// the session record, and the library lock for the first session. Any of
// them failing leaves nothing behind (the leak checker of the sanitizer
// build sees to the memory) and *sessionOut untouched.
TEST(LifecycleOutOfMemory, NothingIsLeftBehind) {
  struct Case {
    const char* what;
    bool otherSessionOpen;
    int failing;  // which allocation of SNMPInit fails
  } cases[] = {
      {"status cell", false, 1},
      {"session record", false, 2},
      {"library lock", false, 3},
      {"status cell, lock already there", true, 1},
      {"session record, lock already there", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnmpSession* other = nullptr;
    if (c.otherSessionOpen) {
      ASSERT_EQ(SNMP_OK, SNMPInit(&other));
    }
    vsnmp::OSLock* const lockBefore = vsnmp::libraryLock;
    const int32_t countBefore = vsnmp::sessionCount;

    SnmpSession* const sentinel = reinterpret_cast<SnmpSession*>(0x10);
    SnmpSession* session = sentinel;
    failAllocation.store(c.failing);
    EXPECT_EQ(SNMP_ERR_NOMEM, SNMPInit(&session));
    failAllocation.store(0);
    EXPECT_EQ(sentinel, session);
    EXPECT_EQ(lockBefore, vsnmp::libraryLock);
    EXPECT_EQ(countBefore, vsnmp::sessionCount);

    // The library is whole afterwards: the next session opens normally.
    ASSERT_EQ(SNMP_OK, SNMPInit(&session));
    EXPECT_NE(nullptr, vsnmp::libraryLock);
    EXPECT_EQ(countBefore + 1, vsnmp::sessionCount);
    EXPECT_EQ(SNMP_OK, SNMPExit(session));
    if (other != nullptr) {
      EXPECT_EQ(SNMP_OK, SNMPExit(other));
    }
    EXPECT_EQ(nullptr, vsnmp::libraryLock);
    EXPECT_EQ(0, vsnmp::sessionCount);
  }
}

}  // namespace
