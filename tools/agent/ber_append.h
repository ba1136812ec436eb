// Forward BER for the answers the agent makes by hand: those the library's
// records cannot hold and the deliberately broken ones of its fault modes.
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

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_BER_APPEND_H
