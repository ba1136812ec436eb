// vantsnmp beside net-snmp's C library, the same messages through both in
// one run:
//   - encoding a 1- and a 20-binding GetRequest (SnmpEncode against
//     snmp_build of an SNMPv1 PDU with the same community and names);
//   - decoding a 1- and a 20-binding GetResponse with mixed values, the very
//     bytes SnmpEncode wrote fed to SnmpDecode and to snmp_parse;
//   - GetRequest round trips on loopback against the in-process test agent
//     (SNMPGet / SNMPGetMulti against snmp_sess_synch_response), beside the
//     raw clients and the lanes of engine_bench (bench/agent_round_trips.h),
//     so the whole table comes from one run.
// Before timing, each pair is checked to do the same work: the two encoders
// are compared byte for byte, the two decoders' results value for value, and
// the agent's log shows that both clients sent requests of the same size.
// The final table gives ns per operation and the ratio net-snmp / vantsnmp.
//
// net-snmp reads no configuration here and keeps no state: its config,
// persistent and MIB directories all point into a temporary directory that
// is removed at the end.

// net-snmp first: it defines SNMP_ERR_TOOBIG as the agent's error-status 1,
// while our header uses the name for the library's own status. Nothing here
// needs net-snmp's meaning, so ours wins.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#undef SNMP_ERR_TOOBIG

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "bench/agent_round_trips.h"
#include "bench/alloc_count.h"
#include "bench/figures.h"
#include "bench/netsnmp_library.h"
#include "bench/udp_echo.h"
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/vantsnmp.h"
#include "tools/agent/agent.h"

namespace {

const char kCommunity[] = "public";
constexpr uint16_t kRequestId = 12345;

// ---- The messages ----

// The names are columns of the interfaces table, 1.3.6.1.2.1.2.2.1.column.row.
struct Name {
  uint16_t column;
  uint16_t row;
};

std::vector<Name> Names(int count) {
  std::vector<Name> names;
  for (int i = 0; i < count; ++i) {
    names.push_back({uint16_t(count == 1 ? 10 : 1 + i % 10), uint16_t(1 + i / 10)});
  }
  return names;
}

void SetName(SnmpOid* oid, Name n) {
  const uint16_t arcs[] = {43, 6, 1, 2, 1, 2, 2, 1, n.column, n.row};
  oid->count = 10;
  std::memcpy(oid->subIds, arcs, sizeof arcs);
}

std::vector<oid> FullName(Name n) { return {1, 3, 6, 1, 2, 1, 2, 2, 1, n.column, n.row}; }

std::unique_ptr<SnmpPdu> Record(uint32_t pduType) {
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  pdu->pduType = pduType;
  pdu->requestId = kRequestId;
  std::strcpy(pdu->community, kCommunity);
  return pdu;
}

std::unique_ptr<SnmpPdu> GetRecord(int count) {
  auto pdu = Record(SNMP_PDU_GET);
  for (Name n : Names(count)) {
    SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
    SetName(&vb.name, n);
    vb.valueType = SNMP_TYPE_NULL;
  }
  return pdu;
}

// The values cycle through every type a v1 agent answers with.
std::unique_ptr<SnmpPdu> ResponseRecord(int count) {
  static const uint8_t kTypes[] = {SNMP_TYPE_OCTETSTRING, SNMP_TYPE_INTEGER,
                                   SNMP_TYPE_COUNTER,     SNMP_TYPE_GAUGE,
                                   SNMP_TYPE_TIMETICKS,   SNMP_TYPE_IPADDRESS,
                                   SNMP_TYPE_OID,         SNMP_TYPE_COUNTER};
  auto pdu = Record(SNMP_PDU_RESPONSE);
  int i = 0;
  for (Name n : Names(count)) {
    SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
    SetName(&vb.name, n);
    vb.valueType = kTypes[i % 8];
    vb.intValue = 1000003u * uint32_t(i + 1) * 977u;
    vb.valueLen = 12;
    std::memcpy(vb.valueText, "eth0 uplink ", 12);
    const uint8_t ip[4] = {10, 0, uint8_t(i), 1};
    std::memcpy(vb.ipAddr, ip, 4);
    const uint16_t value[] = {43, 6, 1, 4, 1, 9, 1, 516};
    vb.oidValue.count = 8;
    std::memcpy(vb.oidValue.subIds, value, sizeof value);
    ++i;
  }
  return pdu;
}

std::vector<uint8_t> VantEncoded(const SnmpPdu& pdu) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return std::vector<uint8_t>(start, start + length);
}

