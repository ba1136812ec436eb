// The instance part of a name as net-snmp's tools print it and take it:
// after a column, its index by the entry's index objects. Each part is a
// number, a string in double quotes (its length, then its bytes), a string
// in single quotes (its bytes alone, as an IMPLIED index holds it), an
// enumeration's label of an integer index ("ipv4"), or, for an InetAddress
// index after its InetAddressType, the address as printed ("127.0.0.1").
// Inside quotes a backslash takes the next character as it stands.
#ifndef VANTSNMP_TOOLS_COMMON_INDEX_PARSE_H
#define VANTSNMP_TOOLS_COMMON_INDEX_PARSE_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/mib_names.h"

namespace vsnmp::tool {

// Appends to *arcs the arcs of text, the part of a name after object's
// own (".1", ".\"hello\"", ".ipv4.\"127.0.0.1\".161"; "" adds nothing).
// Quoted strings are read after any object, labels only where its entry's
// index says which object's labels they are. On failure returns false, says
// why in *why, and *arcs may hold part of the arcs.
//   nsExtendOutput1Line + ."hello"  ->  5.104.101.108.108.111
//   vacmAccessContextMatch + ."A".'B'.3.1  ->  1.65.66.3.1
bool IndexParse(const MibObject& object, const std::string& text, std::vector<uint32_t>* arcs,
                std::string* why);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_INDEX_PARSE_H
