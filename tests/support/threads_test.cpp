/*
 * Drives real threads, counting semaphores, waits and sleeps through opaque handles. The calls
 * under test give 0 for success and -1 for a refusal, and a timed wait gives 1 when its time runs
 * out. Many tests hold a routine at a semaphore used as a gate, examine the thread while it is
 * running, then release the gate and join, which delivers the exit code and closes the handle. The
 * gate and the routine's argument live on the test's stack, so the routine must have finished with
 * them before the test returns.
 */
#include "support/threads.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using vsnmp::OSHandle;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStillActive = 259;
// Only a failing test waits this long, because the waits that use it end as soon as the awaited
// event happens.
constexpr auto kLimit = std::chrono::seconds(10);

// Runs fn on its own thread and reports whether it finished within the
// limit, so that a wait that never ends fails the test instead of hanging
// it. A stuck thread is left behind with what it owns.
bool FinishesWithin(std::function<void()> fn, std::chrono::milliseconds limit = kLimit) {
  // The promise is shared with the runner, so a thread that outlives this call still has a valid
  // promise to fulfil.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  std::thread runner([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  if (future.wait_for(limit) != std::future_status::ready) {
    // Destroying a std::thread that is still joinable terminates the program, so the runner is
    // detached before the early return.
    runner.detach();
    return false;
  }
  // The promise is set after fn has returned, so this join has next to nothing left to wait for.
  runner.join();
  return true;
}

// The pointer only carries a number and is never dereferenced. ReturnArgument turns it back into
// the exit code, and since the value is unsigned, 0xFFFFFFFF survives the trip.
void* AsArgument(uintptr_t value) { return reinterpret_cast<void*>(value); }

uint32_t ReturnArgument(void* argument) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

// A semaphore that the test owns and closes.
class Semaphore {
 public:
  explicit Semaphore(int32_t initial = 0) {
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_EQ(0, vsnmp::OSSemCreate(&handle_, initial));
  }
  ~Semaphore() { vsnmp::OSHandleClose(handle_); }
  // A copy would close the same handle a second time.
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  OSHandle get() const { return handle_; }

 private:
  OSHandle handle_ = nullptr;
};

// Routine argument of the gated routines: wait for the gate, then end.
struct Gated {
  // Tests fill these fields by position, so their order matters. A null done means that nobody is
  // told when the routine ends.
  OSHandle gate;
  OSHandle done = nullptr;
  uint32_t code = 0;
};

uint32_t WaitForGate(void* argument) {
  auto* g = static_cast<Gated*>(argument);
  // The code 1000 marks a failed wait and differs from the 5 that JoinWaitsForARunningThread
  // expects.
  if (vsnmp::OSWait(g->gate) != 0) return 1000;
  // Once done is released the test may end and take g with it.
  const uint32_t code = g->code;
  if (g->done != nullptr) vsnmp::OSSemRelease(g->done);
  return code;
}

TEST(Threads, JoinGivesTheExitCodeAndClosesTheHandle) {
  // 259 is the system's still-active code: a routine that returns it must
  // not make the join wait for ever.
  const uint32_t codes[] = {0, 1, 42, 258, kStillActive, 260, 0xFFFFFFFFu};
  for (uint32_t code : codes) {
    OSHandle thread = nullptr;
    ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, ReturnArgument, AsArgument(code)));
    ASSERT_NE(nullptr, thread);
    // Starts at a value that the check below rejects, so only a join that really succeeded passes.
    int result = -1;
    uint32_t exitCode = 0;
    ASSERT_TRUE(FinishesWithin([&] { result = vsnmp::OSThreadJoin(&exitCode, thread); }))
        << "join of a routine ending with " << code << " does not return";
    EXPECT_EQ(0, result);
    EXPECT_EQ(code, exitCode);
    // Closing a closed handle gives -1, which is how the test sees that the join already closed
    // it.
    EXPECT_EQ(-1, vsnmp::OSHandleClose(thread)) << "join left the handle open";
  }
}

