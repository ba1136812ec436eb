/*
 * Checks the bounded copy, append and format functions and the hex encoder, mostly through tables
 * of edge cases. Marked prepares a buffer, the function under test writes into it, and
 * ExpectUntouchedFrom then confirms that the bytes past the permitted end still hold the marker. A
 * capacity counts the terminator, so capacity 3 leaves room for two characters.
 */
#include "support/text_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <string>

namespace {

// Every case writes into a buffer larger than the capacity, pre-filled with
// a marker byte, so a write past the capacity shows as a changed marker.
constexpr char kMarker = '#';
constexpr size_t kBuf = 32;

std::array<char, kBuf> Marked(const char* initial = "") {
  std::array<char, kBuf> b;
  b.fill(kMarker);
  // This also writes the terminator, so even the default empty text changes byte 0 from the marker
  // to zero. The initial text must be shorter than kBuf.
  std::strcpy(b.data(), initial);
  return b;
}

// The caller passes the first index that must not have been written; the check runs from there to
// the end of the buffer.
void ExpectUntouchedFrom(const std::array<char, kBuf>& b, size_t from) {
  for (size_t i = from; i < kBuf; ++i) {
    EXPECT_EQ(kMarker, b[i]) << "byte " << i << " written past the capacity";
  }
}

struct CopyCase {
  const char* src;
  int32_t capacity;
  const char* expect;
};

TEST(TextCore, CopyAtCapacityEdges) {
  const CopyCase cases[] = {
      {"abc", 3, "ab"}, {"abc", 1, ""},   {"abc", 8, "abc"},
      {"abc", 4, "abc"}, {"", 5, ""},     {"abcdef", 2, "a"},
  };
  for (const auto& c : cases) {
    auto b = Marked();
    EXPECT_EQ(b.data(), vsnmp::StrCopy(b.data(), c.src, c.capacity));
    EXPECT_STREQ(c.expect, b.data()) << c.src << " cap " << c.capacity;
    // Every byte up to the capacity is written: text, then zeros.
    for (int32_t i = static_cast<int32_t>(std::strlen(c.expect)); i < c.capacity; ++i) {
      EXPECT_EQ('\0', b[static_cast<size_t>(i)]) << c.src << " cap " << c.capacity;
    }
    ExpectUntouchedFrom(b, static_cast<size_t>(c.capacity));
  }
}

TEST(TextCore, CopyWithNoCapacityWritesNothing) {
  auto b = Marked("zz");
  vsnmp::StrCopy(b.data(), "abc", 0);
  // A copy that stored a terminator regardless of the capacity would have turned this byte into
  // zero.
  EXPECT_EQ('z', b[0]);
}

struct AppendCase {
  const char* initial;
  const char* src;
  // Size of the whole buffer, including the text already in it, not the room left after that text.
  uint32_t capacity;
  const char* expect;
};

TEST(TextCore, AppendAtCapacityEdges) {
  const AppendCase cases[] = {
      {"abc", "xy", 5, "abcx"},     // holds capacity - 2: one character fits
      {"abcd", "xy", 5, "abcd"},    // holds capacity - 1: nothing fits
      {"", "xy", 3, "xy"},          // exact fit
      {"", "xyz", 3, "xy"},
      {"ab", "", 8, "ab"},
      {"a", "bcdef", 1, "a"},       // text must be shorter; left alone
  };
  for (const auto& c : cases) {
    auto b = Marked(c.initial);
    EXPECT_EQ(b.data(), vsnmp::StrAppend(b.data(), c.src, c.capacity));
    EXPECT_STREQ(c.expect, b.data()) << c.initial << "+" << c.src;
    // The initial text can be longer than the capacity. For "a" with capacity 1, Marked itself has
    // written 2 bytes, so the check starts at max(1, 2) = 2.
    const size_t end = std::max<size_t>(c.capacity, std::strlen(c.initial) + 1);
    ExpectUntouchedFrom(b, end);
  }
}

struct FormatCase {
  int32_t capacity;
  const char* text;
  const char* expect;
};

TEST(TextCore, FormatAtCapacityEdges) {
  const FormatCase cases[] = {
      {6, "hello", "hello"},   // exactly capacity - 1 characters: all kept
      {5, "hello", "hell"},    // one more: cut
      {1, "hello", ""},
      {10, "", ""},
  };
  for (const auto& c : cases) {
    auto b = Marked();
    vsnmp::StrFormat(b.data(), c.capacity, "%s", c.text);
    EXPECT_STREQ(c.expect, b.data());
    // The last byte within the capacity must be zero even when the text is short: for the empty
    // text with capacity 10, byte 9 may not keep its marker.
    EXPECT_EQ('\0', b[static_cast<size_t>(c.capacity - 1)]);
    ExpectUntouchedFrom(b, static_cast<size_t>(c.capacity));
  }
}

TEST(TextCore, FormatConversionsTheLibraryUses) {
  char b[64];
  // The value 4294967295 is the largest 32-bit unsigned number, and the precision in %2.2X is what
  // pads 0xA to "0A".
  vsnmp::StrFormat(b, sizeof b, "%u %02u %lu %ld %2.2X %%", 7u, 5u, 4294967295ul,
                   -12l, 0xAu);
  EXPECT_STREQ("7 05 4294967295 -12 0A %", b);
}

struct HexCase {
  std::vector<uint8_t> bytes;
  // Number of bytes to encode, which may be less than the vector holds; zero and negative counts
  // must both give an empty text.
  int32_t count;
  const char* expect;
};

TEST(TextCore, HexEncode) {
  const HexCase cases[] = {
      {{0x00, 0x1F, 0xA0}, 3, "001FA0"},
      {{0xFF}, 1, "FF"},
      {{0x12, 0x34}, 0, ""},
      {{0x12, 0x34}, -3, ""},
      {{0xDE, 0xAD, 0xBE, 0xEF}, 2, "DEAD"},
  };
  for (const auto& c : cases) {
    auto b = Marked();
    vsnmp::StrHexEncode(b.data(), c.bytes.data(), c.count);
    EXPECT_STREQ(c.expect, b.data());
    // Two digits per byte plus the terminator are written, so three bytes fill indexes 0 to 6 and
    // the marker must start at 7.
    ExpectUntouchedFrom(b, std::strlen(c.expect) + 1);
  }
}

}  // namespace
