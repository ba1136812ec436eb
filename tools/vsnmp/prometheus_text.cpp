#include "vsnmp/prometheus_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <vantsnmp.h>

#include "common/mib_names.h"
#include "common/value_text.h"

namespace vsnmp::tool {
namespace {

constexpr uint8_t kCounter64 = 0x46;

std::string Dotted(const uint32_t* arcs, uint32_t count) {
  std::string s;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) s += '.';
    s += std::to_string(arcs[i]);
  }
  return s;
}

// The names data's record form (first element 40 * X + Y, 16-bit arcs)
// of as much of arcs as it can hold: the object is a prefix, so a wide
// arc in the instance stops the conversion without losing it.
SnmpOid RecordOf(const uint32_t* arcs, uint32_t count) {
  SnmpOid oid{};
  if (count < 2 || arcs[0] > 2 || arcs[1] >= 40 || 40 * arcs[0] + arcs[1] > 0xFFFF) return oid;
  oid.subIds[oid.count++] = static_cast<uint16_t>(40 * arcs[0] + arcs[1]);
  for (uint32_t i = 2; i < count && oid.count < SNMP_MAX_SUBIDS && arcs[i] <= 0xFFFF; ++i) {
    oid.subIds[oid.count++] = static_cast<uint16_t>(arcs[i]);
  }
  return oid;
}

