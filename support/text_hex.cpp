/*
 * Converts between hexadecimal characters and values. Because StrHexValue gives 0 for a bad
 * character, both decoders ask IsHexDigit first, and they write to the output as they go rather
 * than after checking the whole input.
 */
#include "support/text_hex.h"

namespace vsnmp {
namespace {

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') ||
         (ch >= 'A' && ch <= 'F');
}

}  // namespace

int16_t StrHexValue(char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<int16_t>(ch - '0');
  if (ch >= 'a' && ch <= 'f') return static_cast<int16_t>(ch - 'a' + 10);
  if (ch >= 'A' && ch <= 'F') return static_cast<int16_t>(ch - 'A' + 10);
  return 0;
}

int32_t StrHexDigit(int32_t value) {
  // Unsigned arithmetic: the values far from 0 to 15 wrap instead of
  // overflowing; the low byte is what anyone reads of them.
  const uint32_t v = static_cast<uint32_t>(value);
  // 55 is 'A' minus 10, so 12 gives 67, which is 'C'.
  return static_cast<int32_t>(value >= 0 && value <= 9 ? v + 0x30u : v + 55u);
}

int32_t StrHexPairToByte(const char* hex, uint8_t* byteOut) {
  *byteOut = 0;
  for (int i = 0; i < 2; ++i) {
    *byteOut = static_cast<uint8_t>(*byteOut << 4);
    // The shift above has already run, so "4G" fails here with 0x40 stored.
    if (!IsHexDigit(hex[i])) return 0;
    *byteOut = static_cast<uint8_t>(*byteOut | StrHexValue(hex[i]));
  }
  return 1;
}

uint8_t* StrHexDecode(uint8_t* out, const char* hex, int32_t hexLength) {
  int32_t left = hexLength;
  uint8_t* o = out;
  while (left >= 2) {
    // Checking one digit before reading the next means a terminator here stops the loop before
    // hex[1] is touched.
    if (!IsHexDigit(hex[0])) return nullptr;
    *o = static_cast<uint8_t>(StrHexValue(hex[0]) << 4);
    if (!IsHexDigit(hex[1])) return nullptr;
    *o = static_cast<uint8_t>(*o | StrHexValue(hex[1]));
    ++o;
    hex += 2;
    left -= 2;
  }
  // An odd length ends with left at 1 and a negative one never enters the loop, so both fail this
  // test.
  return left == 0 ? out : nullptr;
}

}  // namespace vsnmp
