// Hexadecimal digits and the decoding of hexadecimal text into bytes, the
// reverse of StrHexEncode. Digits are 0 to 9, a to f and A to F on input;
// output is upper case only.
#ifndef VANTSNMP_SUPPORT_TEXT_HEX_H
#define VANTSNMP_SUPPORT_TEXT_HEX_H

#include <cstdint>

namespace vsnmp {

// 0 to 15 for a hexadecimal digit of either case, 0 for any other character
// (so a bad character cannot be told from '0' here; the decoders below check
// digits themselves).
int16_t StrHexValue(char ch);

// '0' + value for 0 to 9, and value + 55 for every other value, so that 10
// to 15 give 'A' to 'F' (16 gives 'G', -1 gives '6').
int32_t StrHexDigit(int32_t value);

// Two digits of hex to one byte, first digit high: 1, or 0 at the first
// character that is not a digit. *byteOut is the value built so far: 0
// after a bad first digit, the first digit times 16 after a bad second.
int32_t StrHexPairToByte(const char* hex, uint8_t* byteOut);

// Decodes hexLength characters of hex, two per byte, into out, which must
// hold hexLength / 2 bytes; writes no terminator. Returns out, or null at
// the first character that is not a digit (terminator included), for an odd
// hexLength (the last character is not read) and for a negative one. Bytes
// completed before a failure stay written; a bad second digit leaves its
// byte holding the first digit times 16.
uint8_t* StrHexDecode(uint8_t* out, const char* hex, int32_t hexLength);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_HEX_H
