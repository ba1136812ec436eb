// Object identifiers as people type and read them: dotted decimal, with or
// without the leading dot, "iso." in place of "1.", or a known name, bare
// or as MODULE::name, with an optional dotted suffix ("sysDescr.0",
// "IF-MIB::ifDescr.3"; a name in any case when only one object has it),
// its index as the names print it ("nsExtendOutput1Line.\"hello\"",
// common/index_parse.h).
// One parser reads them all into 32-bit arcs (Oid); the library's record
// form (SnmpOid) holds the first two arcs combined as 40 * X + Y and 16 bits
// per element, so it takes what fits that alone.
#ifndef VANTSNMP_TOOLS_COMMON_OID_TEXT_H
#define VANTSNMP_TOOLS_COMMON_OID_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include <vantsnmp.h>

namespace vsnmp::tool {

// An identifier as its arcs: 1.3.6.1.2.1.1.1.0 is nine. Arcs are 32 bits;
// std::vector's order is the identifiers' order.
using Oid = std::vector<uint32_t>;

// The most arcs an identifier typed or received may have (the poller's).
constexpr size_t kOidMaxArcs = 128;

// Parses text into *out: 2 to 128 arcs, each up to 4294967295, the first
// 0 to 2 and the second below 40 under 0 and 1. On failure returns false,
// leaves *out alone and says why in *why.
bool OidParse(const std::string& text, Oid* out, std::string* why);

// ".1.3.6.1.2.1.1.1.0"; an empty identifier gives "".
std::string OidFormat(const Oid& oid);

// True when prefix's arcs begin oid's (equal identifiers included).
bool OidHasPrefix(const Oid& oid, const Oid& prefix);

// The record's form of oid; false when it holds an arc the record cannot
// (above 65535, or 40 * X + Y above it) or more than 65 arcs.
bool OidToRecord(const Oid& oid, SnmpOid* out);
// The longest beginning of oid that the record holds (at least the first
// two arcs when they fit); false when not even those fit.
bool OidToRecordPrefix(const Oid& oid, SnmpOid* out);
Oid OidFromRecord(const SnmpOid& oid);

// Parses text into the record's form *out: OidParse, then OidToRecord. On
// failure returns false, leaves *out alone and says why in *why (e.g.
// "arc 70000 is above 65535").
//   "1.3.6.1.2.1.1.1.0", ".1.3.6.1", "iso.3.6.1", "sysDescr.0",
//   "SNMPv2-MIB::sysName.0", "2.999"
bool OidParse(const std::string& text, SnmpOid* out, std::string* why);

// ".1.3.6.1.2.1.1.1.0": the numeric form the common tools print with -On.
// An empty identifier gives "".
std::string OidFormat(const SnmpOid& oid);

// True when prefix's elements begin oid's (equal identifiers included).
bool OidHasPrefix(const SnmpOid& oid, const SnmpOid& prefix);

// Element-by-element order: negative, 0 or positive.
int OidOrder(const SnmpOid& a, const SnmpOid& b);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_OID_TEXT_H
