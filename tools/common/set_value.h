// The value of a Set as typed on the command line: a one-letter type and
// the value's text, checked in full before anything is sent.
//   i INTEGER (-2147483648..2147483647)   s OCTET STRING (text as typed)
//   x OCTET STRING from hex ("00 1A 2B", "001A2B" or "00:1a:2b")
//   d OCTET STRING from decimal bytes ("10.20.30" or "10 20 30")
//   b OCTET STRING of BITS from bit numbers ("0 3 9": bit 0 is the high
//     bit of the first byte), or the object's names of its bits
//     ("notification", "0 coldStart")
//   o OBJECT IDENTIFIER (as OidParse reads it)   a IpAddress (a.b.c.d)
//   c Counter, g Gauge, u Unsigned32 (a Gauge in SNMPv1), t TimeTicks
//     (0..4294967295)
#ifndef VANTSNMP_TOOLS_COMMON_SET_VALUE_H
#define VANTSNMP_TOOLS_COMMON_SET_VALUE_H

#include <string>

#include <vantsnmp.h>

#include "common/mib_names.h"

namespace vsnmp::tool {

// True when type is one of the letters above.
bool SetTypeKnown(const std::string& type);

// Fills vb's valueType and value fields from type and text. On failure
// returns false, leaves vb alone and says why in *why.
bool SetValueParse(const std::string& type, const std::string& text,
                   SnmpVarBind* vb, std::string* why);

// The same for a value of object, the scalar or column the name belongs
// to (nullptr when the names data does not know it): an "i" value may be
// one of its enumeration's labels ("down" for ifAdminStatus), a "b" value
// may name its bits. A word that is not one of them is refused as
// snmpset refuses it: "Value out of range (downx)".
bool SetValueParse(const std::string& type, const std::string& text, const MibObject* object,
                   SnmpVarBind* vb, std::string* why);

// Whether object's syntax takes a value of that type, as snmpset checks it
// before sending: false with "Type of attribute is OCTET STRING, not
// INTEGER" in *why when it does not. An object the names data does not
// know (nullptr), or whose syntax it cannot place, takes any type.
bool SetTypeFits(const MibObject* object, const std::string& type, std::string* why);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_SET_VALUE_H