// ---- net-snmp's side ----

using vsnmp::bench::NetSnmpLibrary;

NetSnmpLibrary* library = nullptr;

// The settings snmp_build and snmp_parse take from a session: SNMPv1 and our
// community. The session is never opened.
struct CodecSession {
  CodecSession() {
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
    session.community_len = std::strlen(kCommunity);
  }
  netsnmp_session session;
};

netsnmp_pdu* NetSnmpGet(int count) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = kRequestId;
  pdu->community = reinterpret_cast<u_char*>(strdup(kCommunity));
  pdu->community_len = std::strlen(kCommunity);
  for (Name n : Names(count)) {
    const std::vector<oid> name = FullName(n);
    snmp_add_null_var(pdu, name.data(), name.size());
  }
  return pdu;
}

// Returns the message's bytes, or nothing when snmp_build refused.
std::vector<uint8_t> NetSnmpEncoded(CodecSession& cs, netsnmp_pdu* pdu, u_char** buffer,
                                    size_t* size) {
  size_t offset = 0;
  if (snmp_build(buffer, size, &offset, &cs.session, pdu) != 0) return {};
  const u_char* start = *buffer + *size - offset;
  return std::vector<uint8_t>(start, start + offset);
}

// net-snmp's own receive path: a zeroed PDU, snmp_parse, and freeing the
// PDU with everything parse allocated for it.
netsnmp_pdu* NetSnmpParse(CodecSession& cs, const std::vector<uint8_t>& message) {
  auto* pdu = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
  if (snmp_parse(nullptr, &cs.session, pdu, const_cast<u_char*>(message.data()),
                 message.size()) != 0) {
    snmp_free_pdu(pdu);
    return nullptr;
  }
  return pdu;
}

// "" when net-snmp decoded the same bindings as our record holds.
std::string Compare(const SnmpPdu& ours, const netsnmp_pdu* theirs) {
  if (theirs->command != SNMP_MSG_RESPONSE || theirs->reqid != ours.requestId ||
      theirs->community_len != std::strlen(ours.community) ||
      std::memcmp(theirs->community, ours.community, theirs->community_len) != 0) {
    return "header differs";
  }
  const netsnmp_variable_list* v = theirs->variables;
  for (int i = 0; i < ours.varBindCount; ++i, v = v->next_variable) {
    if (v == nullptr) return "net-snmp has fewer bindings";
    const SnmpVarBind& vb = ours.varBinds[i];
    const std::string where = "binding " + std::to_string(i) + ": ";
    // Our names keep the first two arcs combined.
    if (v->name_length != size_t(vb.name.count) + 1 ||
        v->name[0] * 40 + v->name[1] != vb.name.subIds[0]) {
      return where + "name differs";
    }
    for (size_t k = 2; k < v->name_length; ++k) {
      if (v->name[k] != vb.name.subIds[k - 1]) return where + "name differs";
    }
    if (v->type != vb.valueType) return where + "type differs";
    bool same = true;
    switch (vb.valueType) {
      case SNMP_TYPE_INTEGER:
        same = uint32_t(*v->val.integer) == vb.intValue;
        break;
      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
        same = uint32_t(*v->val.integer) == vb.intValue;
        break;
      case SNMP_TYPE_OCTETSTRING:
        same = v->val_len == vb.valueLen &&
               std::memcmp(v->val.string, vb.valueText, vb.valueLen) == 0;
        break;
      case SNMP_TYPE_IPADDRESS:
        same = v->val_len == 4 && std::memcmp(v->val.string, vb.ipAddr, 4) == 0;
        break;
      case SNMP_TYPE_OID: {
        const size_t arcs = v->val_len / sizeof(oid);
        same = arcs == size_t(vb.oidValue.count) + 1 &&
               v->val.objid[0] * 40 + v->val.objid[1] == vb.oidValue.subIds[0];
        for (size_t k = 2; same && k < arcs; ++k) {
          same = v->val.objid[k] == vb.oidValue.subIds[k - 1];
        }
        break;
      }
      default:
        break;
    }
    if (!same) return where + "value differs";
  }
  return v == nullptr ? "" : "net-snmp has more bindings";
}

