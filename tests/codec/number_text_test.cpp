// The printf-free decimal writer and the TimeTicks text must match what the
// formatted print gives with the formats they replace, byte for byte, in
// every buffer capacity: the characters kept, the terminator, the zeroed
// last byte, and the bytes left untouched.
#include "codec/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/ticks_text.h"
#include "support/text_core.h"

namespace {

constexpr size_t kBufferSize = 80;  // above every capacity tried, so untouched bytes show
constexpr char kFill = '#';

// Draws all 80 bytes, so a failure message also shows what lies past the capacity; a zero byte
// appears as the character 0.
std::string Show(const char* buf) {
  std::string s;
  for (size_t i = 0; i < kBufferSize; ++i) s += buf[i] == '\0' ? '0' : buf[i];
  return s;
}

// Edge values of 32-bit decimal text: every length change, the sign limits.
std::vector<uint32_t> EdgeValues() {
  std::vector<uint32_t> v = {0, 1, 9, 10, 11, 99, 100, 101, 255, 256,
                             0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  // A 64-bit p lets the loop end: after 1000000000 comes 10000000000, above the limit, where 32
  // bits would wrap to a value still inside it.
  for (uint64_t p = 10; p <= 0xFFFFFFFFu; p *= 10) {
    v.push_back(static_cast<uint32_t>(p - 1));
    v.push_back(static_cast<uint32_t>(p));
    v.push_back(static_cast<uint32_t>(p + 1));
    // Their negatives, as the signed reading of the same bits.
    v.push_back(0u - static_cast<uint32_t>(p - 1));
    // For p = 10 this is 4294967286, which the signed kind must print as -10.
    v.push_back(0u - static_cast<uint32_t>(p));
    v.push_back(0u - static_cast<uint32_t>(p + 1));
  }
  return v;
}

// The seed is fixed, so a failing value turns up again on the next run.
std::vector<uint32_t> RandomValues(size_t count) {
  std::mt19937 rng(20261222);
  std::vector<uint32_t> v(count);
  for (uint32_t& x : v) {
    // Mix full-width values with short ones, so every length is well covered.
    const uint32_t bits = rng() % 33;
    // Full width has its own branch because shifting a 32-bit value by 32 is undefined. Otherwise
    // 7 bits, say, give 0 to 127, and 0 bits give 0.
    x = bits == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << bits) - 1);
    if (rng() % 4 == 0) x = 0u - x;
  }
  return v;
}

// Each kind pairs a format in Reference with a NumberText call in Ours, so a new one needs a case
// in both switches.
enum class Kind { kUnsigned, kSigned, kTwoDigits };

void Reference(char* buf, int32_t capacity, Kind kind, uint32_t value) {
  switch (kind) {
    case Kind::kUnsigned:
      vsnmp::StrFormat(buf, capacity, "%lu", static_cast<unsigned long>(value));
      break;
    case Kind::kSigned:
      // The cast to int32_t comes first so that the sign survives where long is 64 bits:
      // 0xFFFFFFFF must print as -1, not 4294967295.
      vsnmp::StrFormat(buf, capacity, "%ld", static_cast<long>(static_cast<int32_t>(value)));
      break;
    case Kind::kTwoDigits:
      // The 2 is a least width, not a limit: 7 gives 07, but 123 keeps all three digits, and
      // TwoDigits has to do the same.
      vsnmp::StrFormat(buf, capacity, "%02u", static_cast<unsigned>(value));
      break;
  }
}

uint32_t Ours(char* buf, int32_t capacity, Kind kind, uint32_t value) {
  vsnmp::NumberText text(buf, capacity);
  switch (kind) {
    case Kind::kUnsigned: text.Unsigned(value); break;
    case Kind::kSigned: text.Signed(static_cast<int32_t>(value)); break;
    case Kind::kTwoDigits: text.TwoDigits(value); break;
  }
  return text.EndAsFormat();
}

