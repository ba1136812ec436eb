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

// How values are shown. The defaults print a value by its type alone, as
// net-snmp's tools do with no MIB files; with mibs, the object the
// binding's name belongs to says more, as they do with the MIB files
// loaded: its convention's display hint ("STRING: fe:fd:a8:ea:aa:28",
// a DisplayString bare), its units ("INTEGER: 15812 KBytes"), its named
// bits ("BITS: 80 notification(0) "), its enumerations ("up(1)"), and an
// empty string with a hint as "STRING: ". The rest are the -O flags.
struct ValueStyle {
  NameStyle names = NameStyle::kNumeric;  // OBJECT IDENTIFIER values
  bool numericEnums = true;               // -Oe: 1, not up(1)
  bool mibs = false;
  bool quick = false;         // -Oq, -OQ: no type word; "up", "0:0:08:10.15"
  bool numericTicks = false;  // -Ot: Timeticks as the number alone
  bool hexStrings = false;    // -Ox: strings without a hint in hex
  bool asciiStrings = false;  // -Oa: strings without a hint as text
  bool units = true;          // -OU clears: no units
  // A string in hex laid out as net-snmp's tools lay it out, each byte
  // followed by a space, 16 to a line; else one line, the bytes apart.
  bool hexLines = false;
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
  // An OBJECT IDENTIFIER value as the caller prints it (each record holds
  // them its own way); nullptr prints it as "(empty)".
  const char* oidText = nullptr;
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
// As the object (the binding's scalar or column, nullptr when unknown)
// and the style say; the object counts only with style.mibs.
std::string ValueText(const ValueView& value, const MibObject* object, const ValueStyle& style);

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
