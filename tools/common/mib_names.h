// The few object names people type every day, for the command-line tool:
// the system group, the usual MIB-II groups and tables, the host resources
// tables an operator walks, and enterprises. Numeric identifiers work for
// everything else.
#ifndef VANTSNMP_TOOLS_COMMON_MIB_NAMES_H
#define VANTSNMP_TOOLS_COMMON_MIB_NAMES_H

#include <string>

namespace vsnmp::tool {

// The dotted identifier (without a leading dot) of a built-in name such as
// "sysDescr" or "ifTable", or nullptr for a name the table does not hold.
// Names are case-sensitive, as MIB names are.
const char* MibNameLookup(const std::string& name);

// The built-in names one per line, "name  dotted", for --help.
std::string MibNameList();

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_MIB_NAMES_H
