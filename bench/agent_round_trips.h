// Round trips against vsnmp-agent in lanes: lane k is one agent on a thread
// of its own, and benchmark thread k talks only to lane k through a socket
// of its own. So n sessions on n threads share nothing but the machine, and
// the raw clients in the same lanes show what the machine itself scales to.
//
// The clients, each asking for sysDescr.0 (one binding) or twenty columns
// of the interfaces table:
//   - raw: the request encoded once before the loop, then sendto and a
//     blocking recv per round trip, the fewest system calls there are;
//   - same calls: the four calls the library makes per request, a look at
//     the socket for leftovers (poll, no wait), sendto, poll with the
//     wait, recvmsg, with the same pre-encoded request;
//   - library: SNMPGet, or SNMPGetMulti of twenty, on a session of its own.
// Each counts the heap allocations its thread makes inside the timed loop.
#ifndef VANTSNMP_BENCH_AGENT_ROUND_TRIPS_H
#define VANTSNMP_BENCH_AGENT_ROUND_TRIPS_H

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/figures.h"
#include "bench/udp_echo.h"
#include "frame/vantsnmp.h"
#include "tools/agent/agent.h"

namespace vsnmp::bench {

constexpr int kLanes = 8;
constexpr char kLaneCommunity[] = "public";

// The names a request asks for, in the byte-arc form SNMPGet and
// SNMPGetMulti take: sysDescr.0 alone, or 1.3.6.1.2.1.2.2.1.column.row for
// columns 1 to 10 of rows 1 and 2.
struct RequestNames {
  explicit RequestNames(int count) {
    if (count == 1) {
      arcs.push_back({1, 3, 6, 1, 2, 1, 1, 1, 0});
    } else {
      for (int i = 0; i < count; ++i) {
        arcs.push_back({1, 3, 6, 1, 2, 1, 2, 2, 1, uint8_t(1 + i % 10),
                        uint8_t(1 + i / 10)});
      }
    }
    for (const auto& a : arcs) {
      pointers.push_back(a.data());
      lengths.push_back(uint8_t(a.size()));
    }
  }
  std::vector<std::vector<uint8_t>> arcs;
  std::vector<const uint8_t*> pointers;
  std::vector<uint8_t> lengths;
};

// The agents, one per lane, started together before any case runs so that
// no lane starts its agent while another lane is being timed. Each serves
// the system group and the twenty interface columns, with values that cycle
// through the types a v1 agent answers with.
inline std::vector<std::unique_ptr<vsnmp::agent::Agent>>& LaneAgents() {
  static auto* agents = [] {
    auto* list = new std::vector<std::unique_ptr<vsnmp::agent::Agent>>;
    static const uint8_t kTypes[] = {SNMP_TYPE_OCTETSTRING, SNMP_TYPE_INTEGER,
                                     SNMP_TYPE_COUNTER,     SNMP_TYPE_GAUGE,
                                     SNMP_TYPE_TIMETICKS,   SNMP_TYPE_IPADDRESS,
                                     SNMP_TYPE_OID,         SNMP_TYPE_COUNTER};
    const RequestNames names(SNMP_MAX_VARBINDS);
    for (int lane = 0; lane < kLanes; ++lane) {
      auto agent = std::make_unique<vsnmp::agent::Agent>();
      for (int i = 0; i < SNMP_MAX_VARBINDS; ++i) {
        vsnmp::agent::Variable v;
        SOID2OID(names.pointers[i], names.lengths[i], &v.name);
        v.type = kTypes[i % 8];
        v.intValue = 1000003u * uint32_t(i + 1) * 977u;
        v.bytes = "eth0 uplink ";
        const uint8_t ip[4] = {10, 0, uint8_t(i), 1};
        std::memcpy(v.ip, ip, 4);
        const uint8_t value[] = {1, 3, 6, 1, 4, 1, 9, 1, 200};
        SOID2OID(value, sizeof value, &v.oidValue);
        agent->Put(v);
      }
      agent->SetCommunity(kLaneCommunity);
      if (!agent->Start()) {
        std::fprintf(stderr, "lane %d: the agent could not start\n", lane);
      }
      list->push_back(std::move(agent));
    }
    return list;
  }();
  return *agents;
}

inline vsnmp::agent::Agent& LaneAgent(int lane) { return *LaneAgents()[size_t(lane)]; }

// The GetRequest the raw clients send, encoded as the library encodes it.
inline std::vector<uint8_t> PreEncodedRequest(int count) {
  const RequestNames names(count);
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  pdu->pduType = SNMP_PDU_GET;
  pdu->requestId = 1;
  std::strcpy(pdu->community, kLaneCommunity);
  for (int i = 0; i < count; ++i) {
    SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
    SOID2OID(names.pointers[i], names.lengths[i], &vb.name);
    vb.valueType = SNMP_TYPE_NULL;
  }
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return std::vector<uint8_t>(start, start + length);
}

enum class Client { kRaw, kSameCalls, kLibrary };

// One client on the lane of its benchmark thread. Reports round trips per
// second (items) and the heap allocations per round trip ("allocs").
inline void AgentRoundTrips(benchmark::State& state, Client client, int count) {
  const int lane = state.thread_index() % kLanes;
  vsnmp::agent::Agent& agent = LaneAgent(lane);
  uint16_t localPort = 0;
  const int fd = LoopbackSocket(&localPort);
  const sockaddr_in to = Loopback(agent.Port());
  const std::vector<uint8_t> request = PreEncodedRequest(count);
  const RequestNames names(count);
  SnmpSession* session = nullptr;
  XportAddr addr;
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  uint8_t buffer[2048];

  // A blocking receive that cannot hang the run when a datagram is lost.
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  auto raw = [&]() {
    sendto(fd, request.data(), request.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return recv(fd, buffer, sizeof buffer, 0) > 0;
  };
  auto sameCalls = [&]() {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) == 1) recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    sendto(fd, request.data(), request.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (poll(&p, 1, 1000) != 1) return false;
    sockaddr_storage from{};
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    return recvmsg(fd, &message, MSG_DONTWAIT) > 0;
  };
  auto library = [&]() {
    std::strcpy(pdu->community, kLaneCommunity);
    const int32_t status =
        count == 1
            ? SNMPGet(session, &addr, names.pointers[0], names.lengths[0], pdu.get())
            : SNMPGetMulti(session, &addr, names.pointers.data(), names.lengths.data(),
                           uint16_t(count), pdu.get());
    return status == SNMP_OK && pdu->varBindCount == count;
  };

  bool ready = !request.empty();
  if (client == Client::kLibrary) {
    SNMPInit(&session);
    XPORTFillAddrPts(0, &addr, "bench", nullptr, 0, static_cast<uint32_t>(fd), 0,
                     XPORT_FAMILY_IP);
    std::memcpy(addr.sockAddr, &to, sizeof to);
    ready = ready && library();
  } else {
    // The agent's answer to the raw request must be a whole answer, not an
    // error, or the raw clients would time something else.
    if (ready) {
      sendto(fd, request.data(), request.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      ready = n > 0 && SnmpDecode(buffer, uint16_t(n), pdu.get(), 1, 0) == SNMP_OK &&
              pdu->pduType == SNMP_PDU_RESPONSE && pdu->varBindCount == count;
    }
  }
  if (!ready) {
    state.SkipWithError("the agent did not answer the check request");
  } else {
    const uint64_t before = AllocationsOnThisThread();
    for (auto _ : state) {
      const bool good = client == Client::kRaw         ? raw()
                        : client == Client::kSameCalls ? sameCalls()
                                                       : library();
      if (!good) {
        state.SkipWithError("a round trip failed");
        break;
      }
    }
    const uint64_t made = AllocationsOnThisThread() - before;
    state.SetItemsProcessed(int64_t(state.iterations()));
    if (AllocationsCounted() && state.iterations() > 0) {
      state.counters["allocs"] = benchmark::Counter(
          double(made) / double(state.iterations()), benchmark::Counter::kAvgThreads);
    }
  }
  if (session != nullptr) SNMPExit(session);
  close(fd);
}

// The names the cases below register under: "agent/" for one session,
// "lanes/" for the scaling cases.
inline std::string RoundTripCase(Client client, int count, const char* group = "agent/") {
  const char* who = client == Client::kRaw         ? "raw"
                    : client == Client::kSameCalls ? "same calls"
                    : count == 1                   ? "SNMPGet"
                                                   : "SNMPGetMulti";
  return std::string(group) + who + "/" + std::to_string(count);
}

inline benchmark::internal::Benchmark* RegisterRoundTrip(Client client, int count,
                                                         int threads,
                                                         const char* group = "agent/") {
  return benchmark::RegisterBenchmark(RoundTripCase(client, count, group).c_str(),
                                      [client, count](benchmark::State& s) {
                                        AgentRoundTrips(s, client, count);
                                      })
      ->Threads(threads)
      ->UseRealTime()
      ->Unit(benchmark::kNanosecond)
      ->MinWarmUpTime(kCaseWarmUpSeconds);
}

// One session each, then 1, 2, 4 and 8 lanes with the raw client and
// SNMPGet side by side. Each pair runs back to back, so both see the same
// load of the machine. between(count) runs after the single-session cases
// of that size (the net-snmp program adds its client there).
template <typename Between>
void RegisterAgentRoundTrips(Between between) {
  for (int count : {1, SNMP_MAX_VARBINDS}) {
    RegisterRoundTrip(Client::kRaw, count, 1);
    RegisterRoundTrip(Client::kSameCalls, count, 1);
    RegisterRoundTrip(Client::kLibrary, count, 1);
    between(count);
  }
  for (int lanes : {1, 2, 4, 8}) {
    RegisterRoundTrip(Client::kRaw, 1, lanes, "lanes/");
    RegisterRoundTrip(Client::kLibrary, 1, lanes, "lanes/");
  }
}

// Round trips through SNMPGetMulti of twenty on every lane in turn for the
// given time: the agents' threads and the decoder's memory both warm up.
inline void WarmUpAgentLanes(double seconds) {
  const RequestNames names(SNMP_MAX_VARBINDS);
  SnmpSession* session = nullptr;
  SNMPInit(&session);
  uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  std::vector<XportAddr> addrs(kLanes);
  for (int lane = 0; lane < kLanes; ++lane) {
    XPORTFillAddrPts(0, &addrs[size_t(lane)], "warm-up", nullptr, 0,
                     static_cast<uint32_t>(fd), 0, XPORT_FAMILY_IP);
    const sockaddr_in to = Loopback(LaneAgent(lane).Port());
    std::memcpy(addrs[size_t(lane)].sockAddr, &to, sizeof to);
  }
  int lane = 0;
  WarmUp(seconds, [&] {
    std::strcpy(pdu->community, kLaneCommunity);
    SNMPGetMulti(session, &addrs[size_t(lane)], names.pointers.data(), names.lengths.data(),
                 uint16_t(names.arcs.size()), pdu.get());
    lane = (lane + 1) % kLanes;
  });
  close(fd);
  SNMPExit(session);
  for (int k = 0; k < kLanes; ++k) LaneAgent(k).ClearReceived();
}

// An extra single-session client printed with the others.
struct ExtraClient {
  std::string label;
  std::string name;  // its case's name
  int count;
};

inline void PrintAgentRoundTrips(const FiguresReporter& f,
                                 const std::vector<ExtraClient>& extras = {}) {
  auto allocs = [](const Figure* fig) {
    const double a = fig == nullptr ? -1 : fig->Counter("allocs");
    char text[32];
    if (a < 0) return std::string("-");
    std::snprintf(text, sizeof text, "%.2f", a);
    return std::string(text);
  };
  std::printf("\nround trips against vsnmp-agent, one session\n");
  std::printf("%-54s %8s %12s %14s %9s\n", "client", "bindings", "ns/rt", "client CPU ns",
              "allocs/rt");
  auto row = [&](const std::string& label, int count, const Figure* fig) {
    if (fig == nullptr) {
      std::printf("%-54s %8d %12s %14s %9s\n", label.c_str(), count, "-", "-", "-");
      return;
    }
    std::printf("%-54s %8d %12.0f %14.0f %9s\n", label.c_str(), count, fig->realNs,
                fig->cpuNs, allocs(fig).c_str());
  };
  for (int count : {1, SNMP_MAX_VARBINDS}) {
    row("raw, pre-encoded: sendto, recv", count, f.Find(RoundTripCase(Client::kRaw, count)));
    row("raw, the library's calls: poll, sendto, poll, recvmsg", count,
        f.Find(RoundTripCase(Client::kSameCalls, count)));
    row(count == 1 ? "SNMPGet" : "SNMPGetMulti", count,
        f.Find(RoundTripCase(Client::kLibrary, count)));
    for (const ExtraClient& e : extras) {
      if (e.count == count) row(e.label, count, f.Find(e.name));
    }
  }
  std::printf("\n%-52s %8s %8s\n", "ratio (time of the other / time of the library)", "1", "20");
  auto ratioRow = [&](const std::string& label, const std::string& other1,
                      const std::string& other20, const char* target) {
    std::printf("%-52s %8s %8s   %s\n", label.c_str(),
                Ratio(f.Ns(other1), f.Ns(RoundTripCase(Client::kLibrary, 1))).c_str(),
                Ratio(f.Ns(other20), f.Ns(RoundTripCase(Client::kLibrary, 20))).c_str(),
                target);
  };
  ratioRow("library vs raw with the same four calls", RoundTripCase(Client::kSameCalls, 1),
           RoundTripCase(Client::kSameCalls, 20), "target >= 0.93x");
  ratioRow("library vs raw pre-encoded (two calls)", RoundTripCase(Client::kRaw, 1),
           RoundTripCase(Client::kRaw, 20), "");
  for (const ExtraClient& e : extras) {
    if (e.count != 1) continue;
    for (const ExtraClient& e20 : extras) {
      if (e20.count == 20 && e20.label == e.label) {
        ratioRow("library vs " + e.label, e.name, e20.name, "target >= 1.15x");
      }
    }
  }

  std::printf("\nlanes: n sessions on n threads, each lane with its own agent thread\n");
  std::printf("%-6s %12s %12s %10s %10s %8s\n", "lanes", "raw rt/s", "SNMPGet rt/s",
              "raw scale", "lib scale", "kept");
  const Figure* raw1 = f.Find(RoundTripCase(Client::kRaw, 1, "lanes/"), 1);
  const Figure* lib1 = f.Find(RoundTripCase(Client::kLibrary, 1, "lanes/"), 1);
  for (int lanes : {1, 2, 4, 8}) {
    const Figure* raw = f.Find(RoundTripCase(Client::kRaw, 1, "lanes/"), lanes);
    const Figure* lib = f.Find(RoundTripCase(Client::kLibrary, 1, "lanes/"), lanes);
    if (raw == nullptr || lib == nullptr || raw1 == nullptr || lib1 == nullptr) continue;
    const double rawScale = raw->rate / raw1->rate;
    const double libScale = lib->rate / lib1->rate;
    std::printf("%-6d %12.0f %12.0f %9.2fx %9.2fx %7.0f%%\n", lanes, raw->rate, lib->rate,
                rawScale, libScale, 100.0 * libScale / rawScale);
  }
  std::printf("kept: the library's scaling from 1 lane as a share of the raw client's "
              "(target >= 90%% at 8)\n");
  if (!AllocationsCounted()) {
    std::printf("allocations not counted in this build (a sanitizer owns malloc)\n");
  }
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_AGENT_ROUND_TRIPS_H
