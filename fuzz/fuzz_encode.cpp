// SnmpEncode on records built from any bytes: broken counts, unterminated
// communities, lengths past their fields and buffers of any size must be
// refused, never read or written past. Every result, and every byte left in
// the buffer, must equal the reference encoder's (the scratch-and-copy
// encoder SnmpEncode replaced). What encodes must decode to the same
// bindings.
#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/vantsnmp.h"
#include "tests/codec/reference_encoder.h"

namespace {

// Takes input bytes in order; zeros once they run out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  uint8_t U8() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

 private:
  const uint8_t* p_;
  size_t left_;
};

void FillOid(Reader& in, SnmpOid& oid) {
  oid.count = in.U8();  // up to 255: above 64 must be refused
  const uint16_t filled = oid.count < SNMP_MAX_SUBIDS ? oid.count : SNMP_MAX_SUBIDS;
  for (uint16_t i = 0; i < filled; ++i) oid.subIds[i] = in.U16();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint16_t bufferSize = in.U16();
  // The record on the heap, so a read past it is caught.
  std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
  std::memset(pdu.get(), 0, sizeof *pdu);
  pdu->pduType = 0x9E + in.U8() % 8;  // around the four accepted types
  pdu->varBindCount = in.U8() % 24;    // past 20 now and then
  pdu->requestId = in.U16();
  pdu->errorStatus = in.U8();
  pdu->errorIndex = in.U8();
  const uint8_t communityLength = in.U8() % 32;  // 30 and 31: no terminator
  for (uint8_t i = 0; i < communityLength && i < sizeof pdu->community; ++i) {
    pdu->community[i] = static_cast<char>(1 + in.U8() % 255);
  }
  for (SnmpVarBind& vb : pdu->varBinds) {
    vb.valueType = in.U8();
    vb.valueLen = in.U16();
    vb.intValue = in.U32();
    for (uint8_t& b : vb.ipAddr) b = in.U8();
    FillOid(in, vb.name);
    FillOid(in, vb.oidValue);
    std::memset(vb.valueText, 'v', sizeof vb.valueText);
  }

  const size_t allocated = bufferSize == 0 ? 1 : bufferSize;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[allocated]);
  std::unique_ptr<uint8_t[]> expected(new uint8_t[allocated]);
  std::memset(buffer.get(), 0x5A, allocated);
  std::memset(expected.get(), 0x5A, allocated);
  uint8_t* start = nullptr;
  uint16_t length = 0;
  const int32_t status = SnmpEncode(pdu.get(), buffer.get(), bufferSize, &start, &length);
  uint8_t* expectedStart = nullptr;
  uint16_t expectedLength = 0;
  const int32_t expectedStatus = reference::ReferenceEncode(
      pdu.get(), expected.get(), bufferSize, &expectedStart, &expectedLength);
  if (status != expectedStatus || length != expectedLength ||
      (start == nullptr) != (expectedStart == nullptr) ||
      (start != nullptr && start - buffer.get() != expectedStart - expected.get()) ||
      std::memcmp(buffer.get(), expected.get(), allocated) != 0) {
    __builtin_trap();
  }
  if (status != SNMP_OK) {
    if (status != SNMP_ERR_BADARG && status != SNMP_ERR_BADTYPE &&
        status != SNMP_ERR_BADCOUNT && status != SNMP_ERR_TOOBIG) {
      __builtin_trap();
    }
    return 0;
  }
  if (start != buffer.get() + bufferSize - length || length == 0) __builtin_trap();
  if (pdu->varBindCount == 0) return 0;  // an empty list does not decode
  std::unique_ptr<SnmpPdu> back(new SnmpPdu);
  const int32_t decoded = SnmpDecode(start, length, back.get(), 1, 0);
  if (pdu->errorStatus != 0 && pdu->errorIndex > SNMP_MAX_VARBINDS) {
    if (decoded != SNMP_ERR_BADPACKET) __builtin_trap();
    return 0;
  }
  if (decoded != SNMP_OK && !SNMP_IS_AGENT_CLASS(decoded)) __builtin_trap();
  if (back->varBindCount != pdu->varBindCount || back->requestId != pdu->requestId ||
      std::strcmp(back->community, pdu->community) != 0) {
    __builtin_trap();
  }
  for (uint32_t k = 0; k < pdu->varBindCount; ++k) {
    const SnmpVarBind& a = pdu->varBinds[k];
    const SnmpVarBind& b = back->varBinds[k];
    if (a.valueType != b.valueType || a.name.count != b.name.count ||
        std::memcmp(a.name.subIds, b.name.subIds, 2u * a.name.count) != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