TEST(Threads, JoinOfAnEndedThreadReturnsItsCode) {
  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, ReturnArgument, AsArgument(7)));
  ASSERT_EQ(0, vsnmp::OSWait(thread));
  // An ended thread stays signalled: waits do not use the signal up.
  EXPECT_EQ(0, vsnmp::OSWaitTimed(thread, 0));
  EXPECT_EQ(0, vsnmp::OSWait(thread));
  uint32_t exitCode = 0;
  EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
  EXPECT_EQ(7u, exitCode);
}

TEST(Threads, JoinWaitsForARunningThread) {
  Semaphore gate;
  Gated g{gate.get(), nullptr, 5};
  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, WaitForGate, &g));
  // 1 means the time ran out, so the thread has not ended. It cannot end until the gate is
  // released below.
  EXPECT_EQ(1, vsnmp::OSWaitTimed(thread, 0));
  EXPECT_EQ(1, vsnmp::OSWaitTimed(thread, 20));

  uint32_t exitCode = 0;
  // Without the async policy the join might be deferred until get(), and wait_for would then
  // report deferred instead of timeout.
  auto joined = std::async(std::launch::async,
                           [&] { return vsnmp::OSThreadJoin(&exitCode, thread); });
  EXPECT_EQ(std::future_status::timeout, joined.wait_for(std::chrono::milliseconds(50)))
      << "join returned while the thread was still running";
  ASSERT_EQ(0, vsnmp::OSSemRelease(gate.get()));
  // Once the future is ready, the join's write to exitCode has happened before the read below.
  ASSERT_EQ(std::future_status::ready, joined.wait_for(kLimit));
  EXPECT_EQ(0, joined.get());
  EXPECT_EQ(5u, exitCode);
}

// Written by the started thread and read by the test. It is cleared before each start, so one pass
// cannot affect the next.
std::atomic<bool> ranPastExit{false};

// Adds a call level between the routine and OSThreadExit, so the exit has to end the whole thread
// and not just return to its caller.
void EndFromDeepInside(uint32_t code) {
  vsnmp::OSThreadExit(code);
}

uint32_t ExitEarly(void* argument) {
  EndFromDeepInside(ReturnArgument(argument));
  ranPastExit = true;
  // Not among the codes the test uses, so a routine that got this far also shows in the exit code.
  return 1;
}

TEST(Threads, ExitEndsTheThreadWithItsCode) {
  for (uint32_t code : {0u, 77u, kStillActive}) {
    ranPastExit = false;
    OSHandle thread = nullptr;
    ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, ExitEarly, AsArgument(code)));
    uint32_t exitCode = 0;
    int result = -1;
    ASSERT_TRUE(FinishesWithin([&] { result = vsnmp::OSThreadJoin(&exitCode, thread); }));
    EXPECT_EQ(0, result);
    EXPECT_EQ(code, exitCode);
    // Read after the join, when the routine can no longer set it.
    EXPECT_FALSE(ranPastExit) << "the routine went on after OSThreadExit";
  }
}

TEST(Threads, StartExIgnoresTheReservedArgument) {
  for (int32_t reserved : {0, 1, -1, INT32_MAX, INT32_MIN}) {
    OSHandle thread = nullptr;
    ASSERT_EQ(0, vsnmp::OSThreadStartEx(&thread, ReturnArgument, AsArgument(31), reserved));
    uint32_t exitCode = 0;
    EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
    EXPECT_EQ(31u, exitCode) << "reserved " << reserved;
  }
}

TEST(Threads, StartRefusesMissingArgumentsAndZeroesTheHandle) {
  int dummy = 0;
  // Starts non-null so that the null found afterwards proves the failed call wrote it. The address
  // of dummy only serves as a marker.
  OSHandle thread = &dummy;
  EXPECT_EQ(-1, vsnmp::OSThreadStart(&thread, nullptr, nullptr));
  EXPECT_EQ(nullptr, thread);
  EXPECT_EQ(-1, vsnmp::OSThreadStart(nullptr, ReturnArgument, nullptr));
  uint32_t exitCode = 0;
  EXPECT_EQ(-1, vsnmp::OSThreadJoin(&exitCode, nullptr));
}

