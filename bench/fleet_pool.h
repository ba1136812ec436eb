// A fleet sweep the way the library alone allows it: a pool of threads,
// each with a session and a socket of its own, taking the next agent and
// asking it through SNMPGetMulti (a Get) or SNMPGetNextMulti (a walk of the
// columns side by side, twenty at most per request).
#ifndef VANTSNMP_BENCH_FLEET_POOL_H
#define VANTSNMP_BENCH_FLEET_POOL_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/fleet_sweep.h"
#include "frame/vantsnmp.h"

namespace vsnmp::bench {

// Byte arcs, one per arc, as SNMPGetMulti takes them; the names here have
// no arc above 255.
inline std::vector<uint8_t> ByteArcs(const std::vector<uint32_t>& arcs) {
  return std::vector<uint8_t>(arcs.begin(), arcs.end());
}

// An SnmpOid (first two arcs combined) back into byte arcs.
inline std::vector<uint8_t> ByteArcs(const SnmpOid& oid) {
  std::vector<uint8_t> out;
  if (oid.count == 0) return out;
  out.push_back(uint8_t(oid.subIds[0] / 40));
  out.push_back(uint8_t(oid.subIds[0] % 40));
  for (uint16_t i = 1; i < oid.count; ++i) out.push_back(uint8_t(oid.subIds[i]));
  return out;
}

inline SweepResult PoolSweep(const std::vector<FleetTarget>& targets, const FleetJob& job,
                             int threadCount) {
  SweepResult result;
  result.ran = true;
  const size_t n = targets.size();
  result.doneAt.assign(n, -1);
  std::atomic<size_t> next{0};
  std::atomic<int> answered{0}, wrong{0}, silent{0};

  // Sessions and sockets first, as a program would make them once.
  struct Worker {
    SnmpSession* session = nullptr;
    int fd = -1;
    std::unique_ptr<SnmpPdu> pdu = std::make_unique<SnmpPdu>();
  };
  std::vector<Worker> workers(static_cast<size_t>(threadCount));
  for (Worker& w : workers) {
    SNMPInit(&w.session);
    // Whole requests, so that a silent agent costs the wait budget and no
    // one-by-one fallback after it; no memory of silent agents across
    // sweeps, so each sweep starts afresh.
    SNMPSetConfig(w.session, job.tries, job.retries, job.shortWaitMs, job.longWaitMs,
                  SNMP_MULTI_WHOLE, -1, 0, 0);
    w.fd = socket(AF_INET, SOCK_DGRAM, 0);
  }

  // The Get's names, made once: the request path allocates nothing.
  std::vector<std::vector<uint8_t>> arcs;
  for (const auto& name : job.names) arcs.push_back(ByteArcs(name));
  std::vector<const uint8_t*> pointers;
  std::vector<uint8_t> lengths;
  for (const auto& a : arcs) {
    pointers.push_back(a.data());
    lengths.push_back(uint8_t(a.size()));
  }

  auto getOne = [&](Worker& w, const FleetTarget& t, XportAddr* addr) {
    std::strcpy(w.pdu->community, "public");
    const int32_t status = SNMPGetMulti(w.session, addr, pointers.data(), lengths.data(),
                                        uint16_t(arcs.size()), w.pdu.get());
    if (status == SNMP_ERR_NORESPONSE) return 0;
    const SnmpVarBind& last = w.pdu->varBinds[arcs.size() - 1];
    const bool right = status == SNMP_OK && w.pdu->varBindCount == arcs.size() &&
                       std::string(last.valueText, last.valueLen) == t.text;
    return right ? 1 : -1;
  };

  auto walkOne = [&](Worker& w, XportAddr* addr) {
    std::vector<std::vector<uint8_t>> current;
    std::vector<size_t> active;
    for (size_t c = 0; c < job.names.size(); ++c) {
      current.push_back(ByteArcs(job.names[c]));
      active.push_back(c);
    }
    std::vector<int> rows(job.names.size(), 0);
    while (!active.empty()) {
      std::vector<size_t> still;
      for (size_t from = 0; from < active.size(); from += SNMP_MAX_VARBINDS) {
        const size_t count = std::min<size_t>(SNMP_MAX_VARBINDS, active.size() - from);
        std::vector<const uint8_t*> pointers;
        std::vector<uint8_t> lengths;
        for (size_t k = 0; k < count; ++k) {
          pointers.push_back(current[active[from + k]].data());
          lengths.push_back(uint8_t(current[active[from + k]].size()));
        }
        std::strcpy(w.pdu->community, "public");
        const int32_t status = SNMPGetNextMulti(w.session, addr, pointers.data(),
                                                lengths.data(), uint16_t(count), w.pdu.get());
        if (status == SNMP_ERR_NORESPONSE) return 0;
        if (status != SNMP_OK || w.pdu->varBindCount != count) return -1;
        for (size_t k = 0; k < count; ++k) {
          const size_t c = active[from + k];
          const std::vector<uint8_t> got = ByteArcs(w.pdu->varBinds[k].name);
          const auto& prefix = job.names[c];
          if (!InSubtree(got.data(), got.size(), prefix.data(), prefix.size())) continue;
          current[c] = got;
          ++rows[c];
          still.push_back(c);
        }
      }
      active = still;
    }
    for (int r : rows) {
      if (r != job.rows) return -1;
    }
    return 1;
  };

  const double cpuBefore = ProcessCpuSeconds();
  const FleetClock::time_point start = FleetClock::now();
  std::vector<std::thread> threads;
  for (Worker& w : workers) {
    threads.emplace_back([&, wp = &w] {
      XportAddr addr{};
      XPORTFillAddrPts(0, &addr, nullptr, nullptr, 0, uint32_t(wp->fd), 0, XPORT_FAMILY_IP);
      for (size_t i = next++; i < n; i = next++) {
        std::memcpy(addr.sockAddr, &targets[i].address, sizeof(sockaddr_in));
        const int outcome =
            job.kind == FleetJob::kGet ? getOne(*wp, targets[i], &addr) : walkOne(*wp, &addr);
        if (outcome == 0) {
          ++silent;
          continue;
        }
        result.doneAt[i] = SecondsSince(start);
        ++(outcome > 0 ? answered : wrong);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  result.seconds = SecondsSince(start);
  result.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
  for (Worker& w : workers) {
    SNMPExit(w.session);
    close(w.fd);
  }
  result.answered = answered;
  result.wrong = wrong;
  result.silent = silent;
  result.sockets = threadCount;
  return result;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_POOL_H
