#include "common/mib_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace vsnmp::tool {

// The data file's text, built into the tool (mib_objects.cpp is generated
// from mibs/objects.tsv at build time).
extern const char kMibObjectsTsv[];

namespace {

// The record's elements are 16 bits wide, so RecordOid refuses anything larger before its casts
// could cut it short.
constexpr uint32_t kMaxArc = 0xFFFF;

// The parts are views into `text`, which must outlive them. Empty parts are kept: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(at, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// "1.3.6.1" into the record's form; false for what it cannot hold.
bool RecordOid(std::string_view dotted, SnmpOid* out) {
  std::vector<uint32_t> arcs;
  for (std::string_view part : Split(dotted, '.')) {
    // Five digits at most keep `arc` at or below 99999, so the sum below cannot overflow; the
    // 16-bit limit is checked later.
    if (part.empty() || part.size() > 5) return false;
    uint32_t arc = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      arc = arc * 10 + static_cast<uint32_t>(c - '0');
    }
    arcs.push_back(arc);
  }
  // The first two arcs share one element, so n arcs need n - 1 elements.
  if (arcs.size() < 2 || arcs.size() - 1 > SNMP_MAX_SUBIDS || arcs[0] > 2) return false;
  const uint32_t first = arcs[0] * 40 + arcs[1];
  if (first > kMaxArc) return false;
  // Built apart from `*out`, which stays untouched whenever the result is false.
  SnmpOid oid{};
  oid.subIds[oid.count++] = static_cast<uint16_t>(first);
  for (size_t k = 2; k < arcs.size(); ++k) {
    if (arcs[k] > kMaxArc) return false;
    oid.subIds[oid.count++] = static_cast<uint16_t>(arcs[k]);
  }
  *out = oid;
  return true;
}

using Key = std::vector<uint16_t>;

// The key is the first `count` elements only, which lets a caller look up any prefix of an
// identifier without copying the record.
Key KeyOf(const SnmpOid& oid, uint16_t count) {
  return Key(oid.subIds, oid.subIds + count);
}

// The maps hold positions in `objects`, not pointers, so they stay right when the vector's storage
// moves. Names are multimaps because different modules may define the same name.
struct Table {
  std::vector<MibObject> objects;
  std::map<Key, size_t> byOid;
  std::multimap<std::string, size_t> byName;       // exact case
  std::multimap<std::string, size_t> byLowerName;  // any case
};

// The cast to unsigned char is needed because std::tolower is undefined for negative char values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string& ExtraTsv() {
  static std::string extra;
  return extra;
}

void LoadLines(std::string_view text, Table& t) {
  for (std::string_view line : Split(text, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> f = Split(line, '\t');
    // Eight columns in the data of older builds, ten with the display
    // hint and the units.
    if (f.size() != 8 && f.size() != 10) continue;
    MibObject o;
    if (!RecordOid(f[0], &o.oid)) continue;
    o.dotted = f[0];
    o.module = f[1];
    o.name = f[2];
    o.kind = f[3];
    o.syntax = f[4];
    o.base = f[5];
    if (f[6] != "-") {
      for (std::string_view e : Split(f[6], ' ')) {
        const size_t open = e.rfind('(');
        if (open == std::string_view::npos || e.back() != ')') continue;
        const std::string number(e.substr(open + 1, e.size() - open - 2));
        o.enums.emplace_back(std::strtoll(number.c_str(), nullptr, 10),
                             std::string(e.substr(0, open)));
      }
    }
    if (f[7] != "-") {
      for (std::string_view i : Split(f[7], ',')) {
        if (i.rfind("IMPLIED ", 0) == 0) {
          i.remove_prefix(8);
          o.impliedLast = true;
        }
        o.index.emplace_back(i);
      }
    }
    if (f.size() == 10) {
      if (f[8] != "-") o.hint = f[8];
      if (f[9] != "-") o.units = f[9];
    }
    t.objects.push_back(std::move(o));
  }
}

Table Load() {
  Table t;
  LoadLines(kMibObjectsTsv, t);
  if (!ExtraTsv().empty()) {
    // The built-in objects keep their identifiers; the files' others join
    // them in identifier order.
    std::map<Key, bool> known;
    for (const MibObject& o : t.objects) known[KeyOf(o.oid, o.oid.count)] = true;
    Table extra;
    LoadLines(ExtraTsv(), extra);
    for (MibObject& o : extra.objects) {
      if (known.emplace(KeyOf(o.oid, o.oid.count), true).second) t.objects.push_back(std::move(o));
    }
    std::sort(t.objects.begin(), t.objects.end(), [](const MibObject& a, const MibObject& b) {
      return std::lexicographical_compare(a.oid.subIds, a.oid.subIds + a.oid.count, b.oid.subIds,
                                          b.oid.subIds + b.oid.count);
    });
  }
  for (size_t k = 0; k < t.objects.size(); ++k) {
    const MibObject& o = t.objects[k];
    t.byOid.emplace(KeyOf(o.oid, o.oid.count), k);
    t.byName.emplace(o.name, k);
    t.byLowerName.emplace(Lower(o.name), k);
  }
  return t;
}

// Built on first use, from any thread (vsnmp poll's); MibAddObjects runs
// before, on the main thread.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<Table>& Loaded() {
  static std::unique_ptr<Table> table;
  return table;
}

