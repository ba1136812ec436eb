// SnmpEncode and SnmpDecode of three typical messages: a one-binding
// GetRequest, a twenty-binding GetRequest and a twenty-binding GetResponse
// with mixed values; and the answer judge's verdict on a one-binding and
// that twenty-binding GetResponse, which keeps nothing and so must cost
// less than their decoding. Each prints ns per message and messages per
// second. Beside them, as baselines from the same run: clearing one record
// (which every decoding starts with) and copying a message's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "codec/answer_judge.h"
#include "frame/vantsnmp.h"

namespace {

// Appends one binding and returns a reference to it, so the caller can fill in the value. It does
// not check for a full array: the caller keeps the count within varBinds. The record must start
// zeroed, because the count is the index of the next free slot.
SnmpVarBind& Add(SnmpPdu& pdu, uint16_t column, uint16_t row, uint8_t type) {
  SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
  // 1.3.6.1.2.1.2.2.1.column.row: a column of the interfaces table.
  const uint16_t name[] = {43, 6, 1, 2, 1, 2, 2, 1, column, row};
  // Must match the ten entries of name. The first, 43, packs the leading arcs 1.3 as 1 * 40 + 3.
  vb.name.count = 10;
  std::memcpy(vb.name.subIds, name, sizeof name);
  vb.valueType = type;
  return vb;
}

SnmpPdu Record(uint32_t pduType) {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = pduType;
  pdu.requestId = 12345;
  std::strcpy(pdu.community, "public");
  return pdu;
}

SnmpPdu Get1() {
  SnmpPdu pdu = Record(SNMP_PDU_GET);
  Add(pdu, 10, 1, SNMP_TYPE_NULL);
  return pdu;
}

SnmpPdu Get20() {
  SnmpPdu pdu = Record(SNMP_PDU_GET);
  // Gives twenty distinct names, row by row: i = 0 is column 1 of row 1, i = 9 column 10 of row 1,
  // i = 10 column 1 of row 2.
  for (uint16_t i = 0; i < 20; ++i) Add(pdu, uint16_t(1 + i % 10), uint16_t(1 + i / 10), SNMP_TYPE_NULL);
  return pdu;
}

SnmpPdu Response20() {
  SnmpPdu pdu = Record(SNMP_PDU_RESPONSE);
  const uint8_t types[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_COUNTER,
                           SNMP_TYPE_GAUGE,   SNMP_TYPE_TIMETICKS,   SNMP_TYPE_IPADDRESS,
                           SNMP_TYPE_OID,     SNMP_TYPE_COUNTER};
  for (uint16_t i = 0; i < 20; ++i) {
    SnmpVarBind& vb = Add(pdu, uint16_t(1 + i % 10), uint16_t(1 + i / 10), types[i % 8]);
    // Unsigned arithmetic that wraps modulo 2^32: i = 0 gives 977002931, and i = 4 is the first to
    // wrap, to 590047359. All value fields are set whatever the binding's type.
    vb.intValue = 1000003u * (i + 1) * 977u;
    vb.valueLen = 12;
    std::memcpy(vb.valueText, "eth0 uplink ", 12);
    const uint8_t ip[4] = {10, 0, uint8_t(i), 1};
    std::memcpy(vb.ipAddr, ip, 4);
    const uint16_t oid[] = {43, 6, 1, 4, 1, 9, 1, 516};
    vb.oidValue.count = 8;
    std::memcpy(vb.oidValue.subIds, oid, sizeof oid);
  }
  return pdu;
}

SnmpPdu Response1() {
  SnmpPdu pdu = Record(SNMP_PDU_RESPONSE);
  Add(pdu, 10, 1, SNMP_TYPE_COUNTER).intValue = 1000003u;
  return pdu;
}

// Copies from start, not from buffer, since the encoder reports where the message begins. An empty
// vector means that encoding failed.
std::vector<uint8_t> Encoded(const SnmpPdu& pdu) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return std::vector<uint8_t>(start, start + length);
}

