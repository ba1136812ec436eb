// A binding's value as the common command-line tools print it, and as JSON
// for scripts:
//   Timeticks: (49015) 0:08:10.15     STRING: "text"     Hex-STRING: 00 1A 2B
//   OID: .1.3.6.1.4.1.8072            IpAddress: 10.0.0.1
//   INTEGER: -3    INTEGER: up(1)    Counter32: 7    Gauge32: 9
//   Counter64: 12345678901    Opaque: Float: 4.353088    Opaque: 01 02 AB
//   No Such Instance currently exists at this OID
// A string is printed as text only when it is valid UTF-8 without control
// characters other than white space (so one with a zero byte is hex);
// quotes and backslashes are escaped, and so are line breaks, to keep one
// binding on one line.
#ifndef VANTSNMP_TOOLS_COMMON_VALUE_TEXT_H
#define VANTSNMP_TOOLS_COMMON_VALUE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <vantsnmp.h>
#include "common/mib_names.h"

namespace vsnmp::tool {

// How names inside values are shown: OBJECT IDENTIFIER values in the
// names' style, enumerated INTEGERs as "up(1)" unless numericEnums.
struct ValueStyle {
  NameStyle names = NameStyle::kNumeric;
  bool numericEnums = true;
};

// A value as its bytes and its number, for bindings that are not the
// library's records (the poller's), whose strings have no 1024-byte field
// to be cut to: every byte of data is printed. OBJECT IDENTIFIER values
// are the caller's to print, since each record holds them its own way.
struct ValueView {
  uint8_t type = SNMP_TYPE_NULL;  // the tag as sent, 0x46 and 0x80-0x82 too
  // OCTET STRING, Opaque, IpAddress, BITS and unknown types: the contents.
  const char* data = nullptr;
  size_t size = 0;
  // INTEGER sign-extended; Counter32, Gauge32, TimeTicks, Counter64.
  uint64_t number = 0;
};

// The type word as printed before the value ("STRING", "Hex-STRING",
// "Timeticks", ...); for an exception value its name ("noSuchObject",
// "noSuchInstance", "endOfMibView").
std::string ValueTypeWord(const SnmpVarBind& vb);
std::string ValueTypeWord(const ValueView& value);

// "TYPE: value", the text after "name = ".
// An exception value reads as net-snmp's tools print it, a sentence in
// place of the type and value: "No Such Object available on this agent
// at this OID".
std::string ValueText(const SnmpVarBind& vb, const ValueStyle& style = ValueStyle());
std::string ValueText(const ValueView& value);

// The value alone as a JSON value: a number for the integer types, a
// string otherwise (null for NULL and for the exception values, whose
// type word says which).
std::string ValueJson(const SnmpVarBind& vb);
std::string ValueJson(const ValueView& value);

// text as a JSON string literal, quotes included; bytes outside printable
// ASCII are escaped as \u00XX.
std::string JsonString(const std::string& text);

// text with its control bytes escaped as a string value's are (\n, \r,
// \t, \v, \f, other ones and DEL as \xNN), for echoing what a user typed
// or an agent sent in a message of one line.
std::string ControlEscaped(const std::string& text);

// ControlEscaped, and every byte above 0x7F as \xNN too: only printable
// ASCII is left as it is, for echoing a word from a file that may hold
// anything, in any encoding.
std::string AsciiEscaped(const std::string& text);

// "00 1A 2B": bytes in upper-case hex, separated by single spaces.
std::string HexBytes(const char* data, size_t size);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_VALUE_TEXT_H