std::atomic<const Table*>& Current() {
  static std::atomic<const Table*> current{nullptr};
  return current;
}

const Table& Data() {
  if (const Table* t = Current().load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> hold(LoadLock());
  std::unique_ptr<Table>& table = Loaded();
  if (!table) table = std::make_unique<Table>(Load());
  Current().store(table.get(), std::memory_order_release);
  return *table;
}

const MibObject* Exact(const SnmpOid& oid, uint16_t count) {
  const Table& t = Data();
  const auto it = t.byOid.find(KeyOf(oid, count));
  return it == t.byOid.end() ? nullptr : &t.objects[it->second];
}

// An empty `module` matches every module; otherwise case is ignored. `index` must be a map of
// Data()'s own table, since its positions are used on that table's objects.
const MibObject* FindIn(const std::multimap<std::string, size_t>& index, const std::string& key,
                        const std::string& module) {
  const Table& t = Data();
  const std::string wanted = Lower(module);
  const MibObject* found = nullptr;
  const auto [first, last] = index.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const MibObject& o = t.objects[it->second];
    if (!wanted.empty() && Lower(o.module) != wanted) continue;
    if (found != nullptr) return nullptr;  // ambiguous
    found = &o;
  }
  return found;
}

// An identifier in the record's layout (first element 40 * X + Y) with
// 32-bit elements and no limit of 64: names read through the poller.
struct WideOid {
  const uint32_t* subIds;
  uint16_t count;
};

// The narrow beginning of a wide name, as the objects' own identifiers
// are held: up to its first element above 65535.
SnmpOid Narrow(const WideOid& oid, uint16_t most) {
  SnmpOid narrow{};
  while (narrow.count < oid.count && narrow.count < most && narrow.count < SNMP_MAX_SUBIDS &&
         oid.subIds[narrow.count] <= kMaxArc) {
    narrow.subIds[narrow.count] = static_cast<uint16_t>(oid.subIds[narrow.count]);
    ++narrow.count;
  }
  return narrow;
}

// The roots net-snmp's tools name without a module.
const char* RootName(uint32_t arc) {
  switch (arc) {
    case 0: return "ccitt";
    case 1: return "iso";
    case 2: return "joint-iso-ccitt";
    default: return nullptr;
  }
}

// The arcs of the record's oid from element `from` on, as numbers. The
// first element holds two arcs.
std::string Arcs(const WideOid& oid, uint16_t from) {
  std::string out;
  for (uint16_t i = from; i < oid.count; ++i) {
    out += '.';
    out += std::to_string(oid.subIds[i]);
  }
  return out;
}

