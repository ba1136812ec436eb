#include "support/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using vsnmp::OSLock;

// Tries to take the lock from another thread; true when it got it within the
// given time. The other thread releases it again before it ends.
bool OtherThreadGets(OSLock* lock, std::chrono::milliseconds within) {
  auto got = std::make_shared<std::promise<void>>();
  auto gotFuture = got->get_future();
  std::thread other([lock, got] {
    vsnmp::OSLockEnter(lock);
    got->set_value();
    vsnmp::OSLockLeave(lock);
  });
  if (gotFuture.wait_for(within) != std::future_status::ready) {
    // The lock is wrongly still held; the waiting thread cannot finish, so
    // it is left behind with what it owns.
    other.detach();
    return false;
  }
  other.join();
  return true;
}

TEST(Lock, CreateStoresAndDeleteFrees) {
  OSLock* lock = nullptr;
  ASSERT_EQ(0, vsnmp::OSLockCreate(&lock));
  ASSERT_NE(nullptr, lock);
  vsnmp::OSLockDelete(lock);
  EXPECT_EQ(-1, vsnmp::OSLockCreate(nullptr));
}

TEST(Lock, ThreeTakesNeedThreeReleases) {
  OSLock* lock = nullptr;
  ASSERT_EQ(0, vsnmp::OSLockCreate(&lock));
  vsnmp::OSLockEnter(lock);
  vsnmp::OSLockEnter(lock);
  vsnmp::OSLockEnter(lock);
  vsnmp::OSLockLeave(lock);
  vsnmp::OSLockLeave(lock);

  // Still held once: another thread must wait until the last release.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    vsnmp::OSLockEnter(lock);
    entered = true;
    vsnmp::OSLockLeave(lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  vsnmp::OSLockLeave(lock);
  other.join();
  EXPECT_TRUE(entered.load());

  EXPECT_TRUE(OtherThreadGets(lock, std::chrono::seconds(10)));
  vsnmp::OSLockDelete(lock);
}

TEST(Lock, GuardReleasesOnScopeExit) {
  OSLock* lock = nullptr;
  ASSERT_EQ(0, vsnmp::OSLockCreate(&lock));
  {
    vsnmp::OSLockGuard outer(lock);
    vsnmp::OSLockGuard inner(lock);
  }
  EXPECT_TRUE(OtherThreadGets(lock, std::chrono::seconds(10)));
  vsnmp::OSLockDelete(lock);
}

TEST(Lock, ExcludesAcrossThreads) {
  OSLock* lock = nullptr;
  ASSERT_EQ(0, vsnmp::OSLockCreate(&lock));
  int counter = 0;  // guarded by lock only
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        vsnmp::OSLockGuard a(lock);
        vsnmp::OSLockGuard b(lock);  // nested, as the cache takes it
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(80000, counter);
  vsnmp::OSLockDelete(lock);
}

}  // namespace
