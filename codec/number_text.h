// Decimal text of 32-bit numbers without printf. The decoder renders every
// numeric value it stores (INTEGER, Counter, Gauge, TimeTicks, IpAddress)
// as text, and formatting through vsnprintf was most of a decoding's time.
// The text is the same, byte for byte, as the printf formats it replaces.
#ifndef VANTSNMP_CODEC_NUMBER_TEXT_H
#define VANTSNMP_CODEC_NUMBER_TEXT_H

#include <cstdint>
#include <cstring>

namespace vsnmp {

// Longest decimal text of a 32-bit value: "-2147483648".
constexpr uint32_t kNumberTextMaxChars = 11;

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
  NumberText& Chars(const char* s, uint32_t n) {
    if (n > room_ - length_) return CharsCut(s, n);
    std::memcpy(buf_ + length_, s, n);
    length_ += n;
    return *this;
  }
  // As "%u" (and "%lu" of a 32-bit value).
  NumberText& Unsigned(uint32_t value);
  // As "%d" (and "%ld" of a 32-bit value).
  NumberText& Signed(int32_t value);
  // As "%02u": two digits, zero-padded; values of 100 and more in full.
  NumberText& TwoDigits(uint32_t value);

  // Writes a zero byte after the characters kept, as StrAppend leaves a
  // text. Returns the number of characters kept.
  uint32_t End();
  // As End, and also zeroes the last byte of the capacity, as StrFormat
  // does whether or not the text reached it.
  uint32_t EndAsFormat();

 private:
  NumberText& CharsCut(const char* s, uint32_t n);

  char* buf_;
  uint32_t room_;  // characters the buffer can keep: capacity - 1, or 0
  uint32_t length_ = 0;
  bool writable_;
};

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_NUMBER_TEXT_H
