// The transaction's verdict on a datagram from its bytes against the full
// path it stands in for: SnmpDecode into a record, then acceptance of a
// usable GetResponse whose request-id element was present and equals the one
// sent. The two must agree on the verdict and, for an accepted answer, on
// the decoder's result, for any bytes. The first input byte chooses the
// flags (low five bits); the next two the request identifier expected, so
// that matching and non-matching identifiers (0 among them) both come up.
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/answer_judge.h"
#include "frame/vantsnmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t flags = data[0] & 0x1F;
  const uint16_t expectedId = static_cast<uint16_t>((data[1] << 8) | data[2]);
  const size_t length = size - 3 > 0xFFFF ? 0xFFFF : size - 3;
  // An exactly-sized copy, so a read one past the end is caught.
  std::unique_ptr<uint8_t[]> message(new uint8_t[length == 0 ? 1 : length]);
  if (length) std::memcpy(message.get(), data + 3, length);
  const uint8_t* bytes = length ? message.get() : nullptr;

  std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
  const int32_t decoded =
      SnmpDecode(bytes, static_cast<uint16_t>(length), pdu.get(), 1, flags);
  const bool usable = decoded == SNMP_OK || SNMP_IS_AGENT_CLASS(decoded);
  const bool wanted = usable && pdu->intSeen >= 2 &&
                      pdu->requestId == expectedId &&
                      pdu->pduType == SNMP_PDU_RESPONSE;

  int32_t status = 0x7EADBEEF;
  const bool judged = vsnmp::SNMPJudgeAnswer(
      bytes, static_cast<uint16_t>(length), expectedId, flags, &status);
  if (judged != wanted || (judged && status != decoded)) __builtin_trap();
  return 0;
}
