// The attempt plan as a table: how many sends, and which wait follows each.
#include "engine/attempt_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vsnmp {
namespace {

constexpr uint32_t kShort = 100;
constexpr uint32_t kLong = 1000;

TEST(AttemptPlanTest, SendsAndWaitsBySettingsAndMark) {
  struct Case {
    int32_t tries;
    int32_t retries;
    bool unresponsive;
    bool quickFail;
    const char* waits;  // 's' or 'l' per send, in order
  } const cases[] = {
      // A new session's settings.
      {1, 1, false, true, "sl"},
      // A marked address with quick-fail: tries only, and that send is
      // among the last `retries`, so it gets the long wait.
      {1, 1, true, true, "l"},
      {1, 1, true, false, "sl"},  // quick-fail off: the mark is not read
      {1, 1, false, false, "sl"},
      {3, 2, false, true, "sssll"},
      {3, 2, true, true, "sll"},
      {3, 1, true, true, "ssl"},
      {1, 3, true, true, "l"},
      {2, 0, false, true, "ss"},
      {0, 2, false, true, "ll"},
      {0, 2, true, true, ""},
      {0, 0, false, true, ""},
      // Negative counts are none.
      {-1, 2, false, true, "ll"},
      {2, -1, false, true, "ss"},
      {-5, -5, false, false, ""},
      {INT32_MIN, INT32_MIN, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tries) + "+" + std::to_string(c.retries) +
                 (c.unresponsive ? " marked" : "") +
                 (c.quickFail ? " quick-fail" : ""));
    const AttemptPlan plan =
        SNMPPlanAttempts(c.tries, c.retries, c.unresponsive, c.quickFail);
    std::string waits;
    for (uint32_t i = 0; i < plan.sends; ++i) {
      waits += SNMPAttemptWaitMs(plan, i, kShort, kLong) == kShort ? 's' : 'l';
    }
    EXPECT_EQ(c.waits, waits);
  }
}

// The largest counts neither wrap nor turn into a short plan.
TEST(AttemptPlanTest, LargestCountsDoNotWrap) {
  const AttemptPlan plan = SNMPPlanAttempts(INT32_MAX, INT32_MAX, false, true);
  EXPECT_EQ(0xFFFFFFFEu, plan.sends);
  EXPECT_EQ(0x7FFFFFFFu, plan.shortSends);
  EXPECT_EQ(kLong, SNMPAttemptWaitMs(plan, plan.sends - 1, kShort, kLong));
  const AttemptPlan marked = SNMPPlanAttempts(INT32_MAX, INT32_MAX, true, true);
  EXPECT_EQ(0x7FFFFFFFu, marked.sends);
  EXPECT_EQ(0u, marked.shortSends);
}

TEST(AttemptPlanTest, WaitTotal) {
  struct Case {
    AttemptPlan plan;
    uint32_t shortMs;
    uint32_t longMs;
    uint64_t total;
  } const cases[] = {
      {{2, 1}, 100, 1000, 1100},
      {{5, 3}, 40, 400, 920},
      {{1, 0}, 100, 1000, 1000},
      {{0, 0}, 100, 1000, 0},
      // Beyond 32 bits without wrapping.
      {{0xFFFFFFFEu, 0x7FFFFFFFu}, 0xFFFFFFFFu, 0xFFFFFFFFu,
       0xFFFFFFFEull * 0xFFFFFFFFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan.sends);
    EXPECT_EQ(c.total, SNMPPlanWaitTotalMs(c.plan, c.shortMs, c.longMs));
  }
}

}  // namespace
}  // namespace vsnmp
