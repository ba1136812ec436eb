// The agent's table and its text format.
#include "agent/mib_data.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace vsnmp::agent {

// Keeps the variables in a vector sorted by full name, so that exact and next lookups are binary
// searches, and fills it from the built-in group or a text file. Dotted names become
// sub-identifiers in ParseDottedArcs and are stored in the 16-bit record where they fit, else as a
// wide vector. Put works out one 32-bit key from either form, and order and lookups go by that key
// alone. The first helpers turn a record into key form, clamping its count to SNMP_MAX_SUBIDS so
// that a larger count cannot read past the array.
void AssignArcs(const SnmpOid& oid, Arcs* out) {
  const uint16_t n = std::min<uint16_t>(oid.count, SNMP_MAX_SUBIDS);
  out->assign(oid.subIds, oid.subIds + n);
}

Arcs ArcsOf(const SnmpOid& oid) {
  Arcs arcs;
  AssignArcs(oid, &arcs);
  return arcs;
}

// Looks at sub-identifiers, not at the arcs as written: 2.65500 is wide although both arcs fit 16
// bits, because they combine to 80 + 65500 = 65580.
bool AnyWide(const Arcs& arcs) {
  return std::any_of(arcs.begin(), arcs.end(), [](uint32_t a) { return a > 0xFFFF; });
}

// Reads digits and dots into a local vector and copies it to *out at the very end, so a failure
// leaves *out alone. One leading dot is allowed.
bool ParseDottedArcs(const std::string& text, std::vector<uint32_t>* out) {
  if (out == nullptr) return false;
  std::vector<uint32_t> arcs;
  size_t i = 0;
  if (!text.empty() && text[0] == '.') i = 1;
  while (i <= text.size()) {
    // Each pass must start on a digit. This refuses empty text, a doubled dot and, through i ==
    // text.size(), a trailing dot.
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
    uint64_t arc = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      arc = arc * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after every digit, so the 64-bit arc stays far from overflow however many digits
      // follow.
      if (arc > UINT32_MAX) return false;
      ++i;
    }
    arcs.push_back(static_cast<uint32_t>(arc));
    if (i == text.size()) break;
    if (text[i] != '.') return false;
    ++i;
  }
  // Two arcs are needed to form the first element; 129 arcs give 128 elements once those two are
  // combined.
  if (arcs.size() < 2 || arcs.size() > 129) return false;
  // Under 0 and 1 the second arc stays below 40, or the combined value would be ambiguous: 1.40
  // and 2.0 would both give 80.
  if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  const uint64_t first = uint64_t{arcs[0]} * 40 + arcs[1];
  if (first > UINT32_MAX) return false;
  std::vector<uint32_t> elements{static_cast<uint32_t>(first)};
  elements.insert(elements.end(), arcs.begin() + 2, arcs.end());
  *out = elements;
  return true;
}

// The narrow form is the wide one with every element within 16 bits and at
// most as many elements as the record holds.
bool ParseDottedOid(const std::string& text, SnmpOid* out) {
  if (out == nullptr) return false;
  std::vector<uint32_t> elements;
  if (!ParseDottedArcs(text, &elements)) return false;
  if (elements.size() > SNMP_MAX_SUBIDS) return false;
  SnmpOid oid{};
  for (const uint32_t element : elements) {
    if (element > 0xFFFF) return false;
    oid.subIds[oid.count++] = static_cast<uint16_t>(element);
  }
  *out = oid;
  return true;
}

