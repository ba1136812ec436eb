// Reading BER by hand, for what the library's decoder does not hand the
// agent: request-ids and names in full, and SNMPv2c requests.
#ifndef VANTSNMP_TOOLS_AGENT_BER_READ_H
#define VANTSNMP_TOOLS_AGENT_BER_READ_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsnmp::agent {

// One element's header at data[pos]: its tag, the size of tag and length
// octets, and the contents' length, all proved to lie within size, so that
// callers read the contents without further checks.
inline bool ReadTlv(const uint8_t* data, size_t size, size_t pos, uint8_t* tag,
                    size_t* header, size_t* length) {
  if (pos + 2 > size) return false;
  *tag = data[pos];
  size_t n = data[pos + 1];
  size_t h = 2;
  if (n & 0x80) {
    const size_t octets = n & 0x7F;
    if (octets == 0 || octets > 4 || pos + 2 + octets > size) return false;
    n = 0;
    for (size_t i = 0; i < octets; ++i) n = (n << 8) | data[pos + 2 + i];
    h += octets;
  }
  if (pos + h + n > size) return false;
  *header = h;
  *length = n;
  return true;
}

// One element at data[pos], proved to lie within [pos, end): where its tag
// starts, where its contents start, and one past them. The one reader of
// element headers for the agent, its fault injection and the fuzzers, so
// that they agree on every length form (up to four length octets).
struct Element {
  uint8_t tag = 0;
  size_t start = 0;
  size_t contents = 0;
  size_t end = 0;
};

inline bool ReadElement(const uint8_t* data, size_t end, size_t pos, Element* e) {
  size_t header = 0, length = 0;
  if (!ReadTlv(data, end, pos, &e->tag, &header, &length)) return false;
  e->start = pos;
  e->contents = pos + header;
  e->end = pos + header + length;
  return true;
}

// OBJECT IDENTIFIER contents octets back into sub-identifiers of up to 32
// bits (the first two arcs stay combined).
inline bool ReadArcs(const uint8_t* c, size_t n, std::vector<uint32_t>* out) {
  out->clear();
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    v = (v << 7) | (c[i] & 0x7Fu);
    if (v > UINT32_MAX) return false;
    if ((c[i] & 0x80) == 0) {
      out->push_back(static_cast<uint32_t>(v));
      v = 0;
    } else if (i + 1 == n) {
      return false;
    }
  }
  return true;
}

// An INTEGER's contents as a signed value; false when empty or wider than
// 64 bits.
inline bool ReadSigned(const uint8_t* c, size_t n, int64_t* out) {
  if (n == 0 || n > 8) return false;
  uint64_t v = (c[0] & 0x80) ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | c[i];
  *out = static_cast<int64_t>(v);
  return true;
}

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_BER_READ_H
