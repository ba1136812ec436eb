#include "support/text_number.h"

#include <limits>

#include "support/multibyte.h"

namespace vsnmp {
namespace {

bool IsSpace(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Decimal as the C library's atoi reads it, with an overflow clamped to the
// nearest end of the range rather than left undefined.
int32_t Decimal(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value < kLimit ? value : kLimit - 1);
}

// Hexadecimal digits up to the first other character, kept to 32 bits.
uint32_t Hexadecimal(const char* text) {
  uint32_t value = 0;
  for (;; ++text) {
    uint32_t digit;
    if (*text >= '0' && *text <= '9') {
      digit = static_cast<uint32_t>(*text - '0');
    } else if (*text >= 'a' && *text <= 'f') {
      digit = static_cast<uint32_t>(*text - 'a' + 10);
    } else if (*text >= 'A' && *text <= 'F') {
      digit = static_cast<uint32_t>(*text - 'A' + 10);
    } else {
      return value;
    }
    value = (value << 4) | digit;
  }
}

// Negation in the unsigned domain: the one value without a positive
// counterpart, -2147483648, stays as it is instead of overflowing.
int32_t Negate(int32_t value) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

}  // namespace

int32_t StrParseInt(const char* text) {
  if (text[0] == '+') return Decimal(text + 1);
  if (text[0] == '-') return Negate(Decimal(text + 1));
  if (StrMbCompareNoCase(text, "0x", 2) == 0) {
    return static_cast<int32_t>(Hexadecimal(text + 2));
  }
  return Decimal(text);
}

int32_t StrParseLong(const char* text) { return StrParseInt(text); }

}  // namespace vsnmp