// ---- Encoding ----

void VantEncode(benchmark::State& state, int count) {
  const auto pdu = GetRecord(count);
  uint8_t buffer[SNMP_MAX_MESSAGE];
  for (auto _ : state) {
    uint8_t* start = nullptr;
    uint16_t length = 0;
    benchmark::DoNotOptimize(SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length));
    benchmark::DoNotOptimize(start);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(VantEncoded(*pdu).size());
}

void NetSnmpEncode(benchmark::State& state, int count) {
  CodecSession cs;
  netsnmp_pdu* pdu = NetSnmpGet(count);
  // One buffer for the whole run, as our side has: snmp_build grows it only
  // when a message does not fit.
  size_t size = SNMP_MAX_MESSAGE;
  auto* buffer = static_cast<u_char*>(malloc(size));
  const std::vector<uint8_t> theirs = NetSnmpEncoded(cs, pdu, &buffer, &size);
  const std::vector<uint8_t> ours = VantEncoded(*GetRecord(count));
  if (theirs.empty()) {
    state.SkipWithError("snmp_build failed");
  } else if (theirs != ours) {
    state.SkipWithError("net-snmp's message differs from SnmpEncode's");
  } else {
    for (auto _ : state) {
      size_t offset = 0;
      benchmark::DoNotOptimize(snmp_build(&buffer, &size, &offset, &cs.session, pdu));
      benchmark::DoNotOptimize(buffer);
      benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(theirs.size());
  }
  free(buffer);
  snmp_free_pdu(pdu);
}

// net-snmp's whole path to a message, as its client code takes it for every
// request: a new PDU, the bindings added, snmp_build, the PDU freed. Our
// side of the comparison is the same SnmpEncode case: its record is the
// caller's, filled once.
void NetSnmpEncodeFullPath(benchmark::State& state, int count) {
  CodecSession cs;
  std::vector<std::vector<oid>> names;
  for (Name n : Names(count)) names.push_back(FullName(n));
  size_t size = SNMP_MAX_MESSAGE;
  auto* buffer = static_cast<u_char*>(malloc(size));
  auto build = [&]() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_1;
    pdu->reqid = kRequestId;
    pdu->community = reinterpret_cast<u_char*>(strdup(kCommunity));
    pdu->community_len = std::strlen(kCommunity);
    for (const auto& name : names) snmp_add_null_var(pdu, name.data(), name.size());
    size_t offset = 0;
    const int status = snmp_build(&buffer, &size, &offset, &cs.session, pdu);
    snmp_free_pdu(pdu);
    return status == 0 ? offset : 0;
  };
  const size_t built = build();
  const std::vector<uint8_t> ours = VantEncoded(*GetRecord(count));
  if (built != ours.size() ||
      std::memcmp(buffer + size - built, ours.data(), ours.size()) != 0) {
    state.SkipWithError("net-snmp's message differs from SnmpEncode's");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(build());
    state.counters["bytes"] = double(built);
  }
  free(buffer);
}

// ---- Decoding ----

void VantDecode(benchmark::State& state, int count) {
  const std::vector<uint8_t> message = VantEncoded(*ResponseRecord(count));
  auto out = std::make_unique<SnmpPdu>();
  if (message.empty() ||
      SnmpDecode(message.data(), uint16_t(message.size()), out.get(), 1, 0) != SNMP_OK) {
    state.SkipWithError("SnmpDecode failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(SnmpDecode(message.data(), uint16_t(message.size()), out.get(),
                                        1, SNMP_DEC_SKIPSTRAY));
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(message.size());
}

