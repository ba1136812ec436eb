// The waits a measured round trip gives, as a table.
#include "engine/adaptive_wait.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vsnmp {
namespace {

TEST(AdaptiveWaitTest, ShortIsRoundTripPlusOneAndLongThreeTimesThat) {
  struct Case {
    uint32_t roundTripMs;
    uint32_t shortMs;
    uint32_t longMs;
  } const cases[] = {
      {40, 41, 123},
      // A round trip under a millisecond still leaves a wait that sleeps.
      {0, 1, 3},
      {999, 1000, 3000},
      // Unsigned 32-bit arithmetic, as the session's fields hold it.
      {0x55555555u, 0x55555556u, 0x00000002u},
      {0xFFFFFFFFu, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roundTripMs);
    const AdaptiveWaits waits = SNMPAdaptiveWaits(c.roundTripMs);
    EXPECT_EQ(c.shortMs, waits.shortMs);
    EXPECT_EQ(c.longMs, waits.longMs);
  }
  static_assert(SNMPAdaptiveWaits(40).longMs == 123);
}

}  // namespace
}  // namespace vsnmp
