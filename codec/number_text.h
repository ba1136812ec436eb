// Decimal text of 32-bit numbers without printf. The decoder renders every
// numeric value it stores (INTEGER, Counter, Gauge, TimeTicks, IpAddress)
// as text, and formatting through vsnprintf was most of a decoding's time.
// The text is the same, byte for byte, as the printf formats it replaces.
#ifndef VANTSNMP_CODEC_NUMBER_TEXT_H
#define VANTSNMP_CODEC_NUMBER_TEXT_H

#include <cstdint>
#include <cstring>

#include "support/force_inline.h"

namespace vsnmp {

// Longest decimal text of a 32-bit value: "-2147483648".
constexpr uint32_t kNumberTextMaxChars = 11;

// "00" to "99": two digits per division halves the divisions of a value.
inline constexpr char kDecimalPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

// Decimal digits of value: 1 to 10. Comparisons, not divisions: they do
// not depend on each other and compile without branches.
VSNMP_FORCE_INLINE uint32_t DecimalLength(uint32_t value) {
  return 1u + (value >= 10u) + (value >= 100u) + (value >= 1000u) + (value >= 10000u) +
         (value >= 100000u) + (value >= 1000000u) + (value >= 10000000u) +
         (value >= 100000000u) + (value >= 1000000000u);
}

// Writes the digits of value so that they end just before end; returns
// where they start. The caller has room for DecimalLength(value) digits.
VSNMP_FORCE_INLINE char* DecimalBefore(char* end, uint32_t value) {
  char* p = end;
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, kDecimalPairs + pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDecimalPairs + value * 2, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// Writes the digits of value at out, with no bound; returns the end. The
// caller has room for kNumberTextMaxChars characters.
VSNMP_FORCE_INLINE char* DecimalAt(char* out, uint32_t value) {
  char* const end = out + DecimalLength(value);
  DecimalBefore(end, value);
  return end;
}

// Builds one zero-terminated text in a buffer of a stated capacity
// (terminator included), cutting it the way StrFormat cuts: at most
// capacity - 1 characters are kept and the rest of the text is dropped. A
// capacity below 1 means nothing is ever written, not even a terminator.
// Only the characters kept and the terminating bytes are written; the rest
// of the buffer is left as it was.
//   char b[8]; NumberText t(b, sizeof b);
//   t.Unsigned(12); t.Chars(".", 1); t.TwoDigits(5); t.EndAsFormat();
//   -> b holds "12.05", returns 5
class NumberText {
 public:
  NumberText(char* buf, int32_t capacity)
      : buf_(buf), room_(capacity > 0 ? static_cast<uint32_t>(capacity) - 1 : 0),
        writable_(capacity > 0) {}

  // n characters of s; s need not be zero-terminated. Inline so that a
  // literal's fixed length becomes a plain store.
  VSNMP_FORCE_INLINE NumberText& Chars(const char* s, uint32_t n) {
    if (n > room_ - length_) return CharsCut(s, n);
    std::memcpy(buf_ + length_, s, n);
    length_ += n;
    return *this;
  }
  // As "%u" (and "%lu" of a 32-bit value).
  VSNMP_FORCE_INLINE NumberText& Unsigned(uint32_t value) {
    // Room for any value: the digits go straight into place.
    if (room_ - length_ < kNumberTextMaxChars) return UnsignedCut(value);
    length_ = static_cast<uint32_t>(DecimalAt(buf_ + length_, value) - buf_);
    return *this;
  }
  // As "%d" (and "%ld" of a 32-bit value).
  VSNMP_FORCE_INLINE NumberText& Signed(int32_t value) {
    if (value >= 0) return Unsigned(static_cast<uint32_t>(value));
    // The magnitude in unsigned arithmetic, so INT32_MIN does not overflow.
    // A cut keeps a prefix of the whole text, so sign and digits may be cut
    // one after the other.
    return Chars("-", 1).Unsigned(0u - static_cast<uint32_t>(value));
  }
  // As "%02u": two digits, zero-padded; values of 100 and more in full.
  VSNMP_FORCE_INLINE NumberText& TwoDigits(uint32_t value) {
    if (value >= 100) return Unsigned(value);
    return Chars(kDecimalPairs + value * 2, 2);
  }

  // Writes a zero byte after the characters kept, as StrAppend leaves a
  // text. Returns the number of characters kept.
  VSNMP_FORCE_INLINE uint32_t End() {
    if (writable_) buf_[length_] = '\0';
    return length_;
  }
  // As End, and also zeroes the last byte of the capacity, as StrFormat
  // does whether or not the text reached it.
  VSNMP_FORCE_INLINE uint32_t EndAsFormat() {
    if (writable_) {
      buf_[length_] = '\0';
      buf_[room_] = '\0';
    }
    return length_;
  }

 private:
  // The slow halves, out of line: only near the end of the capacity.
  NumberText& CharsCut(const char* s, uint32_t n);
  NumberText& UnsignedCut(uint32_t value);

  char* buf_;
  uint32_t room_;  // characters the buffer can keep: capacity - 1, or 0
  uint32_t length_ = 0;
  bool writable_;
};

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_NUMBER_TEXT_H
