#include "support/tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Tick, FakeTimeIsExactAndWraps) {
  vsnmp::OSTickSetFake(0xFFFFFFF0u);
  EXPECT_EQ(0xFFFFFFF0u, vsnmp::OSTickCount());
  vsnmp::OSTickAdvanceFake(0x20);
  EXPECT_EQ(0x10u, vsnmp::OSTickCount());
  // Differences across the wrap stay right in unsigned arithmetic.
  EXPECT_EQ(0x20u, vsnmp::OSTickCount() - 0xFFFFFFF0u);
  vsnmp::OSTickClearFake();
}

// Across a real sleep the tick moves by as much as real time did: at least
// the 30 ms slept, at most what a steady clock saw around both readings. A
// clock that stands still, or runs at the wrong rate, fails.
TEST(Tick, RealClockMovesForward) {
  using Clock = std::chrono::steady_clock;
  vsnmp::OSTickClearFake();
  const Clock::time_point before = Clock::now();
  const uint32_t a = vsnmp::OSTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t b = vsnmp::OSTickCount();
  const auto seen = std::chrono::duration_cast<std::chrono::milliseconds>(
                        Clock::now() - before)
                        .count();
  EXPECT_GE(b - a, 30u);
  EXPECT_LE(b - a, static_cast<uint32_t>(seen) + 1u);
}

}  // namespace