// Builds the table from dotted text through the same parser as the files, so that both get their
// keys in the same way.
MibTable MibTable::SystemGroup() {
  struct Default {
    const char* oid;
    uint8_t type;
    uint32_t number;
    const char* text;
    bool writable;
  } defaults[] = {
      {"1.3.6.1.2.1.1.1.0", SNMP_TYPE_OCTETSTRING, 0, "vsnmp-agent SNMPv1 test agent", false},
      {"1.3.6.1.2.1.1.2.0", SNMP_TYPE_OID, 0, "1.3.6.1.4.1.32473.1", false},
      {"1.3.6.1.2.1.1.3.0", SNMP_TYPE_TIMETICKS, 0, nullptr, false},
      {"1.3.6.1.2.1.1.4.0", SNMP_TYPE_OCTETSTRING, 0, "nobody@localhost", true},
      {"1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETSTRING, 0, "vsnmp-agent", true},
      {"1.3.6.1.2.1.1.6.0", SNMP_TYPE_OCTETSTRING, 0, "loopback", true},
      {"1.3.6.1.2.1.1.7.0", SNMP_TYPE_INTEGER, 72, nullptr, false},
  };
  MibTable table;
  for (const Default& d : defaults) {
    MibEntry e;
    ParseDottedOid(d.oid, &e.v.name);
    e.v.type = d.type;
    e.v.intValue = d.number;
    e.v.writable = d.writable;
    if (d.type == SNMP_TYPE_OID) {
      ParseDottedOid(d.text, &e.v.oidValue);
    } else if (d.text != nullptr) {
      e.v.bytes = d.text;
    }
    // Marks sysUpTime as a running value. LoadFile never sets this mark, so a timeticks line in a
    // file keeps the number written there.
    e.uptime = d.type == SNMP_TYPE_TIMETICKS;
    table.Put(e);
  }
  return table;
}

MibTable MibTable::Interfaces(int rows) {
  MibTable table = SystemGroup();
  auto eth = [](uint32_t row) {
    std::string name = "eth";
    name += std::to_string(row - 1);
    return name;
  };
  auto put = [&](const Arcs& key, uint8_t type, uint64_t number, std::string text) {
    MibEntry e;
    e.v.type = type;
    if (type == kTypeCounter64) {
      e.v.counter64 = number;
    } else {
      e.v.intValue = static_cast<uint32_t>(number);
    }
    e.v.bytes = std::move(text);
    if (type == SNMP_TYPE_OID) ParseDottedOid("0.0", &e.v.oidValue);
    e.v.name.count = static_cast<uint16_t>(key.size());
    std::copy(key.begin(), key.end(), e.v.name.subIds);
    table.Put(e);
  };
  put({43, 6, 1, 2, 1, 2, 1, 0}, SNMP_TYPE_INTEGER, static_cast<uint64_t>(rows), {});
  for (uint32_t c = 1; c <= 22; ++c) {
    for (uint32_t r = 1; r <= static_cast<uint32_t>(rows); ++r) {
      const Arcs key{43, 6, 1, 2, 1, 2, 2, 1, c, r};
      switch (c) {
        case 1: put(key, SNMP_TYPE_INTEGER, r, {}); break;
        case 2: put(key, SNMP_TYPE_OCTETSTRING, 0, eth(r)); break;
        case 3: put(key, SNMP_TYPE_INTEGER, 6, {}); break;
        case 4: put(key, SNMP_TYPE_INTEGER, 1500, {}); break;
        case 5: put(key, SNMP_TYPE_GAUGE, 1000000000, {}); break;
        case 6: put(key, SNMP_TYPE_OCTETSTRING, 0,
                    std::string{0x02, 0x00, 0x5e, 0x00, 0x00, static_cast<char>(r)});
                break;
        case 7: case 8: put(key, SNMP_TYPE_INTEGER, 1, {}); break;
        case 9: put(key, SNMP_TYPE_TIMETICKS, 100 * r, {}); break;
        case 21: put(key, SNMP_TYPE_GAUGE, 0, {}); break;
        case 22: put(key, SNMP_TYPE_OID, 0, {}); break;
        default: put(key, SNMP_TYPE_COUNTER, 1000003u * c * r, {}); break;
      }
    }
  }
  for (uint32_t r = 1; r <= static_cast<uint32_t>(rows); ++r) {
    const uint64_t in = 5000000000u + 1000u * r;
    put({43, 6, 1, 2, 1, 31, 1, 1, 1, 1, r}, SNMP_TYPE_OCTETSTRING, 0, eth(r));
    put({43, 6, 1, 2, 1, 31, 1, 1, 1, 6, r}, kTypeCounter64, in, {});
    put({43, 6, 1, 2, 1, 31, 1, 1, 1, 10, r}, kTypeCounter64, 2 * in, {});
    put({43, 6, 1, 2, 1, 31, 1, 1, 1, 15, r}, SNMP_TYPE_GAUGE, 1000, {});
  }
  return table;
}

void MibTable::Put(const Variable& v) {
  MibEntry e;
  e.v = v;
  Put(e);
}

void MibTable::Put(const MibEntry& added) {
  MibEntry e = added;
  e.key = e.v.wideName.empty() ? ArcsOf(e.v.name) : e.v.wideName;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), e,
                             [](const MibEntry& a, const MibEntry& b) { return a.key < b.key; });
  if (it != entries_.end() && it->key == e.key) {
    *it = std::move(e);
    return;
  }
  if (!e.key.empty()) {
    Arcs parent(e.key.begin(), e.key.end() - 1);
    auto at = std::lower_bound(parents_.begin(), parents_.end(), parent);
    if (at == parents_.end() || *at != parent) parents_.insert(at, std::move(parent));
  }
  entries_.insert(it, std::move(e));
}

bool MibTable::UnderObject(const Arcs& name) const {
  // Each prefix of the name in turn, compared in place: no copy per try.
  for (size_t n = 1; n <= name.size(); ++n) {
    auto less = [n](const Arcs& parent, const Arcs& key) {
      return std::lexicographical_compare(parent.begin(), parent.end(), key.begin(),
                                          key.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto it = std::lower_bound(parents_.begin(), parents_.end(), name, less);
    if (it != parents_.end() && it->size() == n &&
        std::equal(it->begin(), it->end(), name.begin())) {
      return true;
    }
  }
  return false;
}

const MibEntry* MibTable::FindExact(const Arcs& name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const MibEntry& e, const Arcs& n) { return e.key < n; });
  return it != entries_.end() && it->key == name ? &*it : nullptr;
}

