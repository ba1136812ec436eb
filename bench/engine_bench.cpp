// GetRequest round trips per second through SNMPGet against the in-process
// loopback agent, beside a raw UDP ping-pong of the same datagram sizes in
// the same run: the machine's own limit for one request and one answer.
// Each of 1, 2, 4 and 8 sessions runs on its own thread with its own socket;
// one agent (or one echo thread) serves them all. The figure to quote is
// the ratio printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "bench/udp_echo.h"
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/vantsnmp.h"
#include "tools/agent/agent.h"

namespace {

const uint8_t kSysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};

using vsnmp::bench::Loopback;
using vsnmp::bench::LoopbackSocket;

// The agent every SNMPGet benchmark thread talks to, and the sizes of the
// request and answer it exchanges, measured once.
struct Shared {
  vsnmp::agent::Agent agent;
  size_t requestSize = 0;
  size_t answerSize = 0;
};

Shared& TheShared() {
  static Shared* shared = [] {
    auto* s = new Shared;
    s->agent.Start();
    SnmpSession* session = nullptr;
    SNMPInit(&session);
    uint16_t port = 0;
    const int fd = LoopbackSocket(&port);
    XportAddr addr;
    XPORTFillAddrPts(0, &addr, "bench", nullptr, 0, static_cast<uint32_t>(fd),
                     0, XPORT_FAMILY_IP);
    const sockaddr_in to = Loopback(s->agent.Port());
    std::memcpy(addr.sockAddr, &to, sizeof to);
    auto pdu = std::make_unique<SnmpPdu>();
    std::memset(pdu.get(), 0, sizeof(SnmpPdu));
    SNMPGet(session, &addr, kSysDescr, sizeof kSysDescr, pdu.get());
    s->requestSize = s->agent.Received().back().size;
    // The answer as the agent encodes it: the same record, re-encoded.
    uint8_t buffer[SNMP_MAX_MESSAGE];
    uint8_t* start = nullptr;
    uint16_t length = 0;
    SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length);
    s->answerSize = length;
    close(fd);
    SNMPExit(session);
    s->agent.ClearReceived();
    return s;
  }();
  return *shared;
}

vsnmp::bench::UdpEcho* echo = nullptr;

void BM_RawPingPong(benchmark::State& state) {
  Shared& shared = TheShared();
  if (state.thread_index() == 0 && echo == nullptr) {
    echo = new vsnmp::bench::UdpEcho(shared.answerSize);
  }
  // Benchmark threads start together only after this point.
  uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  std::vector<uint8_t> request(shared.requestSize, 0x30);
  uint8_t buffer[2048];
  for (auto _ : state) {
    while (echo == nullptr) std::this_thread::yield();
    const sockaddr_in to = Loopback(echo->port());
    sendto(fd, request.data(), request.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1 || recv(fd, buffer, sizeof buffer, 0) <= 0) {
      state.SkipWithError("echo lost");
      break;
    }
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
}

void BM_SnmpGet(benchmark::State& state) {
  Shared& shared = TheShared();
  SnmpSession* session = nullptr;
  SNMPInit(&session);
  uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "bench", nullptr, 0, static_cast<uint32_t>(fd), 0,
                   XPORT_FAMILY_IP);
  const sockaddr_in to = Loopback(shared.agent.Port());
  std::memcpy(addr.sockAddr, &to, sizeof to);
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  for (auto _ : state) {
    pdu->community[0] = '\0';
    if (SNMPGet(session, &addr, kSysDescr, sizeof kSysDescr, pdu.get()) !=
        SNMP_OK) {
      state.SkipWithError("SNMPGet failed");
      break;
    }
  }
  close(fd);
  SNMPExit(session);
  state.SetItemsProcessed(state.iterations());
}


// Keeps each run's rate so the ratios can be printed after the table.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so saved figures stay plain text.
  RateReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) {
        rates[std::to_string(run.threads)][run.run_name.function_name] =
            it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared& shared = TheShared();
  std::printf("request %zu bytes, answer %zu bytes\n", shared.requestSize,
              shared.answerSize);
  // Interleaved, so that each pair runs under the same load of the machine.
  for (int threads : {1, 2, 4, 8}) {
    benchmark::RegisterBenchmark("BM_RawPingPong", BM_RawPingPong)
        ->Threads(threads)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_SnmpGet", BM_SnmpGet)
        ->Threads(threads)
        ->UseRealTime();
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-8s %14s %14s %8s\n", "sessions", "raw rt/s", "SNMPGet rt/s",
              "ratio");
  for (const char* n : {"1", "2", "4", "8"}) {
    auto& row = reporter.rates[n];
    const double raw = row["BM_RawPingPong"];
    const double get = row["BM_SnmpGet"];
    if (raw <= 0 || get <= 0) continue;
    std::printf("%-8s %14.0f %14.0f %8.2f\n", n, raw, get, get / raw);
  }
  delete echo;
  return 0;
}
