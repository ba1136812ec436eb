#include "codec/number_text.h"

#include <cstring>

namespace vsnmp {

namespace {

// "00" to "99": two digits per division halves the divisions of a value.
constexpr char kPairs[] =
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

// Writes the digits of value so that they end just before end; returns
// where they start. The caller's work text has room for ten digits.
char* DigitsBefore(char* end, uint32_t value) {
  char* p = end;
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  if (value >= 10) {
    p -= 2;
    p[0] = kPairs[value * 2];
    p[1] = kPairs[value * 2 + 1];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// Decimal digits of value: 1 to 10. Comparisons, not divisions: they do
// not depend on each other and compile without branches.
uint32_t DecimalLength(uint32_t value) {
  return 1u + (value >= 10u) + (value >= 100u) + (value >= 1000u) + (value >= 10000u) +
         (value >= 100000u) + (value >= 1000000u) + (value >= 10000000u) +
         (value >= 100000000u) + (value >= 1000000000u);
}

}  // namespace

// Only reached when n is more than the room left: keep what fits.
NumberText& NumberText::CharsCut(const char* s, uint32_t n) {
  const uint32_t take = room_ - length_ < n ? room_ - length_ : n;
  if (take > 0) std::memcpy(buf_ + length_, s, take);
  length_ += take;
  return *this;
}

NumberText& NumberText::Unsigned(uint32_t value) {
  if (room_ - length_ >= kNumberTextMaxChars) {
    // Room for any value: the digits go straight into place.
    const uint32_t n = DecimalLength(value);
    DigitsBefore(buf_ + length_ + n, value);
    length_ += n;
    return *this;
  }
  char work[kNumberTextMaxChars];
  char* const end = work + sizeof work;
  const char* start = DigitsBefore(end, value);
  return Chars(start, static_cast<uint32_t>(end - start));
}

NumberText& NumberText::Signed(int32_t value) {
  if (value >= 0) return Unsigned(static_cast<uint32_t>(value));
  // The magnitude in unsigned arithmetic, so INT32_MIN does not overflow. A
  // cut keeps a prefix of the whole text, so sign and digits may be cut
  // one after the other.
  return Chars("-", 1).Unsigned(0u - static_cast<uint32_t>(value));
}

NumberText& NumberText::TwoDigits(uint32_t value) {
  if (value >= 100) return Unsigned(value);
  return Chars(kPairs + value * 2, 2);
}

uint32_t NumberText::End() {
  if (writable_) buf_[length_] = '\0';
  return length_;
}

uint32_t NumberText::EndAsFormat() {
  if (writable_) {
    buf_[length_] = '\0';
    buf_[room_] = '\0';
  }
  return length_;
}

}  // namespace vsnmp