bool Printable(const std::vector<uint32_t>& bytes) {
  for (uint32_t b : bytes) {
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

std::string EnumLabel(const MibObject& o, int64_t value) {
  for (const auto& [number, label] : o.enums) {
    if (number == value) return label;
  }
  return std::string();
}

// An address after its InetAddressType in an index, as net-snmp's tools
// show it: "127.0.0.1" for ipv4(1), "00:00:...:01" for ipv6(2); empty
// for anything else.
std::string InetAddressText(int64_t type, const std::vector<uint32_t>& bytes) {
  std::string out;
  char part[8];
  if (type == 1 && bytes.size() == 4) {
    for (size_t i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof part, i == 0 ? "%u" : ".%u", bytes[i]);
      out += part;
    }
  } else if (type == 2 && bytes.size() == 16) {
    for (size_t i = 0; i < 16; ++i) {
      std::snprintf(part, sizeof part, i == 0 ? "%02x" : ":%02x", bytes[i]);
      out += part;
    }
  }
  return out;
}

// An instance after a column, by its entry's index objects: numbers and
// enumerated labels for integers, quoted text for printable strings (in
// single quotes when IMPLIED) and for Internet addresses, numbers (length first) for other strings and
// for identifiers. Empty when the arcs do not read as that index (the
// caller prints numbers then).
std::string IndexText(const MibObject& column, const WideOid& oid, uint16_t from) {
  const MibObject* entry = Exact(column.oid, static_cast<uint16_t>(column.oid.count - 1));
  if (entry == nullptr || entry->kind != "entry" || entry->index.empty()) return std::string();
  std::string out;
  uint16_t at = from;
  int64_t lastInteger = -1;
  for (size_t k = 0; k < entry->index.size(); ++k) {
    const MibObject* index = FindIn(Data().byName, entry->index[k], column.module);
    if (index == nullptr) index = FindIn(Data().byName, entry->index[k], "");
    if (index == nullptr) return std::string();
    const bool implied = k + 1 == entry->index.size() && entry->impliedLast;
    if (index->base == "integer") {
      if (at >= oid.count) return std::string();
      const uint32_t arc = oid.subIds[at++];
      const std::string label = EnumLabel(*index, arc);
      out += '.';
      out += label.empty() ? std::to_string(arc) : label;
      lastInteger = arc;
      continue;
    }
    if (index->base == "ipaddress") {
      if (at + 4 > oid.count) return std::string();
      for (int b = 0; b < 4; ++b) {
        out += '.';
        out += std::to_string(oid.subIds[at++]);
      }
      continue;
    }
    if (index->base != "string" && index->base != "oid") return std::string();
    const uint16_t start = at;
    size_t length = 0;
    if (implied) {
      length = static_cast<size_t>(oid.count - at);
    } else {
      if (at >= oid.count) return std::string();
      length = oid.subIds[at++];
    }
    if (at + length > oid.count) return std::string();
    const std::vector<uint32_t> bytes(oid.subIds + at, oid.subIds + at + length);
    at = static_cast<uint16_t>(at + length);
    const std::string address =
        index->syntax == "InetAddress" ? InetAddressText(lastInteger, bytes) : std::string();
    if (index->base == "string" && !address.empty()) {
      out += ".\"" + address + "\"";
    } else if (index->base == "string" && Printable(bytes)) {
      // An IMPLIED string, whose length the identifier does not hold, in
      // single quotes.
      const char quote = implied ? '\'' : '"';
      out += '.';
      out += quote;
      for (uint32_t b : bytes) out += static_cast<char>(b);
      out += quote;
    } else {
      for (uint16_t i = start; i < at; ++i) {
        out += '.';
        out += std::to_string(oid.subIds[i]);
      }
    }
    lastInteger = -1;
  }
  if (at != oid.count) return std::string();
  return out;
}

}  // namespace

void MibAddObjects(const std::string& tsv) {
  std::lock_guard<std::mutex> hold(LoadLock());
  ExtraTsv() += tsv;
  Current().store(nullptr, std::memory_order_release);
  Loaded().reset();
}

const std::vector<MibObject>& MibObjects() { return Data().objects; }

// Tries the longest prefix first, so an instance finds its column rather than the entry or table
// above it.
const MibObject* MibLongestPrefix(const SnmpOid& oid) {
  const uint16_t count = oid.count <= SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  for (uint16_t n = count; n > 0; --n) {
    if (const MibObject* o = Exact(oid, n)) return o;
  }
  return nullptr;
}

const MibObject* MibObjectAt(const std::string& dotted) {
  for (const MibObject& o : MibObjects()) {
    if (o.dotted == dotted) return &o;
  }
  return nullptr;
}