void NetSnmpDecode(benchmark::State& state, int count) {
  CodecSession cs;
  const auto record = ResponseRecord(count);
  const std::vector<uint8_t> message = VantEncoded(*record);
  netsnmp_pdu* check = message.empty() ? nullptr : NetSnmpParse(cs, message);
  if (check == nullptr) {
    state.SkipWithError("snmp_parse failed");
    return;
  }
  const std::string difference = Compare(*record, check);
  snmp_free_pdu(check);
  if (!difference.empty()) {
    state.SkipWithError(("net-snmp decoded otherwise: " + difference).c_str());
    return;
  }
  for (auto _ : state) {
    netsnmp_pdu* pdu = NetSnmpParse(cs, message);
    benchmark::DoNotOptimize(pdu);
    snmp_free_pdu(pdu);
  }
  state.counters["bytes"] = double(message.size());
}

// Every SnmpDecode starts by clearing the caller's whole record, twenty
// bindings with their 1025-byte text fields; this is that share of it.
void VantClearRecord(benchmark::State& state) {
  auto out = std::make_unique<SnmpPdu>();
  for (auto _ : state) {
    std::memset(out.get(), 0, sizeof(SnmpPdu));
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(sizeof(SnmpPdu));
}

// ---- Round trips ----

// The agent both clients talk to: lane 0 of the round-trip cases, serving
// the system group and twenty columns of the interfaces table.
vsnmp::agent::Agent& TheAgent() { return vsnmp::bench::LaneAgent(0); }

using ByteNames = vsnmp::bench::RequestNames;

// One request of each client, sent again after its timed loop with the
// agent's log cleared (the log keeps only the first datagrams of a long run),
// to check that both sent the same request and to print what they sent.
std::map<int, vsnmp::agent::Reception> vantRequest;
std::map<int, vsnmp::agent::Reception> netSnmpRequest;

template <typename Request>
vsnmp::agent::Reception Logged(Request request) {
  TheAgent().ClearReceived();
  if (!request()) return {};
  const auto received = TheAgent().Received();
  return received.empty() ? vsnmp::agent::Reception{} : received.front();
}

// The request SNMPGet or SNMPGetMulti sends to lane 0, as the agent logs it.
vsnmp::agent::Reception VantRequest(int count) {
  const ByteNames names(count);
  SnmpSession* session = nullptr;
  SNMPInit(&session);
  uint16_t localPort = 0;
  const int fd = vsnmp::bench::LoopbackSocket(&localPort);
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "bench", nullptr, 0, static_cast<uint32_t>(fd), 0,
                   XPORT_FAMILY_IP);
  const sockaddr_in to = vsnmp::bench::Loopback(TheAgent().Port());
  std::memcpy(addr.sockAddr, &to, sizeof to);
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  const vsnmp::agent::Reception logged = Logged([&]() {
    std::strcpy(pdu->community, kCommunity);
    const int32_t status =
        count == 1 ? SNMPGet(session, &addr, names.pointers[0], names.lengths[0], pdu.get())
                   : SNMPGetMulti(session, &addr, names.pointers.data(), names.lengths.data(),
                                  uint16_t(count), pdu.get());
    return status == SNMP_OK && pdu->varBindCount == count;
  });
  close(fd);
  SNMPExit(session);
  return logged;
}

