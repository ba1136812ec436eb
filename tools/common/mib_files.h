// MIB modules read from text files through libsmi, so that an operator's
// vendor MIBs name their objects and say how their values print, as
// net-snmp's tools read them: -m MODULES (or MIBS) is the list of modules
// ("ALL" for every file in the directories, "+MOD" or "MOD1:MOD2" for
// those), -M DIRS (or MIBDIRS) the directories, "+DIR" in front of the
// default ones. The modules join the built-in data, which keeps the
// objects it has.
#ifndef VANTSNMP_TOOLS_COMMON_MIB_FILES_H
#define VANTSNMP_TOOLS_COMMON_MIB_FILES_H

#include <string>
#include <vector>

namespace vsnmp::tool {

// The directories searched by default, net-snmp's on Debian:
// $HOME/.snmp/mibs, /usr/share/snmp/mibs and its iana and ietf folders.
std::string MibFilesDefaultDirs();

// Whether this build reads MIB files (libsmi was found).
bool MibFilesAvailable();

// Loads the modules of the list from the directories and adds their
// objects to the names data. *warnings gets a line for each module not
// found or not read, as net-snmp's tools warn and go on. Returns the
// number of objects added.
size_t MibFilesLoad(const std::string& modules, const std::string& dirs,
                    std::vector<std::string>* warnings);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_MIB_FILES_H