// Whether bytes read as text: valid UTF-8 (the format's label values
// are), without control bytes other than white space.
bool Utf8Text(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
      ++i;
      continue;
    }
    const uint32_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (more == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + more >= n) return false;
    for (uint32_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// The labels of the instance after the object: the entry's index objects
// by name when each is an integer of one arc; else the arcs as index="".
std::string IndexLabels(const MibObject& object, const uint32_t* instance, uint32_t count) {
  if (object.kind == "scalar" && count == 1 && instance[0] == 0) return std::string();
  if (object.kind == "column" && object.oid.count > 1) {
    SnmpOid entryOid = object.oid;
    --entryOid.count;
    const MibObject* entry = MibLongestPrefix(entryOid);
    if (entry != nullptr && entry->kind == "entry" && !entry->index.empty() &&
        entry->index.size() == count) {
      std::string labels;
      for (size_t i = 0; i < count; ++i) {
        const MibObject* index = MibFind(entry->module, entry->index[i]);
        if (index == nullptr) index = MibFind("", entry->index[i]);
        if (index == nullptr || index->base != "integer") {
          labels.clear();
          break;
        }
        labels += ',';
        labels += PromSnakeName(index->name);
        labels += '=';
        labels += PromLabelValue(std::to_string(instance[i]));
      }
      if (!labels.empty()) return labels;
    }
  }
  std::string labels = ",index=";
  labels += PromLabelValue(Dotted(instance, count));
  return labels;
}

// A string value as a label's text: the bytes when they are text, else
// in hex as the tools print a Hex-STRING.
std::string StringOf(const PromBinding& b) {
  if (b.type == SNMP_TYPE_IPADDRESS && b.byteCount == 4) {
    return std::to_string(b.bytes[0]) + "." + std::to_string(b.bytes[1]) + "." +
           std::to_string(b.bytes[2]) + "." + std::to_string(b.bytes[3]);
  }
  if (b.type == SNMP_TYPE_OCTETSTRING && Utf8Text(b.bytes, b.byteCount)) {
    return std::string(reinterpret_cast<const char*>(b.bytes), b.byteCount);
  }
  return HexBytes(reinterpret_cast<const char*>(b.bytes), b.byteCount);
}

struct Family {
  std::string help;
  bool counter = false;
  std::string samples;
};

void AppendHeader(std::string* out, const std::string& name, const std::string& help,
                  const char* type) {
  *out += "# HELP ";
  *out += name;
  *out += ' ';
  *out += help;
  *out += "\n# TYPE ";
  *out += name;
  *out += ' ';
  *out += type;
  *out += '\n';
}

// Words of a metric's name that promtool's lint refuses there: a metric
// type, an abbreviated unit, a unit other than the base one (prefixed or
// not), and at the end of a metric that has no suffix of its own the
// suffixes other types own. The object's name has them by chance
// (ifCounterDiscontinuityTime, dskTotal, dot3CollCount), not as Prometheus
// means them.
bool LintRefuses(const std::string& word, bool last) {
  static const char* const kTypes[] = {"counter", "gauge", "histogram", "summary", "untyped"};
  static const char* const kAbbreviations[] = {"s",  "ms", "us", "ns", "sec", "b", "kb",
                                               "mb", "gb", "tb", "pb", "m",   "h", "d"};
  static const char* const kUnits[] = {"amperes", "bytes",  "celsius", "grams", "joules",
                                       "kelvin",  "meters", "metres",  "seconds", "volts"};
  static const char* const kOtherUnits[] = {"bits", "minutes", "hours", "days", "weeks"};
  static const char* const kPrefixes[] = {"pico", "nano", "micro", "milli", "centi", "deci",
                                          "deca", "hecto", "kilo", "kibi", "mega", "mebi",
                                          "giga", "gibi", "tera", "tebi", "peta", "pebi"};
  static const char* const kSuffixes[] = {"count", "sum", "bucket", "total"};
  auto in = [&](const auto& list, const std::string& w) {
    return std::find(std::begin(list), std::end(list), w) != std::end(list);
  };
  if (in(kTypes, word) || in(kAbbreviations, word) || in(kOtherUnits, word)) return true;
  for (const char* prefix : kPrefixes) {
    const size_t n = std::strlen(prefix);
    if (word.size() > n && word.compare(0, n, prefix) == 0) {
      const std::string rest = word.substr(n);
      if (in(kUnits, rest) || in(kOtherUnits, rest)) return true;
    }
  }
  return last && in(kSuffixes, word);
}

// The snake name with each word the lint refuses joined to the word
// before it (the first to the one after): "if_counter_discontinuity_time"
// is "ifcounter_discontinuity_time". The HELP line keeps the object's own
// name. ends: the name ends the metric's (no "_total" or "_info" after it).
std::string LintSafeName(const std::string& snake, bool ends) {
  std::vector<std::string> words;
  size_t at = 0;
  for (;;) {
    const size_t bar = snake.find('_', at);
    words.push_back(snake.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < words.size(); ++i) {
    const bool refused = !words[i].empty() && LintRefuses(words[i], ends && i + 1 == words.size());
    if (refused && !kept.empty() && !kept.back().empty()) {
      kept.back() += words[i];
    } else if (refused && kept.empty() && i + 1 < words.size()) {
      words[i + 1].insert(0, words[i]);
    } else {
      kept.push_back(words[i]);
    }
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i != 0) out += '_';
    out += kept[i];
  }
  return out;
}

}  // namespace

std::string PromSnakeName(const std::string& name) {
  std::string out;
  auto small = [](char c) { return c >= 'a' && c <= 'z'; };
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (capital(c)) {
      const bool afterWord = i > 0 && (small(name[i - 1]) || digit(name[i - 1]));
      const bool endsCapitals =
          i > 0 && capital(name[i - 1]) && i + 1 < name.size() && small(name[i + 1]);
      if (afterWord || endsCapitals) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else if (small(c) || digit(c)) {
      out += c;
    } else {
      out += '_';  // "-" in some modules' names; the format allows none
    }
  }
  // A leading digit is no name: prefix an underscore (built anew rather
  // than inserted, which GCC 12 at -O3 takes for an overlapping copy).
  if (!out.empty() && digit(out[0])) {
    std::string prefixed = "_";
    prefixed += out;
    return prefixed;
  }
  return out;
}

