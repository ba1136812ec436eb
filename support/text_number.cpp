#include "support/text_number.h"

#include <limits>

#include "support/multibyte.h"

namespace vsnmp {
namespace {

bool IsSpace(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Decimal as the C library's atoi reads it. The magnitude saturates well
// beyond the 32-bit range and the caller clamps once at the end, after any
// negation, so "-2147483648" is exact and an overflow gives the nearest end
// of the range rather than undefined behaviour.
int64_t Decimal(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  constexpr int64_t kSaturated = int64_t{1} << 40;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > kSaturated) value = kSaturated;
  }
  return negative ? -value : value;
}

int32_t Clamp(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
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

}  // namespace

int32_t StrParseInt(const char* text) {
  if (text[0] == '+') return Clamp(Decimal(text + 1));
  if (text[0] == '-') return Clamp(-Decimal(text + 1));
  if (StrMbCompareNoCase(text, "0x", 2) == 0) {
    return static_cast<int32_t>(Hexadecimal(text + 2));
  }
  return Clamp(Decimal(text));
}

int32_t StrParseLong(const char* text) { return StrParseInt(text); }

}  // namespace vsnmp
