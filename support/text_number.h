// Number parsing: decimal with an optional leading sign, or hexadecimal
// after a leading "0x" or "0X".
#ifndef VANTSNMP_SUPPORT_TEXT_NUMBER_H
#define VANTSNMP_SUPPORT_TEXT_NUMBER_H

#include <cstdint>

namespace vsnmp {

// A first character '+' or '-' signs the decimal conversion of what follows
// ("--5" is 5); a text beginning with "0x" is hexadecimal: the digits after
// the prefix up to the first other character, as an unsigned 32-bit value
// returned in the signed result ("0xFFFFFFFF" is -1; further digits push the
// high ones out), 0 when no digit follows. Anything else is decimal: white
// space passed over, one optional sign, digits up to the first other
// character, 0 when there are none, clamped to the 32-bit range. The sign
// and the prefix count only as the very first characters, so " 0x10" is 0
// and "-0x10" is 0.
int32_t StrParseInt(const char* text);

// The same rules; the result is 32 bits wide on every platform.
int32_t StrParseLong(const char* text);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_NUMBER_H