void NetSnmpRoundTrip(benchmark::State& state, int count) {
  vsnmp::agent::Agent& agent = TheAgent();
  netsnmp_session settings;
  snmp_sess_init(&settings);
  const std::string peer = "udp:127.0.0.1:" + std::to_string(agent.Port());
  settings.peername = const_cast<char*>(peer.c_str());
  settings.version = SNMP_VERSION_1;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
  settings.community_len = std::strlen(kCommunity);
  settings.retries = 0;
  settings.timeout = 1000000;  // microseconds
  void* session = snmp_sess_open(&settings);
  if (session == nullptr) {
    state.SkipWithError("snmp_sess_open failed");
    return;
  }
  const ByteNames names(count);
  std::vector<std::vector<oid>> full;
  for (const auto& a : names.arcs) full.emplace_back(a.begin(), a.end());
  // net-snmp's usual client code: a new PDU per request, which the library
  // frees once sent, and the answer freed by the caller.
  auto once = [&]() {
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    for (const auto& name : full) snmp_add_null_var(request, name.data(), name.size());
    netsnmp_pdu* response = nullptr;
    const int status = snmp_sess_synch_response(session, request, &response);
    bool good = status == STAT_SUCCESS && response != nullptr && response->errstat == 0;
    if (good) {
      int answered = 0;
      for (auto* v = response->variables; v != nullptr; v = v->next_variable) ++answered;
      good = answered == count;
    }
    if (response != nullptr) snmp_free_pdu(response);
    return good;
  };
  const uint64_t before = vsnmp::bench::AllocationsOnThisThread();
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("snmp_sess_synch_response failed");
      break;
    }
  }
  const uint64_t made = vsnmp::bench::AllocationsOnThisThread() - before;
  state.SetItemsProcessed(int64_t(state.iterations()));
  if (vsnmp::bench::AllocationsCounted() && state.iterations() > 0) {
    state.counters["allocs"] = double(made) / double(state.iterations());
  }
  const vsnmp::agent::Reception theirs = Logged(once);
  netSnmpRequest[count] = theirs;
  snmp_sess_close(session);
  // The sizes may differ by the request id alone: ours is 15 bits, net-snmp's
  // up to 31.
  vantRequest[count] = VantRequest(count);
  auto ours = vantRequest.find(count);
  if (ours != vantRequest.end() &&
      (ours->second.pduType != theirs.pduType || ours->second.community != theirs.community ||
       ours->second.varBindCount != theirs.varBindCount ||
       ours->second.decodeStatus != theirs.decodeStatus)) {
    state.SkipWithError("the two clients sent different requests");
  }
}

void RawPingPong(benchmark::State& state, int count) {
  // The sizes of the round-trip cases: our request, and the answer the
  // agent encodes for it.
  auto request = GetRecord(count);
  if (count == 1) {
    const ByteNames names(1);
    SOID2OID(names.pointers[0], names.lengths[0], &request->varBinds[0].name);
  }
  const size_t requestSize = VantEncoded(*request).size();
  size_t answerSize = 0;
  if (count == 1) {
    auto answer = Record(SNMP_PDU_RESPONSE);
    answer->varBindCount = 1;
    answer->varBinds[0].name = request->varBinds[0].name;
    answer->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
    answer->varBinds[0].valueLen = 29;  // the agent's sysDescr
    answerSize = VantEncoded(*answer).size();
  } else {
    answerSize = VantEncoded(*ResponseRecord(count)).size();
  }
  vsnmp::bench::UdpEcho echo(answerSize);
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to = vsnmp::bench::Loopback(echo.port());
  const std::vector<uint8_t> bytes(requestSize, 0x30);
  uint8_t buffer[2048];
  for (auto _ : state) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1 || recv(fd, buffer, sizeof buffer, 0) <= 0) {
      state.SkipWithError("echo lost");
      break;
    }
  }
  close(fd);
  state.counters["request"] = double(requestSize);
  state.counters["answer"] = double(answerSize);
}

// ---- The table ----

struct Case {
  std::string label;
  std::string ours;
  std::string theirs;
  bool network;
};

}  // namespace

