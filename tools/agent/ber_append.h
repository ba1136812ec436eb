// Forward BER for the answers the agent makes by hand: those the library's
// records cannot hold (SNMPv2c among them) and the deliberately broken ones
// of its fault modes.
#ifndef VANTSNMP_TOOLS_AGENT_BER_APPEND_H
#define VANTSNMP_TOOLS_AGENT_BER_APPEND_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsnmp::agent {

// Appends tag, a definite length (short form, or long form in one or two
// octets) and contents to *out. Contents above 65535 bytes are never made
// here: no datagram holds them.
inline void AppendTlv(std::vector<uint8_t>* out, uint8_t tag,
                      const std::vector<uint8_t>& contents) {
  out->push_back(tag);
  const size_t n = contents.size();
  if (n < 0x80) {
    out->push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xFF) {
    out->push_back(0x81);
    out->push_back(static_cast<uint8_t>(n));
  } else {
    out->push_back(0x82);
    out->push_back(static_cast<uint8_t>(n >> 8));
    out->push_back(static_cast<uint8_t>(n));
  }
  out->insert(out->end(), contents.begin(), contents.end());
}

// Size of a whole element whose contents are n bytes, as AppendTlv makes it.
inline size_t TlvSize(size_t n) { return 1 + (n < 0x80 ? 1 : n <= 0xFF ? 2 : 3) + n; }

// Base-128 contents octets of an OBJECT IDENTIFIER from its sub-identifiers
// (the first two arcs combined).
inline void AppendArcs(std::vector<uint8_t>* out, const std::vector<uint32_t>& arcs) {
  for (uint32_t v : arcs) {
    int top = 0;
    while (top < 4 && (v >> (7 * (top + 1))) != 0) ++top;
    for (int k = top; k >= 0; --k) {
      out->push_back(static_cast<uint8_t>(((v >> (7 * k)) & 0x7F) | (k != 0 ? 0x80 : 0)));
    }
  }
}

// An element of an unsigned value (Counter, Gauge, TimeTicks, Counter64):
// minimal octets, with the leading zero octet that keeps a top bit from
// reading as a sign, so a Counter64 takes up to nine.
inline void AppendUnsigned(std::vector<uint8_t>* out, uint8_t tag, uint64_t value) {
  int octets = 1;
  while (octets < 8 && (value >> (8 * octets)) != 0) ++octets;
  const bool pad = ((value >> (8 * (octets - 1))) & 0x80) != 0;
  out->push_back(tag);
  out->push_back(static_cast<uint8_t>(octets + (pad ? 1 : 0)));
  if (pad) out->push_back(0);
  for (int k = octets - 1; k >= 0; --k) out->push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// An INTEGER element of minimal two's-complement octets.
inline void AppendSigned(std::vector<uint8_t>* out, uint8_t tag, int64_t value) {
  int octets = 8;
  while (octets > 1) {
    const int64_t top = value >> (8 * (octets - 1));  // arithmetic shift
    const bool signBelow = ((value >> (8 * (octets - 2))) & 0x80) != 0;
    if (!((top == 0 && !signBelow) || (top == -1 && signBelow))) break;
    --octets;
  }
  out->push_back(tag);
  out->push_back(static_cast<uint8_t>(octets));
  for (int k = octets - 1; k >= 0; --k) out->push_back(static_cast<uint8_t>(value >> (8 * k)));
}

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_BER_APPEND_H
