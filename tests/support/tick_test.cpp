#include "support/tick.h"

#include <gtest/gtest.h>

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

TEST(Tick, RealClockMovesForward) {
  vsnmp::OSTickClearFake();
  const uint32_t a = vsnmp::OSTickCount();
  uint32_t b = a;
  for (int i = 0; i < 1000000 && b == a; ++i) b = vsnmp::OSTickCount();
  EXPECT_LT(b - a, 1000u);
}

}  // namespace
