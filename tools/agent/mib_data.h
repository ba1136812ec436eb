// The variables a test agent serves: a table sorted by name, the built-in
// system group, and the text files of --mib. The agent and the agent farm
// both answer from one.
#ifndef VANTSNMP_TOOLS_AGENT_MIB_DATA_H
#define VANTSNMP_TOOLS_AGENT_MIB_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vantsnmp.h>

namespace vsnmp::agent {

// The SNMPv2 Counter64 tag. The library's records know SNMPv1 types only,
// so the agent answers a Counter64 through its own encoding, and never to
// an SNMPv1 request.
constexpr uint8_t kTypeCounter64 = 0x46;

// One variable of the agent's table.
struct Variable {
  SnmpOid name{};
  uint8_t type = SNMP_TYPE_NULL;  // SNMP_TYPE_* value tag
  uint32_t intValue = 0;          // INTEGER, Counter, Gauge, TimeTicks
  uint64_t counter64 = 0;         // Counter64
  std::string bytes;              // OCTET STRING
  SnmpOid oidValue{};             // OBJECT IDENTIFIER
  uint8_t ip[4] = {0, 0, 0, 0};   // IpAddress
  bool writable = false;          // false: SetRequest gets readOnly
  // Arcs above 65535, which an SnmpOid cannot hold: when not empty, the
  // name (or the OBJECT IDENTIFIER value) as BER sub-identifiers, the
  // first two arcs combined, and name (or oidValue) is not used. Answers
  // that carry them are encoded by the agent itself.
  std::vector<uint32_t> wideName;
  std::vector<uint32_t> wideValue;
};

// A name as BER sub-identifiers, the first two arcs combined, each up to
// 32 bits. std::vector's ordering (element by element, a prefix first) is
// the order of identifiers.
using Arcs = std::vector<uint32_t>;

// Into an existing vector, so that a serving loop reuses its storage.
void AssignArcs(const SnmpOid& oid, Arcs* out);
Arcs ArcsOf(const SnmpOid& oid);
bool AnyWide(const Arcs& arcs);

struct MibEntry {
  Variable v;
  bool uptime = false;  // sysUpTime: the value is the time since the start
  Arcs key;             // the name in full: wideName, or name's elements
};

class MibTable {
 public:
  MibTable() = default;  // empty

  // The MIB-II system group the agent serves when no file is given.
  static MibTable SystemGroup();
  // The system group, ifNumber, an ifTable of 22 columns and `rows` rows
  // and an ifXTable of the same rows whose ifHCInOctets and ifHCOutOctets
  // are Counter64 values above 2^32 (5000000000 + 1000 * row, and twice
  // that), so that a reader that keeps 32 bits shows it.
  static MibTable Interfaces(int rows = 4);

  // Adds or replaces the variable with the same name.
  void Put(const Variable& v);
  void Put(const MibEntry& entry);  // entry.key is worked out here

  // Replaces the table with the variables of a text file, one per line:
  //   <dotted oid> <type> <value> [rw]
  // type is one of integer, string, hex, oid, ipaddress, counter, gauge,
  // timeticks, counter64, opaque, null; hex and opaque values are pairs of hex
  // digits ("001A2B" or "00:1a:2b"). Names and oid values may have arcs up
  // to 4294967295. '#' starts a comment outside a quoted string. False,
  // leaving the table as it was, when the file cannot be read or a line is
  // bad.
  bool LoadFile(const std::string& path);

  // The entry named exactly `name`, or null.
  const MibEntry* FindExact(const Arcs& name) const;
  // The first entry after `name` in the order of identifiers, or null.
  const MibEntry* FindNext(const Arcs& name) const;
  // True when `name`, or a name it lies under, is the parent of an entry:
  // the name of an object the table serves, its instance missing, as
  // ifDescr.9 is when ifDescr.1 is served, or sysDescr itself is. The
  // table knows no MIB, so an entry's last arc is taken for its instance,
  // which holds for scalars and the single-index tables the agent serves.
  bool UnderObject(const Arcs& name) const;

  size_t size() const { return entries_.size(); }
  const std::vector<MibEntry>& entries() const { return entries_; }

 private:
  std::vector<MibEntry> entries_;  // sorted by key
  std::vector<Arcs> parents_;      // sorted, of every key without its last arc
};

// Fills an SnmpOid from dotted text such as "1.3.6.1.2.1.1.1.0".
bool ParseDottedOid(const std::string& text, SnmpOid* out);

// The same text as BER sub-identifiers (first two arcs combined), with arcs
// up to 4294967295.
bool ParseDottedArcs(const std::string& text, std::vector<uint32_t>* out);

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_MIB_DATA_H
