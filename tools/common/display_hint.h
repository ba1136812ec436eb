// Values by the DISPLAY-HINT of their textual convention, as net-snmp's
// tools print them with the MIB files loaded.
//   octet strings: "255a" text, "1x:" fe:fd:a8:ea:aa:28 (hex digits of a
//   byte not padded: a6:c6:7:7b), "2d-1d-1d,1d:1d:1d.1d,1a1d:1d"
//   2027-1-4,1:59:32.0,+0:0, "1d.1d.1d.1d", "*1x:" a count then bytes
//   integers: "d" 1234, "d-2" 12.34 (.05 for 5), "x" 4d2, "o" 2322,
//   "b" 10011010010
// The grammar is the SMIv2 one: an octet-string hint is parts of an
// optional "*" (the repeat count taken from the next byte), a width in
// bytes, a format (a, t, d, o, x), an optional separator and, after "*",
// an optional terminator; the last part is used again for the bytes that
// remain.
#ifndef VANTSNMP_TOOLS_COMMON_DISPLAY_HINT_H
#define VANTSNMP_TOOLS_COMMON_DISPLAY_HINT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vsnmp::tool {

// data[0..size) by an octet-string hint into *out. False (and *out
// untouched) for a hint that does not read as one: an unknown format or
// no part at all; the caller prints the string as it would
// without a hint.
bool HintOctets(const std::string& hint, const unsigned char* data, size_t size, std::string* out);

// value by an integer hint ("d", "d-N", "x", "o", "b") into *out. False
// for any other hint.
bool HintInteger(const std::string& hint, int64_t value, std::string* out);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_DISPLAY_HINT_H
