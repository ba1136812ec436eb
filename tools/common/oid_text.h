// Object identifiers as people type and read them: dotted decimal, with or
// without the leading dot, "iso." in place of "1.", or a known name, bare
// or as MODULE::name, with an optional dotted suffix ("sysDescr.0",
// "IF-MIB::ifDescr.3"; a name in any case when only one object has it). The record's form (SnmpOid) holds
// the first two arcs combined as 40 * X + Y and 16 bits per element, so
// every arc typed must be at most 65535.
#ifndef VANTSNMP_TOOLS_COMMON_OID_TEXT_H
#define VANTSNMP_TOOLS_COMMON_OID_TEXT_H

#include <string>

#include <vantsnmp.h>

namespace vsnmp::tool {

// Parses text into *out. On failure returns false, leaves *out alone and
// says why in *why (e.g. "arc 70000 is above 65535").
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