std::vector<const MibObject*> MibTableColumns(const std::string& dotted) {
  std::vector<const MibObject*> columns;
  const std::vector<MibObject>& all = MibObjects();
  const MibObject* self = MibObjectAt(dotted);
  if (self == nullptr || (self->kind != "table" && self->kind != "entry")) return columns;
  // A table's entry is its one child; the columns are the entry's children.
  std::string entry = dotted;
  if (self->kind == "table") {
    entry.clear();
    for (const MibObject& o : all) {
      if (o.kind == "entry" && o.dotted.size() > dotted.size() &&
          o.dotted.compare(0, dotted.size(), dotted) == 0 && o.dotted[dotted.size()] == '.') {
        entry = o.dotted;
        break;
      }
    }
    if (entry.empty()) return columns;
  }
  const std::string prefix = entry + ".";
  for (const MibObject& o : all) {
    if (o.kind == "column" && o.dotted.compare(0, prefix.size(), prefix) == 0 &&
        o.dotted.find('.', prefix.size()) == std::string::npos) {
      columns.push_back(&o);
    }
  }
  return columns;
}

// Exact case wins, so names that differ only in case can still be told apart. An ambiguous exact
// name also fails the second search, where the same objects share a key.
const MibObject* MibFind(const std::string& module, const std::string& name) {
  if (const MibObject* o = FindIn(Data().byName, name, module)) return o;
  return FindIn(Data().byLowerName, Lower(name), module);
}

const char* MibNameLookup(const std::string& name) {
  const MibObject* o = MibFind("", name);
  return o == nullptr ? nullptr : o->dotted.c_str();
}

namespace {

std::string UnnamedWide(const WideOid& oid, NameStyle style);

std::string FormatWide(const WideOid& oid, NameStyle style) {
  if (oid.count == 0) return std::string();
  if (style == NameStyle::kFull) {
    // The root's name, then each arc's name while the identifier so far is
    // a known object; past the deepest one known, its index or numbers.
    const uint32_t first = oid.subIds[0];
    const uint32_t x = first < 80 ? first / 40 : 2;
    std::string out = ".";
    out += RootName(x);
    const MibObject* deepest = nullptr;
    uint16_t named = 0;
    for (uint16_t n = 1; n <= oid.count && n <= SNMP_MAX_SUBIDS; ++n) {
      if (n > SNMP_MAX_SUBIDS || oid.subIds[n - 1] > kMaxArc) break;
      const MibObject* o = Exact(Narrow(oid, n), n);
      if (o == nullptr) break;
      out += '.';
      out += o->name;
      deepest = o;
      named = n;
    }
    if (deepest == nullptr) {
      out += '.';
      out += std::to_string(first - 40 * x);
      return out + Arcs(oid, 1);
    }
    std::string index;
    if (deepest->kind == "column" && named < oid.count) index = IndexText(*deepest, oid, named);
    return out + (index.empty() ? Arcs(oid, named) : index);
  }
  if (style != NameStyle::kNumeric) {
    // The objects' own identifiers are narrow: they are looked up by the
    // narrow beginning of the name.
    if (const MibObject* o = MibLongestPrefix(Narrow(oid, oid.count))) {
      std::string out = style == NameStyle::kSymbolic ? o->module + "::" + o->name : o->name;
      std::string index;
      if (o->kind == "column" && o->oid.count < oid.count) index = IndexText(*o, oid, o->oid.count);
      return out + (index.empty() ? Arcs(oid, o->oid.count) : index);
    }
  }
  return UnnamedWide(oid, style);
}

std::string UnnamedWide(const WideOid& oid, NameStyle style) {
  if (oid.count == 0) return std::string();
  // The first element holds two arcs; numbers, or the root's name first.
  const uint32_t first = oid.subIds[0];
  const uint32_t x = first < 80 ? first / 40 : 2;
  std::string out;
  if (style == NameStyle::kNumeric) {
    out += '.';
    out += std::to_string(x);
  } else {
    if (style == NameStyle::kFull) out += '.';
    out += RootName(x);
  }
  out += '.';
  out += std::to_string(first - 40 * x);
  out += Arcs(oid, 1);
  return out;
}

}  // namespace