std::string PromLabelValue(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

bool PromSampleOf(const PromBinding& b, PromSample* out) {
  SnmpOid record = RecordOf(b.name, b.nameCount);
  const MibObject* object = MibLongestPrefix(record);
  // A name of an instance may be in the data too (sysUpTimeInstance, a
  // node): the object is the scalar or column above it.
  while (object != nullptr && object->kind != "scalar" && object->kind != "column" &&
         object->oid.count > 1) {
    record.count = static_cast<uint16_t>(object->oid.count - 1);
    object = MibLongestPrefix(record);
  }
  if (object == nullptr || (object->kind != "scalar" && object->kind != "column")) return false;
  // The record form holds one element fewer than the arcs.
  const uint32_t objectArcs = static_cast<uint32_t>(object->oid.count) + 1;
  if (objectArcs >= b.nameCount) return false;
  const std::string snake = PromSnakeName(object->name);
  const bool ends = b.type == SNMP_TYPE_INTEGER || b.type == SNMP_TYPE_GAUGE ||
                    b.type == SNMP_TYPE_TIMETICKS;
  const std::string metric = LintSafeName(snake, ends);
  out->help = object->module + "::" + object->name + " " + object->dotted;
  out->labels = IndexLabels(*object, b.name + objectArcs, b.nameCount - objectArcs);
  switch (b.type) {
    case SNMP_TYPE_COUNTER:
    case kCounter64:
      out->family = metric + "_total";
      out->counter = true;
      out->value = std::to_string(b.value);
      return true;
    case SNMP_TYPE_INTEGER:
      out->family = metric;
      out->counter = false;
      out->value = std::to_string(static_cast<int64_t>(b.value));
      return true;
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      out->family = metric;
      out->counter = false;
      out->value = std::to_string(b.value);
      return true;
    case SNMP_TYPE_OCTETSTRING:
    case SNMP_TYPE_IPADDRESS:
    case SNMP_TYPE_OPAQUE:
    case SNMP_TYPE_BITSTRING:
    case SNMP_TYPE_OID: {
      const std::string text = b.type == SNMP_TYPE_OID ? Dotted(b.oid, b.oidCount) : StringOf(b);
      out->family = metric + "_info";
      out->counter = false;
      out->labels += ',';
      out->labels += snake;
      out->labels += '=';
      out->labels += PromLabelValue(text);
      // assign(1, '1') rather than = "1": GCC 12 at -O3 takes the latter
      // for an overlapping copy (-Wrestrict).
      out->value.assign(1, '1');
      return true;
    }
    default:
      return false;
  }
}

std::string PromDocument(const std::vector<const PromTarget*>& targets) {
  std::map<std::string, Family> families;
  std::string up, duration;
  for (const PromTarget* t : targets) {
    std::string target = "{target=";
    target += PromLabelValue(t->name);
    for (const PromSample& s : t->samples) {
      auto [at, added] = families.try_emplace(s.family);
      Family& f = at->second;
      if (added) {
        f.help = s.help;
        f.counter = s.counter;
      } else if (f.counter != s.counter) {
        continue;
      }
      f.samples += s.family;
      f.samples += target;
      f.samples += s.labels;
      f.samples += "} ";
      f.samples += s.value;
      f.samples += '\n';
    }
    up += "vsnmp_up";
    up += target;
    up += t->up ? "} 1\n" : "} 0\n";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "} %.3f\n", t->seconds);
    duration += "vsnmp_poll_duration_seconds";
    duration += target;
    duration += seconds;
  }
  std::string out;
  for (const auto& [name, f] : families) {
    AppendHeader(&out, name, f.help, f.counter ? "counter" : "gauge");
    out += f.samples;
  }
  AppendHeader(&out, "vsnmp_up", "1 when the agent answered this cycle, 0 otherwise", "gauge");
  out += up;
  AppendHeader(&out, "vsnmp_poll_duration_seconds",
               "from the cycle's start to the target's last result", "gauge");
  out += duration;
  return out;
}

}  // namespace vsnmp::tool
