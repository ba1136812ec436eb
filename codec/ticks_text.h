// Text of a TimeTicks value (hundredths of a second), as the decoder stores
// it in valueText.
#ifndef VANTSNMP_CODEC_TICKS_TEXT_H
#define VANTSNMP_CODEC_TICKS_TEXT_H

#include <cstdint>
#include <cstring>

#include "codec/number_text.h"
#include "support/force_inline.h"

namespace vsnmp {

// Longest text of a 32-bit value: "497 days, 23 hours, 59 minutes, 59.99
// seconds" and the like.
constexpr uint32_t kTicksTextMaxChars = 45;

// "D day(s), H hour(s), M minute(s), S.HH seconds", each unit singular when
// its number is exactly 1 ("seconds" always plural), cut at capacity
// (terminator included) as a formatted print is: at most capacity - 1
// characters, a zero byte after them and at buf[capacity - 1]; a capacity
// below 1 writes nothing. Returns buf.
//   9006101 -> "1 day, 1 hour, 1 minute, 1.01 seconds"
//   0       -> "0 days, 0 hours, 0 minutes, 0.00 seconds"
char* Ticks2Text(char* buf, int32_t capacity, uint32_t ticks);

// The same text at out, uncut and without a terminator; out has room for
// kTicksTextMaxChars characters. Returns the number written. Only the text's
// own bytes are written: a unit's "s" that the number drops is stored and
// then overwritten by the comma after it.
VSNMP_FORCE_INLINE uint32_t TicksTextAt(char* out, uint32_t ticks) {
  char* p = out;
  const uint32_t days = ticks / 8640000u;
  const uint32_t hours = (ticks / 360000u) % 24u;
  const uint32_t minutes = (ticks / 6000u) % 60u;
  const uint32_t seconds = (ticks / 100u) % 60u;
  const uint32_t hundredths = ticks % 100u;
  p = DecimalAt(p, days);
  std::memcpy(p, " days", 5);
  p += 4 + (days != 1);
  std::memcpy(p, ", ", 2);
  p = DecimalAt(p + 2, hours);
  std::memcpy(p, " hours", 6);
  p += 5 + (hours != 1);
  std::memcpy(p, ", ", 2);
  p = DecimalAt(p + 2, minutes);
  std::memcpy(p, " minutes", 8);
  p += 7 + (minutes != 1);
  std::memcpy(p, ", ", 2);
  p = DecimalAt(p + 2, seconds);
  *p++ = '.';
  std::memcpy(p, kDecimalPairs + hundredths * 2, 2);
  std::memcpy(p + 2, " seconds", 8);
  return static_cast<uint32_t>(p + 10 - out);
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_TICKS_TEXT_H