// upper_bound skips an equal key, so passing each result's key back in walks the table to its end.
// The name need not exist: a prefix sorts before the names under it and so finds the first of
// them.
const MibEntry* MibTable::FindNext(const Arcs& name) const {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), name,
                             [](const Arcs& n, const MibEntry& e) { return n < e.key; });
  return it != entries_.end() ? &*it : nullptr;
}

bool MibTable::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<MibEntry> loaded;
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
    std::istringstream fields(line);
    std::string oid, type;
    if (!(fields >> oid)) continue;  // blank or comment line
    if (!(fields >> type)) return false;
    MibEntry e;
    // A name the records can hold is kept as one; a wider one in full.
    auto identifier = [](const std::string& text, SnmpOid* narrow, Arcs* wide) {
      Arcs arcs;
      if (!ParseDottedArcs(text, &arcs)) return false;
      if (AnyWide(arcs) || arcs.size() > SNMP_MAX_SUBIDS) {
        *wide = arcs;
        return true;
      }
      return ParseDottedOid(text, narrow);
    };
    if (!identifier(oid, &e.v.name, &e.v.wideName)) return false;
    std::string value;
    fields >> std::ws;
    if (type == "string" && fields.peek() == '"') {
      fields.get();
      // Without its closing quote getline runs into the end of the line.
      if (!std::getline(fields, value, '"') || fields.eof()) return false;
    } else if (type != "null") {
      if (!(fields >> value)) return false;
    }
    std::string flag;
    if (fields >> flag) {
      if (flag != "rw") return false;
      e.v.writable = true;
    }
    if (fields >> flag) return false;
    auto number = [&](bool isSigned) {
      char* end = nullptr;
      errno = 0;
      if (isSigned) {
        const long long n = std::strtoll(value.c_str(), &end, 10);
        if (n < INT32_MIN || n > INT32_MAX) errno = ERANGE;
        e.v.intValue = static_cast<uint32_t>(static_cast<int32_t>(n));
      } else {
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (n > UINT32_MAX || value[0] == '-') errno = ERANGE;
        e.v.intValue = static_cast<uint32_t>(n);
      }
      return errno == 0 && end != value.c_str() && *end == '\0';
    };
    bool ok = true;
    if (type == "integer") {
      e.v.type = SNMP_TYPE_INTEGER;
      ok = number(true);
    } else if (type == "counter") {
      e.v.type = SNMP_TYPE_COUNTER;
      ok = number(false);
    } else if (type == "gauge") {
      e.v.type = SNMP_TYPE_GAUGE;
      ok = number(false);
    } else if (type == "counter64") {
      e.v.type = kTypeCounter64;
      char* end = nullptr;
      errno = 0;
      e.v.counter64 = std::strtoull(value.c_str(), &end, 10);
      ok = errno == 0 && end != value.c_str() && *end == '\0' && value[0] != '-';
    } else if (type == "timeticks") {
      e.v.type = SNMP_TYPE_TIMETICKS;
      ok = number(false);
    } else if (type == "string") {
      e.v.type = SNMP_TYPE_OCTETSTRING;
      e.v.bytes = value;
      ok = value.size() < SNMP_VALUE_TEXT_SIZE;
    } else if (type == "hex" || type == "opaque") {
      e.v.type = type == "hex" ? SNMP_TYPE_OCTETSTRING : SNMP_TYPE_OPAQUE;
      std::string hex;
      for (char c : value) {
        if (c != ':') hex += c;
      }
      ok = hex.size() % 2 == 0 && hex.size() / 2 < SNMP_VALUE_TEXT_SIZE &&
           hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      for (size_t k = 0; ok && k < hex.size(); k += 2) {
        e.v.bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      }
    } else if (type == "oid") {
      e.v.type = SNMP_TYPE_OID;
      ok = identifier(value, &e.v.oidValue, &e.v.wideValue);
    } else if (type == "ipaddress") {
      e.v.type = SNMP_TYPE_IPADDRESS;
      in_addr a{};
      ok = inet_pton(AF_INET, value.c_str(), &a) == 1;
      std::memcpy(e.v.ip, &a, 4);
    } else if (type == "null") {
      e.v.type = SNMP_TYPE_NULL;
    } else {
      ok = false;
    }
    if (!ok) return false;
    loaded.push_back(e);
  }
  MibTable table;
  for (const MibEntry& e : loaded) table.Put(e);
  *this = std::move(table);
  return true;
}


}  // namespace vsnmp::agent
