#include "common/oid_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/index_parse.h"
#include "common/mib_names.h"

namespace vsnmp::tool {

namespace {

constexpr uint32_t kMaxArc = 0xFFFF;
constexpr uint64_t kMaxWideArc = 0xFFFFFFFFu;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Dotted decimal arcs; false with a reason for anything else.
bool ParseArcs(const std::string& text, std::vector<uint32_t>* arcs,
               std::string* why) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      why->clear();
      why->push_back('"');
      why->push_back(text[i]);
      why->append("\" where a number should be");
      return false;
    }
    uint64_t arc = 0;
    size_t start = i;
    while (i < text.size() && IsDigit(text[i])) {
      arc = arc * 10 + static_cast<uint64_t>(text[i] - '0');
      if (arc > kMaxWideArc) {
        while (i < text.size() && IsDigit(text[i])) ++i;
        *why = "arc ";
        why->append(text, start, i - start);
        *why += " is above 4294967295, the most an arc can be";
        return false;
      }
      ++i;
    }
    arcs->push_back(static_cast<uint32_t>(arc));
    if (i == text.size()) break;
    if (text[i] != '.' || i + 1 == text.size()) {
      if (text[i] == '.') {
        *why = "a trailing dot";
      } else {
        why->clear();
        why->push_back('"');
        why->push_back(text[i]);
        why->append("\" after a number");
      }
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace

bool OidParse(const std::string& text, Oid* out, std::string* why) {
  std::string dotted = text;
  if (!dotted.empty() && dotted[0] == '.') {
    dotted.erase(0, 1);
  } else if (!dotted.empty() && !IsDigit(dotted[0])) {
    // MODULE::name or name, then more arcs; the roots by their names.
    std::string module;
    // The module ends before the first dot: a quoted index may hold "::".
    const size_t colons = dotted.substr(0, dotted.find('.')).find("::");
    if (colons != std::string::npos) {
      module = dotted.substr(0, colons);
      dotted.erase(0, colons + 2);
    }
    const size_t dot = dotted.find('.');
    const std::string name = dotted.substr(0, dot);
    const std::string rest = dot == std::string::npos ? std::string() : dotted.substr(dot);
    const char* root = nullptr;
    if (module.empty() && name == "iso") root = "1";
    if (module.empty() && name == "ccitt") root = "0";
    if (module.empty() && name == "joint-iso-ccitt") root = "2";
    const MibObject* object = root == nullptr ? MibFind(module, name) : nullptr;
    if (root == nullptr && object == nullptr) {
      *why = "unknown name \"" + (module.empty() ? name : module + "::" + name) +
             "\" (numbers, or a name that vsnmp --help lists)";
      return false;
    }
    if (object != nullptr && rest.find_first_not_of(".0123456789") != std::string::npos) {
      // Quoted strings and labels: the index as the names print it.
      std::vector<uint32_t> arcs;
      if (!OidParse(object->dotted, &arcs, why)) return false;
      if (!IndexParse(*object, rest, &arcs, why)) return false;
      if (arcs.size() > kOidMaxArcs) {
        *why = "more than " + std::to_string(kOidMaxArcs) + " arcs";
        return false;
      }
      *out = std::move(arcs);
      return true;
    }
    dotted = (root != nullptr ? std::string(root) : object->dotted) + rest;
  }
  if (dotted.empty()) {
    *why = "empty identifier";
    return false;
  }
  std::vector<uint32_t> arcs;
  if (!ParseArcs(dotted, &arcs, why)) return false;
  // BER combines the first two arcs into one sub-identifier, so a lone arc
  // would read back as 0.X.
  if (arcs.size() < 2) {
    *why = "at least two arcs are needed, as in 1.3";
    return false;
  }
  if (arcs[0] > 2) {
    *why = "the first arc must be 0, 1 or 2";
    return false;
  }
  if (arcs.size() >= 2 && arcs[0] < 2 && arcs[1] >= 40) {
    *why = "the second arc must be below 40 under 0 and 1";
    return false;
  }
  if (arcs.size() > kOidMaxArcs) {
    *why = "more than " + std::to_string(kOidMaxArcs) + " arcs";
    return false;
  }
  *out = std::move(arcs);
  return true;
}

bool OidParse(const std::string& text, SnmpOid* out, std::string* why) {
  Oid arcs;
  if (!OidParse(text, &arcs, why)) return false;
  for (size_t k = 2; k < arcs.size(); ++k) {
    if (arcs[k] > kMaxArc) {
      *why = "arc " + std::to_string(arcs[k]) + " is above 65535, the most the record can hold";
      return false;
    }
  }
  if (static_cast<uint64_t>(arcs[0]) * 40 + arcs[1] > kMaxArc) {
    *why = "2." + std::to_string(arcs[1]) + " does not fit one 16-bit element";
    return false;
  }
  if (arcs.size() - 1 > SNMP_MAX_SUBIDS) {
    *why = "more than 65 arcs";
    return false;
  }
  return OidToRecord(arcs, out);
}

std::string OidFormat(const Oid& oid) {
  std::string out;
  for (uint32_t arc : oid) {
    out += '.';
    out += std::to_string(arc);
  }
  return out;
}

bool OidHasPrefix(const Oid& oid, const Oid& prefix) {
  return prefix.size() <= oid.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

bool OidToRecordPrefix(const Oid& oid, SnmpOid* out) {
  if (oid.size() < 2 || oid[0] > 2 || static_cast<uint64_t>(oid[0]) * 40 + oid[1] > kMaxArc) {
    return false;
  }
  SnmpOid r{};
  r.subIds[r.count++] = static_cast<uint16_t>(oid[0] * 40 + oid[1]);
  for (size_t k = 2; k < oid.size() && r.count < SNMP_MAX_SUBIDS && oid[k] <= kMaxArc; ++k) {
    r.subIds[r.count++] = static_cast<uint16_t>(oid[k]);
  }
  *out = r;
  return true;
}

bool OidToRecord(const Oid& oid, SnmpOid* out) {
  SnmpOid r{};
  if (!OidToRecordPrefix(oid, &r) || static_cast<size_t>(r.count) + 1 != oid.size()) return false;
  *out = r;
  return true;
}

Oid OidFromRecord(const SnmpOid& oid) {
  Oid out;
  const uint16_t count = oid.count <= SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  if (count == 0) return out;
  const uint32_t first = oid.subIds[0];
  const uint32_t x = first < 80 ? first / 40 : 2;
  out.push_back(x);
  out.push_back(first - 40 * x);
  for (uint16_t i = 1; i < count; ++i) out.push_back(oid.subIds[i]);
  return out;
}

std::string OidFormat(const SnmpOid& oid) { return OidFormat(OidFromRecord(oid)); }

bool OidHasPrefix(const SnmpOid& oid, const SnmpOid& prefix) {
  // With these two tests both counts lie within subIds. An empty prefix matches any identifier
  // that passes them.
  if (prefix.count > oid.count || oid.count > SNMP_MAX_SUBIDS) return false;
  for (uint16_t i = 0; i < prefix.count; ++i) {
    if (oid.subIds[i] != prefix.subIds[i]) return false;
  }
  return true;
}

int OidOrder(const SnmpOid& a, const SnmpOid& b) {
  const uint16_t n = a.count < b.count ? a.count : b.count;
  for (uint16_t i = 0; i < n && i < SNMP_MAX_SUBIDS; ++i) {
    if (a.subIds[i] != b.subIds[i]) return a.subIds[i] < b.subIds[i] ? -1 : 1;
  }
  if (a.count == b.count) return 0;
  return a.count < b.count ? -1 : 1;
}

}  // namespace vsnmp::tool
