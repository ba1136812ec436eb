/*
 * These tests drive the session API from open to close: what a new session holds, how its settings
 * are written and read back, which arguments are refused, and how long the library-wide lock
 * lives. Each test opens its own session with SNMPInit and must close it with SNMPExit, because
 * vsnmp::libraryLock and vsnmp::sessionCount are shared by the whole process. A session left open
 * would fail the tests that expect a null lock and a count of 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "frame/vantsnmp.h"

namespace {

struct Config {
  int32_t tries, retries, shortMs, longMs, multiMode, decodeFlags;
  char quickFail, adaptive;
};

// Reads all the settings in one call. The EXPECT records a failed read but does not stop the
// caller, which then compares against the zeroed struct.
Config ReadConfig(SnmpSession* s) {
  Config c{};
  EXPECT_EQ(SNMP_OK, SNMPGetConfig(s, &c.tries, &c.retries, &c.shortMs, &c.longMs,
                                   &c.multiMode, &c.decodeFlags, &c.quickFail,
                                   &c.adaptive));
  return c;
}

TEST(Lifecycle, NewSessionHasDefaults) {
  SnmpSession* s = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&s));
  ASSERT_NE(nullptr, s);
  const Config c = ReadConfig(s);
  EXPECT_EQ(1, c.tries);
  EXPECT_EQ(1, c.retries);
  EXPECT_EQ(100, c.shortMs);
  EXPECT_EQ(1000, c.longMs);
  EXPECT_EQ(SNMP_MULTI_FALLBACK, c.multiMode);
  EXPECT_EQ(11, c.decodeFlags);
  EXPECT_EQ(1, c.quickFail);
  EXPECT_EQ(0, c.adaptive);
  EXPECT_EQ(0, s->lastRetries);
  EXPECT_EQ(0u, s->lastRoundTripMs);
  EXPECT_EQ(0, s->splitCount);
  EXPECT_EQ(0, s->sentCount);
  EXPECT_EQ(0, s->answeredCount);
  EXPECT_EQ(SNMP_OK, s->lastStatus);
  // This must be an ASSERT, since the next line reads through the pointer.
  ASSERT_NE(nullptr, s->transportStatus);
  EXPECT_EQ(0, *s->transportStatus);
  EXPECT_EQ(SNMP_OK, SNMPExit(s));
}

TEST(Lifecycle, SetConfigMinusOneAndFFLeaveEverything) {
  SnmpSession* s = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&s));
  // None of the values given here is a default, so a call that reset a setting instead of leaving
  // it alone would show below.
  ASSERT_EQ(SNMP_OK, SNMPSetConfig(s, 3, 2, 50, 700, SNMP_MULTI_SPLIT, 3, 0, 1));
  // An error is planted so that the SNMP_OK found afterwards proves the call itself wrote
  // lastStatus.
  s->lastStatus = SNMP_ERR_BADARG;
  // The cast gives the byte 0xFF whether plain char is signed or not; the value reads as -1 in one
  // case and 255 in the other.
  EXPECT_EQ(SNMP_OK, SNMPSetConfig(s, -1, -1, -1, -1, -1, -1,
                                   static_cast<char>(0xFF), static_cast<char>(0xFF)));
  EXPECT_EQ(SNMP_OK, s->lastStatus);
  const Config c = ReadConfig(s);
  EXPECT_EQ(3, c.tries);
  EXPECT_EQ(2, c.retries);
  EXPECT_EQ(50, c.shortMs);
  EXPECT_EQ(700, c.longMs);
  EXPECT_EQ(SNMP_MULTI_SPLIT, c.multiMode);
  EXPECT_EQ(3, c.decodeFlags);
  EXPECT_EQ(0, c.quickFail);
  EXPECT_EQ(1, c.adaptive);
  SNMPExit(s);
}

TEST(Lifecycle, SetConfigChangesOnlyTheGivenFlags) {
  SnmpSession* s = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&s));
  // Both flags are turned away from their defaults, quickFail from 1 to 0 and adaptive from 0 to
  // 1, while each -1 leaves its number as it was.
  ASSERT_EQ(SNMP_OK, SNMPSetConfig(s, -1, -1, -1, -1, -1, -1, 0, 1));
  const Config c = ReadConfig(s);
  EXPECT_EQ(1, c.tries);
  EXPECT_EQ(1, c.retries);
  EXPECT_EQ(100, c.shortMs);
  EXPECT_EQ(1000, c.longMs);
  EXPECT_EQ(2, c.multiMode);
  EXPECT_EQ(11, c.decodeFlags);
  EXPECT_EQ(0, c.quickFail);
  EXPECT_EQ(1, c.adaptive);
  SNMPExit(s);
}

TEST(Lifecycle, GetConfigWithNullOutPointersOnlySetsLastStatus) {
  SnmpSession* s = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&s));
  // A status other than SNMP_OK makes the write of lastStatus visible.
  s->lastStatus = SNMP_ERR_TOOBIG;
  const SnmpSession before = *s;
  EXPECT_EQ(SNMP_OK, SNMPGetConfig(s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr));
  EXPECT_EQ(SNMP_OK, s->lastStatus);
  SnmpSession after = *s;
  // The one field allowed to change is put back, so the byte comparison covers the rest of the
  // session, pointers included.
  after.lastStatus = before.lastStatus;
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
  SNMPExit(s);
}

TEST(Lifecycle, NullArgumentsAreRefused) {
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPInit(nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPExit(nullptr));
  int32_t v = 0;
  EXPECT_EQ(SNMP_ERR_BADARG,
            SNMPGetConfig(nullptr, &v, &v, &v, &v, &v, &v, nullptr, nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPSetConfig(nullptr, 1, 1, 1, 1, 1, 1, 1, 1));
  // The refused calls must neither make the lock nor count a session.
  EXPECT_EQ(nullptr, vsnmp::libraryLock);
  EXPECT_EQ(0, vsnmp::sessionCount);
}

TEST(Lifecycle, LockLivesExactlyWhileASessionIsOpen) {
  // This holds only if every earlier test in the process closed its sessions.
  ASSERT_EQ(nullptr, vsnmp::libraryLock);
  SnmpSession* a = nullptr;
  SnmpSession* b = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&a));
  vsnmp::OSLock* first = vsnmp::libraryLock;
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(SNMP_OK, SNMPInit(&b));
  EXPECT_EQ(first, vsnmp::libraryLock);
  EXPECT_EQ(2, vsnmp::sessionCount);
  EXPECT_EQ(SNMP_OK, SNMPExit(a));
  EXPECT_EQ(first, vsnmp::libraryLock);
  EXPECT_EQ(1, vsnmp::sessionCount);
  EXPECT_EQ(SNMP_OK, SNMPExit(b));
  EXPECT_EQ(nullptr, vsnmp::libraryLock);
  EXPECT_EQ(0, vsnmp::sessionCount);
  // Opening again after the count fell to 0 must make a lock anew. It is not compared with the
  // first, since a new object may get the old address.
  SnmpSession* c = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&c));
  EXPECT_NE(nullptr, vsnmp::libraryLock);
  EXPECT_EQ(1, vsnmp::sessionCount);
  SNMPExit(c);
}

TEST(Lifecycle, StartupReturnsOneWithOrWithoutSessions) {
  EXPECT_EQ(1, SNMP_startup());
  SnmpSession* s = nullptr;
  ASSERT_EQ(SNMP_OK, SNMPInit(&s));
  EXPECT_EQ(1, SNMP_startup());
  SNMPExit(s);
}

// Racing first inits and last exits: every thread repeatedly opens a
// session, takes the library lock through it and closes it again, so the
// count keeps falling to 0 and the lock keeps being made anew. Any second
// lock or use of a destroyed one shows as a count that does not return to
// 0, a crash, or a report under the sanitizers.
TEST(Lifecycle, RacingInitsAndExitsKeepOneLock) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < kRounds; ++i) {
        SnmpSession* s = nullptr;
        if (SNMPInit(&s) != SNMP_OK || s == nullptr) {
          ++failures;
          // No session was opened, so there is nothing to exit.
          continue;
        }
        // The pointer is read without holding the lock. This thread's open session keeps the count
        // at 1 or more, so the lock cannot be destroyed meanwhile.
        vsnmp::OSLock* lock = vsnmp::libraryLock;
        if (lock == nullptr) {
          ++failures;
        } else {
          // The guard's scope must end before SNMPExit below, which destroys the lock when this is
          // the last session.
          vsnmp::OSLockGuard hold(lock);
          if (vsnmp::sessionCount < 1) ++failures;
        }
        SNMPExit(s);
      }
    });
  }
  // The plain reads of the count and the lock below rely on every thread having finished.
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, vsnmp::sessionCount);
  EXPECT_EQ(nullptr, vsnmp::libraryLock);
}

}  // namespace
