/*
 * Checks the shared empty string, the copies bounded by a capacity, and the copy that is placed to
 * end at a given address. Buffers are filled with '#' beforehand, so a byte written outside the
 * permitted range is noticed.
 */
#include "support/text_copy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextCopy, EmptyIsOneSharedZeroByte) {
  const char* first = vsnmp::StrEmpty();
  EXPECT_EQ('\0', first[0]);
  EXPECT_EQ(first, vsnmp::StrEmpty());
}

TEST(TextCopy, SizedCopiesTakeTheCapacitySecond) {
  using Copy = char* (*)(char*, int32_t, const char*);
  for (Copy copy : {Copy{vsnmp::StrCopySized}, Copy{vsnmp::StrCopySized2}}) {
    const struct {
      const char* src;
      int32_t capacity;
      const char* expect;
    } cases[] = {{"abc", 3, "ab"}, {"abc", 1, ""}, {"abc", 8, "abc"}, {"abc", 4, "abc"}};
    for (const auto& c : cases) {
      char buf[12];
      std::memset(buf, '#', sizeof buf);
      EXPECT_EQ(buf, copy(buf, c.capacity, c.src));
      EXPECT_STREQ(c.expect, buf);
      // The rest of the capacity must be zeroed: "abc" with capacity 8 gives three characters and
      // five zeros.
      for (int32_t i = static_cast<int32_t>(std::strlen(c.expect)); i < c.capacity; ++i) {
        EXPECT_EQ('\0', buf[i]) << c.src << " cap " << c.capacity;
      }
      EXPECT_EQ('#', buf[c.capacity]) << c.src << " wrote past cap " << c.capacity;
    }
  }
}

TEST(TextCopy, PlaceBeforeEndsAtTheGivenEnd) {
  const char* sources[] = {"abc", "", "x"};
  for (const char* src : sources) {
    char buf[10];
    std::memset(buf, '#', sizeof buf);
    const size_t size = std::strlen(src) + 1;
    char* placed = vsnmp::StrPlaceBefore(buf + sizeof buf, src);
    EXPECT_EQ(buf + sizeof buf - size, placed);
    EXPECT_STREQ(src, placed);
    for (size_t i = 0; i < sizeof buf - size; ++i) EXPECT_EQ('#', buf[i]) << src;
  }
}

TEST(TextCopy, PlaceBeforeMayMoveTextWithinItsBuffer) {
  char buf[8] = "ab";
  // "ab" and its terminator take 3 bytes, so the copy starts at 5 - 3 = 2, on top of the source's
  // own terminator. A plain front-to-back copy would overwrite that terminator before reading it.
  char* placed = vsnmp::StrPlaceBefore(buf + 5, buf);
  EXPECT_EQ(buf + 2, placed);
  EXPECT_STREQ("ab", placed);
}

}  // namespace
