#include "common/mib_names.h"

#include <cstdio>

namespace vsnmp::tool {

namespace {

struct MibName {
  const char* name;
  const char* dotted;
};

constexpr MibName kNames[] = {
    {"system", "1.3.6.1.2.1.1"},
    {"sysDescr", "1.3.6.1.2.1.1.1"},
    {"sysObjectID", "1.3.6.1.2.1.1.2"},
    {"sysUpTime", "1.3.6.1.2.1.1.3"},
    {"sysContact", "1.3.6.1.2.1.1.4"},
    {"sysName", "1.3.6.1.2.1.1.5"},
    {"sysLocation", "1.3.6.1.2.1.1.6"},
    {"sysServices", "1.3.6.1.2.1.1.7"},
    {"sysORLastChange", "1.3.6.1.2.1.1.8"},
    {"sysORTable", "1.3.6.1.2.1.1.9"},
    {"interfaces", "1.3.6.1.2.1.2"},
    {"ifNumber", "1.3.6.1.2.1.2.1"},
    {"ifTable", "1.3.6.1.2.1.2.2"},
    {"ifIndex", "1.3.6.1.2.1.2.2.1.1"},
    {"ifDescr", "1.3.6.1.2.1.2.2.1.2"},
    {"ifType", "1.3.6.1.2.1.2.2.1.3"},
    {"ifMtu", "1.3.6.1.2.1.2.2.1.4"},
    {"ifSpeed", "1.3.6.1.2.1.2.2.1.5"},
    {"ifPhysAddress", "1.3.6.1.2.1.2.2.1.6"},
    {"ifAdminStatus", "1.3.6.1.2.1.2.2.1.7"},
    {"ifOperStatus", "1.3.6.1.2.1.2.2.1.8"},
    {"ifInOctets", "1.3.6.1.2.1.2.2.1.10"},
    {"ifInErrors", "1.3.6.1.2.1.2.2.1.14"},
    {"ifOutOctets", "1.3.6.1.2.1.2.2.1.16"},
    {"ifOutErrors", "1.3.6.1.2.1.2.2.1.20"},
    {"ifXTable", "1.3.6.1.2.1.31.1.1"},
    {"ifName", "1.3.6.1.2.1.31.1.1.1.1"},
    {"ifAlias", "1.3.6.1.2.1.31.1.1.1.18"},
    {"ip", "1.3.6.1.2.1.4"},
    {"icmp", "1.3.6.1.2.1.5"},
    {"tcp", "1.3.6.1.2.1.6"},
    {"udp", "1.3.6.1.2.1.7"},
    {"snmp", "1.3.6.1.2.1.11"},
    {"host", "1.3.6.1.2.1.25"},
    {"hrStorageTable", "1.3.6.1.2.1.25.2.3"},
    {"hrSWRunTable", "1.3.6.1.2.1.25.4.2"},
    {"enterprises", "1.3.6.1.4.1"},
};

}  // namespace

const char* MibNameLookup(const std::string& name) {
  for (const MibName& n : kNames) {
    if (name == n.name) return n.dotted;
  }
  return nullptr;
}

std::string MibNameList() {
  std::string out;
  for (const MibName& n : kNames) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-16s %s\n", n.name, n.dotted);
    out += line;
  }
  return out;
}

}  // namespace vsnmp::tool
