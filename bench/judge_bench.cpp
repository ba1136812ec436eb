// The answer judge on the library's request path: the verdict on a
// one-binding and a twenty-binding GetResponse, each checked against its
// request's names, beside SnmpDecode of the same message into a record
// (what the transaction does next with an answer) as the baseline from the
// same run. The judge keeps nothing, so it must cost less than the decode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "codec/answer_judge.h"
#include "frame/vantsnmp.h"

namespace {

SnmpPdu Response(uint32_t bindings) {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = SNMP_PDU_RESPONSE;
  pdu.requestId = 12345;
  std::strcpy(pdu.community, "public");
  for (uint16_t i = 0; i < bindings; ++i) {
    SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
    const uint16_t name[] = {43, 6, 1, 2, 1, 2, 2, 1, uint16_t(1 + i % 10), uint16_t(1 + i / 10)};
    vb.name.count = 10;
    std::memcpy(vb.name.subIds, name, sizeof name);
    vb.valueType = i % 2 == 0 ? SNMP_TYPE_COUNTER : SNMP_TYPE_OCTETSTRING;
    vb.intValue = 1000003u * (i + 1);
    vb.valueLen = 12;
    std::memcpy(vb.valueText, "eth0 uplink ", 12);
  }
  return pdu;
}

std::vector<uint8_t> Encoded(const SnmpPdu& pdu) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return std::vector<uint8_t>(start, start + length);
}

// Awaits request 12345 and the record's names, as a session's
// transaction does.
class Awaiting final : public vsnmp::AnswerMatcher {
 public:
  explicit Awaiting(const SnmpPdu& request) : request_(request) {}
  bool AwaitsRequest(int64_t id) override { return id == 12345; }
  bool AwaitsBindings(uint32_t count) override { return count == request_.varBindCount; }
  bool AwaitsBinding(uint32_t i, const vsnmp::AnswerName& name, uint8_t tag) override {
    const SnmpOid& asked = request_.varBinds[i].name;
    return vsnmp::SNMPAnswerNameFits(SNMP_PDU_GET, asked.subIds, asked.count, name, tag);
  }

 private:
  const SnmpPdu& request_;
};

void Judge(benchmark::State& state, uint32_t bindings) {
  const SnmpPdu request = Response(bindings);
  const std::vector<uint8_t> message = Encoded(request);
  Awaiting matcher(request);
  int32_t status = 0;
  if (!vsnmp::SNMPJudgeAnswer(message.data(), uint16_t(message.size()), SNMP_DEC_SKIPSTRAY,
                              matcher, &status)) {
    state.SkipWithError("not judged an answer");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vsnmp::SNMPJudgeAnswer(
        message.data(), uint16_t(message.size()), SNMP_DEC_SKIPSTRAY, matcher, &status));
  }
}

void DecodeBaseline(benchmark::State& state, uint32_t bindings) {
  const std::vector<uint8_t> message = Encoded(Response(bindings));
  SnmpPdu out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        SnmpDecode(message.data(), uint16_t(message.size()), &out, 1, SNMP_DEC_SKIPSTRAY));
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(Judge, Response1, 1);
BENCHMARK_CAPTURE(Judge, Response20, 20);
BENCHMARK_CAPTURE(DecodeBaseline, Response1, 1);
BENCHMARK_CAPTURE(DecodeBaseline, Response20, 20);

}  // namespace

BENCHMARK_MAIN();