// Both buffers start with the same fill and are compared whole, so a write past the capacity fails
// just as a wrong digit does. A failed ASSERT leaves only this helper; the caller's loop goes on
// to its next value.
void ExpectSameAsFormat(Kind kind, uint32_t value, int32_t capacity) {
  char expect[kBufferSize];
  char got[kBufferSize];
  std::memset(expect, kFill, sizeof expect);
  std::memset(got, kFill, sizeof got);
  Reference(expect, capacity, kind, value);
  const uint32_t length = Ours(got, capacity, kind, value);
  ASSERT_EQ(0, std::memcmp(expect, got, kBufferSize))
      << "kind " << static_cast<int>(kind) << " value " << value << " capacity " << capacity
      << "\n expect " << Show(expect) << "\n got    " << Show(got);
  // Without room for a terminator, strlen would find no zero byte in the fill and run off the
  // buffer.
  if (capacity > 0) {
    ASSERT_EQ(std::strlen(expect), length);
  }
}

TEST(NumberText, MatchesFormattedPrintAtEveryCapacity) {
  const Kind kinds[] = {Kind::kUnsigned, Kind::kSigned, Kind::kTwoDigits};
  for (Kind kind : kinds) {
    for (uint32_t value : EdgeValues()) {
      // The longest text, -2147483648, needs 12 bytes with its terminator. At 14 there is a gap
      // between the terminator and the zeroed last byte, so both are seen.
      for (int32_t capacity = -1; capacity <= 14; ++capacity) {
        ExpectSameAsFormat(kind, value, capacity);
      }
    }
    // Two-digit padding below 100, where it matters.
    for (uint32_t value = 0; value < 1000; ++value) {
      for (int32_t capacity : {1, 2, 3, 4, 8}) ExpectSameAsFormat(kind, value, capacity);
    }
  }
}

TEST(NumberText, MatchesFormattedPrintForRandomValues) {
  std::mt19937 rng(7);
  for (uint32_t value : RandomValues(50000)) {
    // From 0, no room at all, to 12, just enough for -2147483648 and its terminator.
    const int32_t cut = static_cast<int32_t>(rng() % 13);
    for (Kind kind : {Kind::kUnsigned, Kind::kSigned, Kind::kTwoDigits}) {
      ExpectSameAsFormat(kind, value, 16);
      ExpectSameAsFormat(kind, value, cut);
    }
  }
}

// Pieces in a row are cut as one formatted text would be, and End leaves
// the last byte of the capacity alone where EndAsFormat zeroes it.
TEST(NumberText, PiecesCutAsOneText) {
  for (int32_t capacity = 0; capacity <= 24; ++capacity) {
    char expect[kBufferSize];
    char got[kBufferSize];
    std::memset(expect, kFill, sizeof expect);
    std::memset(got, kFill, sizeof got);
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit long.
    // The whole text has 26 characters, so every capacity in this loop cuts it; at 24 there is
    // room for 23, up to and including the dot.
    vsnmp::StrFormat(expect, capacity, "%ld:%u.%02u!", -2147483647L - 1, 4294967295u, 7u);
    vsnmp::NumberText text(got, capacity);
    text.Signed(INT32_MIN).Chars(":", 1).Unsigned(UINT32_MAX).Chars(".", 1).TwoDigits(7).Chars("!", 1);
    const uint32_t length = text.EndAsFormat();
    EXPECT_EQ(capacity > 0 ? std::strlen(expect) : 0u, length) << capacity;
    EXPECT_EQ(0, std::memcmp(expect, got, kBufferSize))
        << capacity << "\n expect " << Show(expect) << "\n got    " << Show(got);

    std::memset(got, kFill, sizeof got);
    vsnmp::NumberText appended(got, capacity);
    const uint32_t kept = appended.Unsigned(12345).End();
    // One byte is kept for the terminator. Capacity 0 is handled apart, since 0 - 1 would wrap to
    // 4294967295.
    const uint32_t room = capacity > 0 ? static_cast<uint32_t>(capacity) - 1 : 0;
    EXPECT_EQ(room < 5 ? room : 5u, kept);
    for (size_t i = 0; i < kBufferSize; ++i) {
      // At capacity 10, bytes 0 to 4 hold the digits, byte 5 the terminator, and bytes 6 to 9 must
      // still be fill.
      const char want = i < kept ? "12345"[i] : (capacity > 0 && i == kept ? '\0' : kFill);
      ASSERT_EQ(want, got[i]) << "capacity " << capacity << " byte " << i;
    }
  }
}

