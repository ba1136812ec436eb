/*
 * Pins the text Ticks2Text makes from hundredths of a second, including singular units, the
 * two-digit fraction and the 32-bit maximum, and how it is cut to a small buffer.
 */
#include "codec/ticks_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TicksText, Renderings) {
  struct Case {
    uint32_t ticks;
    const char* expect;
  } const cases[] = {
      {0, "0 days, 0 hours, 0 minutes, 0.00 seconds"},
      {100, "0 days, 0 hours, 0 minutes, 1.00 seconds"},
      {101, "0 days, 0 hours, 0 minutes, 1.01 seconds"},
      {9006101, "1 day, 1 hour, 1 minute, 1.01 seconds"},
      {8640000 * 2 + 360000 * 23 + 6000 * 59 + 5999, "2 days, 23 hours, 59 minutes, 59.99 seconds"},
      {4294967295u, "497 days, 2 hours, 27 minutes, 52.95 seconds"},
  };
  for (const Case& c : cases) {
    char buf[64];
    EXPECT_STREQ(c.expect, vsnmp::Ticks2Text(buf, sizeof buf, c.ticks));
  }
}

TEST(TicksText, CutAtCapacity) {
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  // Capacity 8 holds the seven characters kept and the terminator, so buf[8] must still have its
  // fill byte.
  vsnmp::Ticks2Text(buf, 8, 100);
  EXPECT_STREQ("0 days,", buf);
  EXPECT_EQ('#', buf[8]);
}

}  // namespace