TEST(Threads, ClosingTheHandleLetsTheThreadRunOn) {
  Semaphore gate;
  Semaphore done;
  Gated g{gate.get(), done.get(), 0};
  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, WaitForGate, &g));
  // The thread is still held at the gate here, so the handle is closed while the routine has work
  // left.
  EXPECT_EQ(0, vsnmp::OSHandleClose(thread));
  EXPECT_EQ(-1, vsnmp::OSWaitTimed(thread, 0));
  ASSERT_EQ(0, vsnmp::OSSemRelease(gate.get()));
  // The routine releases done only after passing the gate, which proves it went on without an open
  // handle. The wait also keeps g alive until the routine has read it for the last time.
  EXPECT_EQ(0, vsnmp::OSWaitTimed(done.get(), 10000));
}

TEST(Threads, PriorityLevelsAreOneStepEitherSideOfNormal) {
  Semaphore gate;
  Gated g{gate.get(), nullptr, 0};
  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, WaitForGate, &g));

  // Level 0 is below normal, 1 is normal and 2 is above. The closed gate keeps the thread alive
  // while its priority is changed and read back.
  int32_t level = -1;
  ASSERT_EQ(0, vsnmp::OSThreadGetPriority(thread, &level));
  EXPECT_EQ(1, level) << "a new thread starts at normal";

  // Below normal is one step down, not the lowest priority: it reads back
  // as level 0, which only the step next to normal does.
  ASSERT_EQ(0, vsnmp::OSThreadSetPriority(thread, 0));
  ASSERT_EQ(0, vsnmp::OSThreadGetPriority(thread, &level));
  EXPECT_EQ(0, level);

  // Going up may need privileges; where the system refuses, the thread keeps
  // the level it had.
  for (int32_t wanted : {2, 1}) {
    // Read afresh on each pass, because the first may have changed it: if 2 is granted, a refused
    // 1 must leave the level at 2, otherwise at 0.
    int32_t before = -1;
    ASSERT_EQ(0, vsnmp::OSThreadGetPriority(thread, &before));
    const int result = vsnmp::OSThreadSetPriority(thread, wanted);
    ASSERT_EQ(0, vsnmp::OSThreadGetPriority(thread, &level));
    if (result == 0) {
      EXPECT_EQ(wanted, level);
    } else {
      EXPECT_EQ(-1, result);
      EXPECT_EQ(before, level);
    }
  }

  ASSERT_EQ(0, vsnmp::OSSemRelease(gate.get()));
  uint32_t exitCode = 1;
  EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
}

TEST(Threads, PriorityRefusesLevelsOutsideTheTable) {
  Semaphore gate;
  Gated g{gate.get(), nullptr, 0};
  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, WaitForGate, &g));
  // Moves away from normal first, so that a refused call which fell back to normal would read as 1
  // and be noticed.
  ASSERT_EQ(0, vsnmp::OSThreadSetPriority(thread, 0));
  // -1 and 3 lie just outside the valid levels 0 to 2.
  for (int32_t level : {-1, 3, 100, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(-1, vsnmp::OSThreadSetPriority(thread, level)) << level;
    int32_t now = -1;
    ASSERT_EQ(0, vsnmp::OSThreadGetPriority(thread, &now));
    EXPECT_EQ(0, now) << "level " << level << " changed the priority";
  }
  EXPECT_EQ(-1, vsnmp::OSThreadSetPriority(nullptr, 1));
  EXPECT_EQ(-1, vsnmp::OSThreadSetPriority(gate.get(), 1)) << "a semaphore has no priority";
  ASSERT_EQ(0, vsnmp::OSSemRelease(gate.get()));
  uint32_t exitCode = 1;
  EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
}

