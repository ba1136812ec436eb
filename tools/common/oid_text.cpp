/*
 * Turns typed identifiers into SnmpOid records and back, and compares such records. OidParse first
 * rewrites a leading name as its dotted number, then ParseArcs splits the digits into arcs, and
 * the range checks run before the first two arcs are packed into one element. OidFormat reverses
 * that packing. OidHasPrefix and OidOrder work on packed elements directly, without converting
 * them to text.
 */
#include "common/oid_text.h"

#include <cstdint>
#include <vector>

#include "common/mib_names.h"

namespace vsnmp::tool {

namespace {

// Limits typed arcs and also the packed first element, so the casts to uint16_t in OidParse cannot
// drop bits.
constexpr uint32_t kMaxArc = 0xFFFF;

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
      // Checked after every digit, so arc is at most 65535 before the next multiplication and
      // cannot overflow however long the number is. The remaining digits are then skipped to let
      // the message quote the whole number.
      if (arc > kMaxArc) {
        while (i < text.size() && IsDigit(text[i])) ++i;
        *why = "arc ";
        why->append(text, start, i - start);
        *why += " is above 65535, the most an identifier here can hold";
        return false;
      }
      ++i;
    }
    arcs->push_back(static_cast<uint32_t>(arc));
    if (i == text.size()) break;
    // A dot must have something after it: "1.3." stops here, while "1..3" passes and fails at the
    // top of the next round, where the second dot stands in place of a digit.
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

bool OidParse(const std::string& text, SnmpOid* out, std::string* why) {
  std::string dotted = text;
  if (!dotted.empty() && dotted[0] == '.') {
    // A leading dot commits the text to numbers: ".1.3" becomes "1.3", but ".sysDescr" skips the
    // name lookup and is refused by ParseArcs.
    dotted.erase(0, 1);
  } else if (!dotted.empty() && !IsDigit(dotted[0])) {
    // MODULE::name or name, then more arcs; the roots by their names.
    std::string module;
    const size_t colons = dotted.find("::");
    if (colons != std::string::npos) {
      module = dotted.substr(0, colons);
      dotted.erase(0, colons + 2);
    }
    const size_t dot = dotted.find('.');
    const std::string name = dotted.substr(0, dot);
    // The suffix keeps its dot so it can be appended to the number as it stands: "iso.3.6" gives
    // root "1" and rest ".3.6", hence "1.3.6". With no dot, the name is the entire text and rest
    // is empty.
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
    dotted = (root != nullptr ? std::string(root) : object->dotted) + rest;
  }
  if (dotted.empty()) {
    *why = "empty identifier";
    return false;
  }
  std::vector<uint32_t> arcs;
  if (!ParseArcs(dotted, &arcs, why)) return false;
  // The record combines the first two arcs into one element, so a lone arc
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
  // For example 1.3 packs to 43 and 2.999 to 1079. Below 40 under roots 0 and 1, the second arc
  // cannot spill into the next root's range; under 2 it may go up to 65455 before the sum passes
  // 16 bits.
  const uint32_t first = arcs[0] * 40 + arcs[1];
  if (first > kMaxArc) {
    *why = "2." + std::to_string(arcs[1]) + " does not fit one 16-bit element";
    return false;
  }
  // Packing makes n arcs take n - 1 elements. This has to be checked before the loop below fills
  // subIds.
  if (arcs.size() - 1 > SNMP_MAX_SUBIDS) {
    *why = "more than 65 arcs";
    return false;
  }
  SnmpOid oid{};
  oid.subIds[oid.count++] = static_cast<uint16_t>(first);
  for (size_t k = 2; k < arcs.size(); ++k) {
    oid.subIds[oid.count++] = static_cast<uint16_t>(arcs[k]);
  }
  *out = oid;
  return true;
}

std::string OidFormat(const SnmpOid& oid) {
  std::string out;
  // A count beyond the array is cut to its capacity, so a damaged record cannot cause a read past
  // subIds.
  const uint16_t count = oid.count <= SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  if (count == 0) return out;
  // Elements of 80 and above all belong to arc 2, whose second arc may be
  // 40 or more.
  const uint32_t first = oid.subIds[0];
  // 43 gives 1 and 3; 1079 gives 2 and 999, where a plain division by 40 would give 26 and 39.
  const uint32_t x = first < 80 ? first / 40 : 2;
  out += '.';
  out += std::to_string(x);
  out += '.';
  out += std::to_string(first - 40 * x);
  for (uint16_t i = 1; i < count; ++i) {
    out += '.';
    out += std::to_string(oid.subIds[i]);
  }
  return out;
}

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
