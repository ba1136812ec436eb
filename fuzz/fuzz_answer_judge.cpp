// The answer judge's verdict on any bytes against the full path it stands
// in for (tests/codec/answer_oracle.h): SnmpDecode into a record, then each
// rule of an answer checked the long way, through a matcher of two
// requests in flight. The two must agree on the verdict, on the request
// found and, for an answer, on the decoder's result. The first input byte
// chooses the flags (low five bits) and how the awaited request's names
// differ from the names the datagram carries (top three); the next two the
// request identifier awaited, so that matching and non-matching
// identifiers (0 among them) both come up. The rest is the datagram.
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/answer_judge.h"
#include "frame/vantsnmp.h"
#include "tests/codec/answer_oracle.h"

namespace {

using answer_oracle::Arcs;
using answer_oracle::Awaited;

// The names asked, made from those the datagram's record holds.
Awaited Request(int64_t id, uint32_t mode, const SnmpPdu& answer) {
  Awaited a{id, SNMP_PDU_GET, {}};
  for (uint32_t k = 0; k < answer.varBindCount; ++k) {
    const SnmpOid& n = answer.varBinds[k].name;
    a.names.emplace_back(n.subIds, n.subIds + n.count);
  }
  switch (mode) {
    case 2: a.pduType = SNMP_PDU_GETNEXT; break;  // equal: only exceptions pass
    case 3:  // each asked name one arc shorter: the answer's come after
      a.pduType = SNMP_PDU_GETNEXT;
      for (Arcs& n : a.names) {
        if (!n.empty()) n.pop_back();
      }
      break;
    case 4:
      if (!a.names.empty()) a.names.pop_back();
      break;
    case 5:
      if (!a.names.empty() && !a.names[0].empty()) ++a.names[0].back();
      break;
    case 6: a.pduType = SNMP_PDU_SET; break;
    default: break;
  }
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t flags = data[0] & 0x1F;
  const uint32_t mode = data[0] >> 5;
  const int64_t expectedId = (data[1] << 8) | data[2];
  const size_t length = size - 3 > 0xFFFF ? 0xFFFF : size - 3;
  // An exactly-sized copy, so a read one past the end is caught.
  std::unique_ptr<uint8_t[]> message(new uint8_t[length == 0 ? 1 : length]);
  if (length) std::memcpy(message.get(), data + 3, length);
  const uint8_t* bytes = length ? message.get() : nullptr;
  const uint16_t n = static_cast<uint16_t>(length);

  // Zeroed: a datagram refused before the decoder clears it leaves it so.
  std::unique_ptr<SnmpPdu> record(new SnmpPdu());
  SnmpDecode(bytes, n, record.get(), 1, flags);
  // The awaited request and one whose id differs from it above 16 bits
  // only, so that only the whole id tells them apart.
  const std::vector<Awaited> table = {Request(expectedId, mode, *record),
                                      Request(expectedId + 0x10000, 0, *record)};
  answer_oracle::TableMatcher full(table);
  answer_oracle::TableMatcher judged(table);

  int32_t decoded = 0;
  const answer_oracle::Verdict verdict = answer_oracle::FullPath(bytes, n, flags, full, &decoded);
  if (verdict == answer_oracle::Verdict::kInconsistent) __builtin_trap();
  const bool wanted = verdict == answer_oracle::Verdict::kAnswer;

  int32_t status = 0x7EADBEEF;
  const bool got = vsnmp::SNMPJudgeAnswer(bytes, n, flags, judged, &status);
  if (got != wanted) __builtin_trap();
  if (got && (status != decoded || full.found() == nullptr || judged.found() == nullptr ||
              full.found()->id != judged.found()->id)) {
    __builtin_trap();
  }
  return 0;
}