#if defined(__linux__)
// A thread inherits the nice value of the thread that starts it, and the
// system quietly clamps a nice value beyond its weakest end. A thread that
// starts there cannot go below normal, and saying that it did would be
// false.
TEST(Threads, PriorityBelowTheWeakestNiceIsRefused) {
  // The starting values of all three results differ from those expected below. A failed ASSERT in
  // the lambda leaves only the lambda, and the test then still fails on them.
  int result = 0;
  int32_t level = -1;
  int niceAfter = 0;
  std::thread starter([&] {
    // On Linux a nice value belongs to a single thread, and gettid picks this one. The work has
    // its own thread because returning from 19 may need privileges, which would leave the test's
    // main thread slowed.
    ASSERT_EQ(0, setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19));
    Semaphore gate;
    Gated g{gate.get(), nullptr, 0};
    OSHandle thread = nullptr;
    ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, WaitForGate, &g));
    // The started thread inherits 19, the weakest nice value, so a step further down would be
    // clamped to no change.
    result = vsnmp::OSThreadSetPriority(thread, 0);
    EXPECT_EQ(0, vsnmp::OSThreadGetPriority(thread, &level));
    ASSERT_EQ(0, vsnmp::OSSemRelease(gate.get()));
    uint32_t exitCode = 1;
    EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
    niceAfter = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  // The lambda writes the locals above by reference, so they may be read only after this join.
  starter.join();
  ASSERT_EQ(19, niceAfter) << "the starting thread did not keep its nice value";
  EXPECT_EQ(-1, result) << "below normal was reported set although it cannot be";
  // Normal is relative to where the thread started, so it reads as level 1 even at nice 19.
  EXPECT_EQ(1, level);
}
#endif

TEST(Semaphores, WaitsTakeOneFromTheCount) {
  for (int32_t initial : {0, 1, 3}) {
    Semaphore sem(initial);
    // Takes the whole initial count without waiting; the check that follows then finds nothing
    // left.
    for (int32_t i = 0; i < initial; ++i) EXPECT_EQ(0, vsnmp::OSWaitTimed(sem.get(), 0));
    EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 0)) << "initial " << initial;
  }
  Semaphore sem(0);
  EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 10));
  ASSERT_EQ(0, vsnmp::OSSemRelease(sem.get()));
  EXPECT_EQ(0, vsnmp::OSWaitTimed(sem.get(), 10));
  EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 10));
  ASSERT_EQ(0, vsnmp::OSSemRelease(sem.get()));
  EXPECT_EQ(0, vsnmp::OSWait(sem.get()));
  EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 0));
}

TEST(Semaphores, CountStopsAtItsMaximum) {
  Semaphore full(vsnmp::kOSSemMax);
  EXPECT_EQ(-1, vsnmp::OSSemRelease(full.get()));
  Semaphore nearly(vsnmp::kOSSemMax - 1);
  // One below the maximum leaves room for exactly one release. The next is refused, and after a
  // wait has taken one there is room again.
  EXPECT_EQ(0, vsnmp::OSSemRelease(nearly.get()));
  EXPECT_EQ(-1, vsnmp::OSSemRelease(nearly.get()));
  EXPECT_EQ(0, vsnmp::OSWaitTimed(nearly.get(), 0));
  EXPECT_EQ(0, vsnmp::OSSemRelease(nearly.get()));
}

TEST(Semaphores, CreateRefusesCountsOutOfRange) {
  for (int32_t initial : {-1, vsnmp::kOSSemMax + 1, INT32_MIN, INT32_MAX}) {
    int dummy = 0;
    // Non-null at first, so that the null below proves the refused call cleared it.
    OSHandle sem = &dummy;
    EXPECT_EQ(-1, vsnmp::OSSemCreate(&sem, initial)) << initial;
    EXPECT_EQ(nullptr, sem) << initial;
  }
  EXPECT_EQ(-1, vsnmp::OSSemCreate(nullptr, 0));
}

TEST(Semaphores, TimedWaitWaitsAtLeastItsTime) {
  Semaphore sem(0);
  const auto start = Clock::now();
  EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 100));
  const auto waited = Clock::now() - start;
  // Lets the wait come back up to 5 ms short of its 100.
  EXPECT_GE(waited, std::chrono::milliseconds(95));
  EXPECT_LT(waited, kLimit);
}

TEST(Semaphores, NegativeTimeIsRefusedWithoutWaitingOrTaking) {
  Semaphore empty(0);
  // Starts at 0 so that the -1 checked below can only come from the call.
  int result = 0;
  ASSERT_TRUE(FinishesWithin([&] { result = vsnmp::OSWaitTimed(empty.get(), -1); }))
      << "a negative time waited without limit";
  EXPECT_EQ(-1, result);
  // With a count of one, a refused wait that still took it would make the last check time out with
  // 1.
  Semaphore one(1);
  EXPECT_EQ(-1, vsnmp::OSWaitTimed(one.get(), -1));
  EXPECT_EQ(-1, vsnmp::OSWaitTimed(one.get(), INT32_MIN));
  EXPECT_EQ(0, vsnmp::OSWaitTimed(one.get(), 0)) << "the refused wait took the count";
}

