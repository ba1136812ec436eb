// SnmpDecode at depth 1 on any bytes. The first input byte chooses the decode
// flags; the rest is the message. Besides the sanitizers' checks, the record
// must come out within its own limits, and whatever decodes must encode
// without fault.
#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/vantsnmp.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool Terminated(const char* text, size_t capacity) {
  return std::memchr(text, '\0', capacity) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t flags = data[0] & 0x1F;
  const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
  // An exactly-sized copy, so a read one past the end is caught.
  std::unique_ptr<uint8_t[]> message(new uint8_t[length == 0 ? 1 : length]);
  if (length) std::memcpy(message.get(), data + 1, length);

  std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
  const int32_t status = SnmpDecode(length ? message.get() : nullptr,
                                    static_cast<uint16_t>(length), pdu.get(), 1, flags);
  Require(status == SNMP_OK || SNMP_IS_AGENT_CLASS(status) || status == SNMP_ERR_BADARG ||
          status == SNMP_ERR_BADPACKET || status == SNMP_ERR_OVERRUN ||
          status == SNMP_ERR_COMMUNITYONLY);
  if (length == 0) return 0;
  Require(pdu->varBindCount <= SNMP_MAX_VARBINDS);
  Require(Terminated(pdu->community, sizeof pdu->community));
  for (const SnmpVarBind& vb : pdu->varBinds) {
    Require(vb.valueLen <= SNMP_VALUE_TEXT_SIZE - 1);
    Require(Terminated(vb.valueText, sizeof vb.valueText));
    Require(vb.name.count <= SNMP_MAX_SUBIDS && vb.oidValue.count <= SNMP_MAX_SUBIDS);
  }

  if (status == SNMP_OK || SNMP_IS_AGENT_CLASS(status)) {
    // The encoder takes whatever the decoder made; it may refuse (a Trap,
    // an Opaque value, an empty name) but must not misbehave.
    static uint8_t out[65535];
    uint8_t* start = nullptr;
    uint16_t outLength = 0;
    const int32_t encoded = SnmpEncode(pdu.get(), out, sizeof out, &start, &outLength);
    if (encoded == SNMP_OK) {
      Require(start == out + sizeof out - outLength);
      std::unique_ptr<SnmpPdu> again(new SnmpPdu);
      const int32_t redecoded = SnmpDecode(start, outLength, again.get(), 1, 0);
      // No bindings encode to an empty list, which the decoder refuses.
      if (pdu->varBindCount > 0 && pdu->errorIndex <= SNMP_MAX_VARBINDS) {
        Require(redecoded == SNMP_OK || SNMP_IS_AGENT_CLASS(redecoded));
        Require(again->varBindCount == pdu->varBindCount);
        Require(again->requestId == pdu->requestId);
        Require(std::strcmp(again->community, pdu->community) == 0);
      }
    }
  }
  return 0;
}
