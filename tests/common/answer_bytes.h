// Answers made by hand, byte by byte, for tests whose agent must send what
// the library's record cannot hold or would never write: SNMPv2c, wide
// arcs, empty identifiers, Counter64. The request-id is 0; the agent puts
// the request's own in with WithRequestIdOf (loopback_peer.h).
#ifndef VANTSNMP_TESTS_COMMON_ANSWER_BYTES_H
#define VANTSNMP_TESTS_COMMON_ANSWER_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/agent/ber_append.h"

namespace vsnmp::testkit {

using Bytes = std::vector<uint8_t>;

inline Bytes Tlv(uint8_t tag, const Bytes& contents) {
  Bytes out;
  agent::AppendTlv(&out, tag, contents);
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A GetResponse of version (0 SNMPv1, 1 SNMPv2c) and community "public"
// with the bindings given (each an encoded VarBind), error-status and
// error-index given.
inline Bytes Response(uint8_t version, const std::vector<Bytes>& bindings, uint8_t error = 0,
                      uint8_t index = 0) {
  Bytes list;
  for (const Bytes& b : bindings) list.insert(list.end(), b.begin(), b.end());
  const Bytes pdu = Tlv(0xA2, Cat({Tlv(0x02, {0}), Tlv(0x02, {error}), Tlv(0x02, {index}),
                                   Tlv(0x30, list)}));
  return Tlv(0x30, Cat({Tlv(0x02, {version}), Tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}), pdu}));
}

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_ANSWER_BYTES_H
