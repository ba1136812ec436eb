#include "common/index_parse.h"

#include <cstdint>

namespace vsnmp::tool {

namespace {

constexpr uint64_t kMaxArc = 0xFFFFFFFFu;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appended, not assigned: GCC 12 at -O3 warns falsely of overlap when a
// literal is assigned to a string.
void Tell(std::string* why, const char* text) {
  why->clear();
  why->append(text);
}

// The index objects of the entry a column belongs to, in order; empty for
// any other object, or when one of them is not known.
std::vector<const MibObject*> IndexObjects(const MibObject& object) {
  std::vector<const MibObject*> out;
  if (object.kind != "column" || object.oid.count < 2) return out;
  SnmpOid entryOid = object.oid;
  --entryOid.count;
  const MibObject* entry = MibLongestPrefix(entryOid);
  if (entry == nullptr || entry->kind != "entry" || entry->oid.count != entryOid.count) return out;
  for (const std::string& name : entry->index) {
    const MibObject* index = MibFind(entry->module, name);
    if (index == nullptr) index = MibFind("", name);
    if (index == nullptr) return {};
    out.push_back(index);
  }
  if (entry->impliedLast && !out.empty()) out.push_back(nullptr);  // marks the last IMPLIED
  return out;
}

// "127.0.0.1" into its four bytes; false for anything else.
bool Ipv4Bytes(const std::string& text, std::string* bytes) {
  std::string out;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    const size_t start = i;
    unsigned value = 0;
    while (i < text.size() && IsDigit(text[i]) && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    }
    if (i == start || value > 255) return false;
    out += static_cast<char>(value);
  }
  if (i != text.size()) return false;
  *bytes = out;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "00:00:...:01", sixteen pairs of hex digits as an IPv6 address index
// prints; false for anything else.
bool Ipv6Bytes(const std::string& text, std::string* bytes) {
  if (text.size() != 16 * 3 - 1) return false;
  std::string out;
  for (size_t k = 0; k < 16; ++k) {
    const size_t at = k * 3;
    if (k > 0 && text[at - 1] != ':') return false;
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  *bytes = out;
  return true;
}

}  // namespace

bool IndexParse(const MibObject& object, const std::string& text, std::vector<uint32_t>* arcs,
                std::string* why) {
  const std::vector<const MibObject*> indexes = IndexObjects(object);
  const bool impliedLast = !indexes.empty() && indexes.back() == nullptr;
  const size_t indexCount = impliedLast ? indexes.size() - 1 : indexes.size();
  // Which index object the next part begins, while the parts typed keep in
  // step with the index; arcs still owed to the one begun by a number.
  bool tracking = indexCount > 0;
  size_t k = 0;
  uint64_t owed = 0;
  int64_t lastInteger = -1;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '.') {
      Tell(why, "\"");
      why->push_back(text[i]);
      why->append("\" where a dot should be");
      return false;
    }
    ++i;
    if (i == text.size()) {
      Tell(why, "a trailing dot");
      return false;
    }
    if (tracking && k >= indexCount) tracking = false;
    const MibObject* index = tracking ? indexes[k] : nullptr;
    const bool implied = tracking && impliedLast && k + 1 == indexCount;
    const char c = text[i];
    if (c == '"' || c == '\'') {
      std::string bytes;
      size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) {
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        bytes += text[j];
      }
      if (j == text.size()) {
        Tell(why, "a quoted string without its closing quote");
        return false;
      }
      i = j + 1;
      if (i < text.size() && text[i] != '.') {
        Tell(why, "\"");
        why->push_back(text[i]);
        why->append("\" after a quoted string");
        return false;
      }
      // An InetAddress index as printed after its InetAddressType, not
      // the text's own bytes.
      if (tracking && owed == 0 && c == '"' && index->syntax == "InetAddress") {
        std::string address;
        if ((lastInteger == 1 && Ipv4Bytes(bytes, &address)) ||
            (lastInteger == 2 && Ipv6Bytes(bytes, &address))) {
          bytes = address;
        }
      }
      if (c == '"') arcs->push_back(static_cast<uint32_t>(bytes.size()));
      for (char b : bytes) arcs->push_back(static_cast<uint8_t>(b));
      if (tracking && owed == 0) {
        ++k;
      } else {
        tracking = false;
      }
      lastInteger = -1;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && text[i] != '.') ++i;
    const std::string part = text.substr(start, i - start);
    if (part.empty()) {
      Tell(why, "two dots with nothing between them");
      return false;
    }
    if (IsDigit(part[0])) {
      uint64_t value = 0;
      for (char d : part) {
        if (!IsDigit(d)) {
          Tell(why, "\"");
          why->push_back(d);
          why->append("\" after a number");
          return false;
        }
        value = value * 10 + static_cast<uint64_t>(d - '0');
        if (value > kMaxArc) {
          *why = "arc " + part + " is above 4294967295, the most an arc can be";
          return false;
        }
      }
      arcs->push_back(static_cast<uint32_t>(value));
      if (!tracking) continue;
      if (owed > 0) {
        if (--owed == 0) ++k;
        continue;
      }
      lastInteger = -1;
      if (index->base == "integer") {
        lastInteger = static_cast<int64_t>(value);
        ++k;
      } else if (index->base == "ipaddress") {
        owed = 3;
      } else if ((index->base == "string" || index->base == "oid") && !implied) {
        owed = value;  // the length, then that many arcs
        if (owed == 0) ++k;
      } else {
        tracking = false;  // an IMPLIED index runs to the end
      }
      continue;
    }
    // A label stands for its number where the index is enumerated.
    if (tracking && owed == 0 && index->base == "integer") {
      bool found = false;
      for (const auto& [number, label] : index->enums) {
        if (label == part && number >= 0 && static_cast<uint64_t>(number) <= kMaxArc) {
          arcs->push_back(static_cast<uint32_t>(number));
          lastInteger = number;
          found = true;
          break;
        }
      }
      if (found) {
        ++k;
        continue;
      }
      *why = "\"" + part + "\" is neither a number nor a label of " + index->name;
      return false;
    }
    *why = "\"" + part + "\" where a number should be";
    return false;
  }
  return true;
}

}  // namespace vsnmp::tool
