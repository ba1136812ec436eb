// Helpers shared by the codec tests: hex text to bytes and back, a tiny BER
// writer that is independent of the library's encoder (so decoder tests do
// not lean on the code under test), and record builders.
#ifndef VANTSNMP_TESTS_CODEC_CODEC_FIXTURES_H
#define VANTSNMP_TESTS_CODEC_CODEC_FIXTURES_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/vantsnmp.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// "30 0E 2b" or "300e2b": whitespace is ignored.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// tag, definite length (short or long form as needed), contents.
// The tag and length octets are put together first, the vector sized once
// and both parts copied in: GCC 12 at -O3 takes a vector's growth by
// insert, once inlined into a caller with known sizes, for a write out of
// bounds (-Warray-bounds).
inline Bytes Tlv(uint8_t tag, const Bytes& contents) {
  const size_t n = contents.size();
  uint8_t head[4] = {tag};
  size_t headLength = 1;
  if (n < 0x80) {
    head[headLength++] = static_cast<uint8_t>(n);
  } else if (n < 0x100) {
    head[headLength++] = 0x81;
    head[headLength++] = static_cast<uint8_t>(n);
  } else {
    head[headLength++] = 0x82;
    head[headLength++] = static_cast<uint8_t>(n >> 8);
    head[headLength++] = static_cast<uint8_t>(n);
  }
  Bytes out(headLength + n);
  std::memcpy(out.data(), head, headLength);
  if (n != 0) std::memcpy(out.data() + headLength, contents.data(), n);
  return out;
}

inline Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }
inline Bytes Int1(uint8_t v) { return Bytes{0x02, 0x01, v}; }
inline Bytes Str(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }

// 1.3.6.1.2.1.1.<leaf>.0
inline Bytes SysName(uint8_t leaf) {
  return Tlv(0x06, Bytes{0x2B, 6, 1, 2, 1, 1, leaf, 0});
}

// A whole message: version 0, community, a PDU of the given tag with
// request-id, error-status, error-index and the given VarBind elements.
inline Bytes Message(uint8_t pduTag, uint8_t requestId, uint8_t errorStatus,
                     uint8_t errorIndex, const std::vector<Bytes>& varBinds,
                     const std::string& community = "public") {
  Bytes list;
  for (const Bytes& vb : varBinds) list.insert(list.end(), vb.begin(), vb.end());
  return Seq({Int1(0), Str(community),
              Tlv(pduTag, Cat({Int1(requestId), Int1(errorStatus),
                               Int1(errorIndex), Tlv(0x30, list)}))});
}

// A GetResponse with one binding, sysName-like name and the given value.
inline Bytes OneValue(const Bytes& value) {
  return Message(0xA2, 1, 0, 0, {Seq({SysName(5), value})});
}

inline SnmpOid Oid(std::initializer_list<uint16_t> elements) {
  SnmpOid oid{};
  for (uint16_t e : elements) oid.subIds[oid.count++] = e;
  return oid;
}

inline std::vector<uint16_t> Elements(const SnmpOid& oid) {
  return std::vector<uint16_t>(oid.subIds, oid.subIds + oid.count);
}

// A record ready to encode: GetRequest, request-id 1, no error, the given
// community, no bindings.
inline SnmpPdu Request(uint32_t pduType = SNMP_PDU_GET, const char* community = "") {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = pduType;
  pdu.requestId = 1;
  std::snprintf(pdu.community, sizeof pdu.community, "%s", community);
  return pdu;
}

inline SnmpVarBind& AddBinding(SnmpPdu& pdu, const SnmpOid& name,
                               uint8_t valueType = SNMP_TYPE_NULL) {
  SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
  vb.name = name;
  vb.valueType = valueType;
  return vb;
}

// Encodes into a 65535-byte buffer; returns the message, or empty on error
// (status in *status when given).
inline Bytes Encode(const SnmpPdu& pdu, int32_t* status = nullptr) {
  static std::vector<uint8_t> buffer(65535);
  uint8_t* start = nullptr;
  uint16_t length = 0;
  const int32_t s = SnmpEncode(&pdu, buffer.data(),
                               static_cast<uint16_t>(buffer.size()), &start, &length);
  if (status) *status = s;
  if (s != SNMP_OK) return {};
  return Bytes(start, start + length);
}

// Decodes from an exactly-sized heap copy, so AddressSanitizer sees any read
// past the end.
inline int32_t Decode(const Bytes& message, SnmpPdu* pdu, uint32_t flags = 0) {
  std::vector<uint8_t> exact(message);
  return SnmpDecode(exact.empty() ? nullptr : exact.data(),
                    static_cast<uint16_t>(exact.size()), pdu, 1, flags);
}

}  // namespace codec_test

#endif  // VANTSNMP_TESTS_CODEC_CODEC_FIXTURES_H