// Call after the timed loop, when the iteration count is final.
void Rates(benchmark::State& state, size_t bytes) {
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The record is built once, outside the timing; a trial encoding supplies the message size and
// catches failure before the loop.
void Encode(benchmark::State& state, SnmpPdu (*make)()) {
  const SnmpPdu pdu = make();
  const size_t bytes = Encoded(pdu).size();
  if (bytes == 0) {
    state.SkipWithError("encoding failed");
    return;
  }
  uint8_t buffer[SNMP_MAX_MESSAGE];
  for (auto _ : state) {
    uint8_t* start = nullptr;
    uint16_t length = 0;
    benchmark::DoNotOptimize(SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length));
    // Together with the next line, this makes the compiler treat the encoded bytes as used, so the
    // work is not optimized away.
    benchmark::DoNotOptimize(start);
    benchmark::ClobberMemory();
  }
  Rates(state, bytes);
}

// The trial decoding passes flags 0, the timed one SNMP_DEC_SKIPSTRAY. The narrowing to uint16_t
// loses nothing, as Encoded takes its length from a uint16_t.
void Decode(benchmark::State& state, SnmpPdu (*make)()) {
  const std::vector<uint8_t> message = Encoded(make());
  SnmpPdu out;
  if (message.empty() ||
      SnmpDecode(message.data(), uint16_t(message.size()), &out, 1, 0) != SNMP_OK) {
    state.SkipWithError("decoding failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        SnmpDecode(message.data(), uint16_t(message.size()), &out, 1, SNMP_DEC_SKIPSTRAY));
    benchmark::ClobberMemory();
  }
  Rates(state, message.size());
}

// Awaits the record's request-id and names, as a session's transaction
// does.
class Awaiting final : public vsnmp::AnswerMatcher {
 public:
  explicit Awaiting(const SnmpPdu& request) : request_(request) {}
  bool AwaitsRequest(int64_t id) override { return id == request_.requestId; }
  bool AwaitsBindings(uint32_t count) override { return count == request_.varBindCount; }
  bool AwaitsBinding(uint32_t i, const vsnmp::AnswerName& name, uint8_t tag) override {
    const SnmpOid& asked = request_.varBinds[i].name;
    return vsnmp::SNMPAnswerNameFits(SNMP_PDU_GET, asked.subIds, asked.count, name, tag);
  }

 private:
  const SnmpPdu& request_;
};

void Judge(benchmark::State& state, SnmpPdu (*make)()) {
  const SnmpPdu request = make();
  const std::vector<uint8_t> message = Encoded(request);
  Awaiting matcher(request);
  int32_t status = 0;
  if (message.empty() ||
      !vsnmp::SNMPJudgeAnswer(message.data(), uint16_t(message.size()), SNMP_DEC_SKIPSTRAY,
                              matcher, &status)) {
    state.SkipWithError("not judged an answer");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vsnmp::SNMPJudgeAnswer(
        message.data(), uint16_t(message.size()), SNMP_DEC_SKIPSTRAY, matcher, &status));
  }
  Rates(state, message.size());
}

void BaselineClearRecord(benchmark::State& state) {
  SnmpPdu out;
  for (auto _ : state) {
    std::memset(&out, 0, sizeof out);
    benchmark::DoNotOptimize(&out);
    benchmark::ClobberMemory();
  }
  // Here the bytes are the size of the record in memory, not of an encoded message.
  Rates(state, sizeof out);
}

void BaselineCopyMessage(benchmark::State& state) {
  const std::vector<uint8_t> message = Encoded(Response20());
  uint8_t buffer[SNMP_MAX_MESSAGE];
  for (auto _ : state) {
    std::memcpy(buffer, message.data(), message.size());
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  Rates(state, message.size());
}

BENCHMARK_CAPTURE(Encode, Get1, Get1);
BENCHMARK_CAPTURE(Encode, Get20, Get20);
BENCHMARK_CAPTURE(Encode, Response20Mixed, Response20);
BENCHMARK_CAPTURE(Decode, Get1, Get1);
BENCHMARK_CAPTURE(Decode, Get20, Get20);
BENCHMARK_CAPTURE(Decode, Response20Mixed, Response20);
BENCHMARK_CAPTURE(Decode, Response1, Response1);
BENCHMARK_CAPTURE(Judge, Response1, Response1);
BENCHMARK_CAPTURE(Judge, Response20Mixed, Response20);
BENCHMARK(BaselineClearRecord);
BENCHMARK(BaselineCopyMessage);

}  // namespace

// Stays outside the unnamed namespace because it defines the program's main.
BENCHMARK_MAIN();