TEST(Semaphores, EachReleaseWakesOneWaiter) {
  Semaphore sem(0);
  std::atomic<int> woken{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    // Each waiter adds itself to exactly one counter. Its 20 seconds exceed the 10 that a waitFor
    // allows, and a waiter never released ends up in failed instead of blocking the join below for
    // ever.
    waiters.emplace_back([&] {
      (vsnmp::OSWaitTimed(sem.get(), 20000) == 0 ? woken : failed)++;
    });
  }
  // Polls until n waiters have woken or the limit is reached, and returns the count it then finds,
  // which may be more than n.
  auto waitFor = [&](int n) {
    const auto deadline = Clock::now() + kLimit;
    while (woken < n && Clock::now() < deadline) vsnmp::OSSleep(1);
    return woken.load();
  };
  ASSERT_EQ(0, vsnmp::OSSemRelease(sem.get()));
  ASSERT_EQ(0, vsnmp::OSSemRelease(sem.get()));
  EXPECT_EQ(2, waitFor(2));
  // Gives a third waiter time to wake wrongly before the count is read again.
  vsnmp::OSSleep(50);
  EXPECT_EQ(2, woken.load()) << "two releases woke more than two waiters";
  ASSERT_EQ(0, vsnmp::OSSemRelease(sem.get()));
  EXPECT_EQ(3, waitFor(3));
  // The waiters use sem and the counters by reference, so they must end before those are
  // destroyed. After this, failed no longer changes.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(0, failed.load());
  // Three releases were used up by three waits, so the count must be back at zero.
  EXPECT_EQ(1, vsnmp::OSWaitTimed(sem.get(), 0));
}

TEST(Handles, BadAndClosedHandlesAreRefused) {
  EXPECT_EQ(-1, vsnmp::OSWait(nullptr));
  EXPECT_EQ(-1, vsnmp::OSWaitTimed(nullptr, 0));
  EXPECT_EQ(-1, vsnmp::OSSemRelease(nullptr));
  EXPECT_EQ(-1, vsnmp::OSHandleClose(nullptr));

  OSHandle sem = nullptr;
  ASSERT_EQ(0, vsnmp::OSSemCreate(&sem, 1));
  EXPECT_EQ(0, vsnmp::OSHandleClose(sem));
  // The variable still holds the old handle value, which each call has to recognise as closed.
  EXPECT_EQ(-1, vsnmp::OSHandleClose(sem));
  EXPECT_EQ(-1, vsnmp::OSWaitTimed(sem, 0));
  EXPECT_EQ(-1, vsnmp::OSSemRelease(sem));

  OSHandle thread = nullptr;
  ASSERT_EQ(0, vsnmp::OSThreadStart(&thread, ReturnArgument, nullptr));
  EXPECT_EQ(-1, vsnmp::OSSemRelease(thread)) << "a thread is not a semaphore";
  uint32_t exitCode = 1;
  EXPECT_EQ(0, vsnmp::OSThreadJoin(&exitCode, thread));
  // The first join closed the handle, so a second one is refused.
  EXPECT_EQ(-1, vsnmp::OSThreadJoin(&exitCode, thread));
}

TEST(Sleep, RefusesNegativeTimesAndSleepsOtherwise) {
  EXPECT_EQ(0, vsnmp::OSSleep(0));
  for (int32_t ms : {-5, -1, INT32_MIN}) {
    // Starts at what a successful sleep returns, so -1 shows that the call itself refused.
    int result = 0;
    ASSERT_TRUE(FinishesWithin([&] { result = vsnmp::OSSleep(ms); })) << ms;
    EXPECT_EQ(-1, result) << ms;
  }
  const auto start = Clock::now();
  EXPECT_EQ(0, vsnmp::OSSleep(30));
  // Unlike the timed wait above, the sleep gets no allowance and must last its full 30 ms.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