int main(int argc, char** argv) {
  using vsnmp::bench::FiguresReporter;
  benchmark::Initialize(&argc, argv);
  library = new NetSnmpLibrary;
  vsnmp::bench::LaneAgents();

  std::vector<Case> cases;
  auto add = [&cases](const std::string& label, void (*ours)(benchmark::State&, int),
                      void (*theirs)(benchmark::State&, int), int count, bool network) {
    const std::string a = "vantsnmp/" + label;
    const std::string b = "netsnmp/" + label;
    // Each pair runs back to back, so both sides see the same machine load.
    auto* x = benchmark::RegisterBenchmark(a.c_str(), ours, count);
    auto* y = benchmark::RegisterBenchmark(b.c_str(), theirs, count);
    x->Unit(benchmark::kNanosecond)->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);
    y->Unit(benchmark::kNanosecond)->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);
    if (network) {
      x->UseRealTime();
      y->UseRealTime();
    }
    cases.push_back({label, a, b, network});
  };
  add("encode GetRequest 1", VantEncode, NetSnmpEncode, 1, false);
  add("encode GetRequest 20", VantEncode, NetSnmpEncode, 20, false);
  for (int count : {1, 20}) {
    benchmark::RegisterBenchmark(
        ("netsnmp/encode GetRequest " + std::to_string(count) + " full path").c_str(),
        NetSnmpEncodeFullPath, count)
        ->Unit(benchmark::kNanosecond)
        ->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);
  }
  add("decode GetResponse 1", VantDecode, NetSnmpDecode, 1, false);
  add("decode GetResponse 20 mixed", VantDecode, NetSnmpDecode, 20, false);
  benchmark::RegisterBenchmark("vantsnmp/clear record", VantClearRecord)
      ->Unit(benchmark::kNanosecond)
      ->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);

  // The round trips: net-snmp's client runs right after the library's
  // cases of the same size, against the same agent.
  std::vector<vsnmp::bench::ExtraClient> extras;
  vsnmp::bench::RegisterAgentRoundTrips([&extras](int count) {
    const std::string name = "netsnmp/loopback Get " + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), NetSnmpRoundTrip, count)
        ->Unit(benchmark::kNanosecond)
        ->UseRealTime()
        ->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);
    extras.push_back({"net-snmp snmp_sess_synch_response", name, count});
  });
  for (int count : {1, 20}) {
    benchmark::RegisterBenchmark(("raw UDP ping-pong/" + std::to_string(count)).c_str(),
                                 RawPingPong, count)
        ->Unit(benchmark::kNanosecond)
        ->UseRealTime()
        ->MinWarmUpTime(vsnmp::bench::kCaseWarmUpSeconds);
  }

  vsnmp::bench::WarmUpAgentLanes(0.3);
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-30s %16s %16s %10s\n", "case", "vantsnmp ns/op", "net-snmp ns/op",
              "ratio");
  auto row = [](const std::string& label, double ours, double theirs) {
    if (ours <= 0 || theirs <= 0) {
      std::printf("%-30s %16s %16s %10s\n", label.c_str(), "-", "-", "n/a");
    } else {
      std::printf("%-30s %16.1f %16.1f %9.2fx\n", label.c_str(), ours, theirs,
                  theirs / ours);
    }
  };
  for (const Case& c : cases) row(c.label, reporter.Ns(c.ours), reporter.Ns(c.theirs));
  for (int count : {1, 20}) {
    const std::string label = "encode GetRequest " + std::to_string(count);
    row(label + " full path", reporter.Ns("vantsnmp/" + label),
        reporter.Ns("netsnmp/" + label + " full path"));
  }
  std::printf("ratio: net-snmp ns/op divided by vantsnmp ns/op (above 1: vantsnmp faster)\n");
  if (reporter.Ns("vantsnmp/clear record") > 0) {
    const double clear = reporter.Ns("vantsnmp/clear record");
    std::printf("each SnmpDecode includes clearing the %zu-byte record: memset takes %.1f ns\n",
                sizeof(SnmpPdu), clear);
    const double decode1 = reporter.Ns("vantsnmp/decode GetResponse 1");
    if (decode1 > 0) {
      std::printf("decode GetResponse 1 takes %.2fx the time of that memset\n", decode1 / clear);
    }
  }

  vsnmp::bench::PrintAgentRoundTrips(reporter, extras);
  for (int count : {1, 20}) {
    const double floor = reporter.Ns("raw UDP ping-pong/" + std::to_string(count));
    if (floor > 0) {
      std::printf("kernel floor for %d binding(s): a UDP echo thread that does no SNMP work, "
                  "same datagram sizes: %.0f ns/rt\n",
                  count, floor);
    }
  }
  for (const auto& [count, ours] : vantRequest) {
    auto theirs = netSnmpRequest.find(count);
    if (theirs == netSnmpRequest.end()) continue;
    std::printf("loopback Get %d: requests of %zu bytes (id %u) from vantsnmp, "
                "%zu bytes from net-snmp\n",
                count, ours.size, unsigned(ours.requestId), theirs->second.size);
  }
  delete library;
  return 0;
}