// Ticks are hundredths of a second, and only a count of exactly 1 drops the s. 9006101 gives "1
// day, 1 hour, 1 minute, 1.01 seconds"; the seconds keep their s whatever the number.
void TicksReference(char* buf, int32_t capacity, uint32_t t) {
  const unsigned days = t / 8640000u;
  const unsigned hours = (t / 360000u) % 24u;
  const unsigned minutes = (t / 6000u) % 60u;
  auto plural = [](unsigned n) { return n == 1 ? "" : "s"; };
  vsnmp::StrFormat(buf, capacity, "%u day%s, %u hour%s, %u minute%s, %u.%02u seconds", days,
                   plural(days), hours, plural(hours), minutes, plural(minutes),
                   (t / 100u) % 60u, t % 100u);
}

void ExpectTicksSameAsFormat(uint32_t ticks, int32_t capacity) {
  char expect[kBufferSize];
  char got[kBufferSize];
  std::memset(expect, kFill, sizeof expect);
  std::memset(got, kFill, sizeof got);
  TicksReference(expect, capacity, ticks);
  // The buffer itself must come back as the result, even at a capacity of 0 or less.
  ASSERT_EQ(got, vsnmp::Ticks2Text(got, capacity, ticks));
  ASSERT_EQ(0, std::memcmp(expect, got, kBufferSize))
      << "ticks " << ticks << " capacity " << capacity << "\n expect " << Show(expect)
      << "\n got    " << Show(got);
}

TEST(TicksTextAgainstFormat, EdgeTicksAtEveryCapacity) {
  std::vector<uint32_t> ticks = {0, 1, 9, 10, 99, 100, 101, 999, 1000, 5999, 6000, 6001,
                                 59999, 60000, 359999, 360000, 360001, 9006101,
                                 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u};
  // Each unit at 0, 1, 2 and its last value, and the day boundaries.
  for (uint32_t d : {0u, 1u, 2u, 9u, 10u, 99u, 100u, 496u}) {
    for (uint32_t h : {0u, 1u, 2u, 23u}) {
      for (uint32_t m : {0u, 1u, 2u, 59u}) {
        for (uint32_t s : {0u, 1u, 2u, 59u}) {
          for (uint32_t c : {0u, 1u, 9u, 10u, 99u}) {
            ticks.push_back(d * 8640000u + h * 360000u + m * 6000u + s * 100u + c);
          }
        }
      }
    }
    // The last tick before the day changes: for d = 1, 8639999 reads 0 days, 23 hours, 59 minutes,
    // 59.99 seconds.
    if (d > 0) ticks.push_back(d * 8640000u - 1);
  }
  for (uint32_t t : ticks) {
    // The longest texts, such as 496 days, 23 hours, 59 minutes, 59.99 seconds, have 45
    // characters, so the sweep passes through every cut and on to capacities with room to spare.
    for (int32_t capacity = -1; capacity <= 64; ++capacity) ExpectTicksSameAsFormat(t, capacity);
  }
}

TEST(TicksTextAgainstFormat, RandomTicks) {
  std::mt19937 rng(11);
  for (uint32_t t : RandomValues(20000)) {
    ExpectTicksSameAsFormat(t, 64);
    ExpectTicksSameAsFormat(t, static_cast<int32_t>(rng() % 65));
  }
}

}  // namespace