std::string MibFormat(const SnmpOid& oid, NameStyle style) {
  const uint16_t count = oid.count <= SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  uint32_t wide[SNMP_MAX_SUBIDS];
  for (uint16_t i = 0; i < count; ++i) wide[i] = oid.subIds[i];
  return FormatWide(WideOid{wide, count}, style);
}

std::string MibFormat(const std::vector<uint32_t>& arcs, NameStyle style) {
  if (arcs.size() < 2 || arcs.size() > 0xFFFF || arcs[0] > 2) return std::string();
  std::vector<uint32_t> subIds(arcs.begin() + 1, arcs.end());
  subIds[0] = arcs[0] * 40 + arcs[1];
  return FormatWide(WideOid{subIds.data(), static_cast<uint16_t>(subIds.size())}, style);
}

std::string MibFormatUnnamed(const SnmpOid& oid, NameStyle style) {
  const uint16_t count = oid.count <= SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  uint32_t wide[SNMP_MAX_SUBIDS];
  for (uint16_t i = 0; i < count; ++i) wide[i] = oid.subIds[i];
  return UnnamedWide(WideOid{wide, count}, style);
}

const MibObject* MibValueObject(const SnmpOid& name) {
  const MibObject* o = MibLongestPrefix(name);
  if (o == nullptr || (o->kind != "scalar" && o->kind != "column")) return nullptr;
  return o;
}

const MibObject* MibValueObject(const uint32_t* arcs, size_t count) {
  if (count < 2 || arcs[0] > 2 || arcs[1] > kMaxArc - 80) return nullptr;
  SnmpOid name{};
  name.subIds[name.count++] = static_cast<uint16_t>(arcs[0] * 40 + arcs[1]);
  for (size_t k = 2; k < count && name.count < SNMP_MAX_SUBIDS && arcs[k] <= kMaxArc; ++k) {
    name.subIds[name.count++] = static_cast<uint16_t>(arcs[k]);
  }
  return MibValueObject(name);
}

// `name` may carry an instance, since the object is found by prefix. The result has the form
// "up(1)", or is empty when the value has no label.
std::string MibEnumText(const SnmpOid& name, int64_t value) {
  const MibObject* o = MibLongestPrefix(name);
  if (o == nullptr || (o->kind != "scalar" && o->kind != "column") || o->enums.empty() ||
      o->base != "integer") {
    return std::string();
  }
  const std::string label = EnumLabel(*o, value);
  return label.empty() ? std::string() : label + "(" + std::to_string(value) + ")";
}

// Appends `arc` to a copy of the entry's identifier; the number itself is returned when there is
// no room or no such object.
std::string MibColumnName(const SnmpOid& entry, uint16_t arc) {
  if (entry.count < SNMP_MAX_SUBIDS) {
    SnmpOid column = entry;
    column.subIds[column.count++] = arc;
    if (const MibObject* o = Exact(column, column.count)) return o->name;
  }
  return std::to_string(arc);
}

std::string MibNameList() {
  static const char* const kEveryday[] = {
      "system", "sysDescr", "sysUpTime", "sysName", "interfaces", "ifTable", "ifXTable",
      "ifDescr", "ifOperStatus", "ip", "ipAddrTable", "tcp", "udp", "host", "hrStorageTable",
      "hrSWRunTable", "ucdavis", "enterprises"};
  std::string out;
  for (const char* name : kEveryday) {
    const MibObject* o = MibFind("", name);
    // A name the table lacks, or holds in more than one module, is left out of the list.
    if (o == nullptr) continue;
    char line[128];
    std::snprintf(line, sizeof line, "  %-34s %s\n", (o->module + "::" + o->name).c_str(),
                  o->dotted.c_str());
    out += line;
  }
  out += "  ... " + std::to_string(MibObjects().size()) +
         " names in all (objects of SNMPv2-MIB, IF-MIB, IP-MIB, TCP-MIB, UDP-MIB,\n"
         "  HOST-RESOURCES-MIB, UCD-SNMP-MIB, NET-SNMP-*, BRIDGE-MIB, ENTITY-MIB,\n"
         "  Printer-MIB and more)\n";
  return out;
}

}  // namespace vsnmp::tool
