// The floor of a fleet sweep: raw UDP clients, one socket and one thread
// each, that send every agent its request encoded before the sweep, in
// batches, and take any datagram from the agent as its answer. They do no SNMP work at
// all and never retry, so they run the Get sweeps of agents that answer.
#ifndef VANTSNMP_BENCH_FLEET_RAW_H
#define VANTSNMP_BENCH_FLEET_RAW_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/fleet_sweep.h"
#include "frame/vantsnmp.h"

namespace vsnmp::bench {

inline uint64_t RawKey(const sockaddr_in& a) {
  return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port;
}

// The GetRequest of `names` with request-id `id`, as the library encodes it.
inline std::vector<uint8_t> RawGetRequest(const std::vector<std::vector<uint32_t>>& names,
                                          uint16_t id) {
  auto pdu = std::make_unique<SnmpPdu>();
  pdu->pduType = SNMP_PDU_GET;
  pdu->requestId = id;
  std::strcpy(pdu->community, "public");
  for (const auto& arcs : names) {
    SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
    vb.valueType = SNMP_TYPE_NULL;
    vb.name.subIds[0] = uint16_t(arcs[0] * 40 + arcs[1]);
    vb.name.count = 1;
    for (size_t i = 2; i < arcs.size(); ++i) vb.name.subIds[vb.name.count++] = uint16_t(arcs[i]);
  }
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return std::vector<uint8_t>(start, start + length);
}

inline SweepResult RawSweep(const std::vector<FleetTarget>& targets, const FleetJob& job,
                            int sockets) {
  SweepResult result;
  result.ran = true;
  const size_t n = targets.size();
  result.doneAt.assign(n, -1);
  if (job.kind != FleetJob::kGet) return result;
  // Encoded before the sweep: the raw client's requests cost it nothing.
  std::vector<std::vector<uint8_t>> requests(n);
  for (size_t i = 0; i < n; ++i) requests[i] = RawGetRequest(job.names, uint16_t(i));
  std::vector<std::unordered_map<uint64_t, size_t>> byAddress(static_cast<size_t>(sockets));
  for (size_t i = 0; i < n; ++i) byAddress[i % size_t(sockets)][RawKey(targets[i].address)] = i;
  const int window = std::max(1, job.inFlight / sockets);

  std::vector<int> answered(static_cast<size_t>(sockets), 0);
  const double cpuBefore = ProcessCpuSeconds();
  const FleetClock::time_point start = FleetClock::now();
  std::vector<std::thread> threads;
  for (int s = 0; s < sockets; ++s) {
    threads.emplace_back([&, s] {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      int size = 4 << 20;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
      std::vector<size_t> mine;
      for (size_t i = size_t(s); i < n; i += size_t(sockets)) mine.push_back(i);
      size_t next = 0, outstanding = 0, done = 0;
      // Batches both ways (sendmmsg, recvmmsg): the fewest system calls a
      // client can make.
      constexpr int kBatch = 64;
      mmsghdr out[kBatch];
      iovec outIov[kBatch];
      auto refill = [&] {
        while (next < mine.size() && outstanding < size_t(window)) {
          int k = 0;
          for (; k < kBatch && next < mine.size() && outstanding < size_t(window); ++k) {
            const size_t i = mine[next++];
            outIov[k] = {requests[i].data(), requests[i].size()};
            out[k] = {};
            out[k].msg_hdr.msg_name = const_cast<sockaddr_in*>(&targets[i].address);
            out[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            out[k].msg_hdr.msg_iov = &outIov[k];
            out[k].msg_hdr.msg_iovlen = 1;
            ++outstanding;
          }
          for (int sent = 0; sent < k;) {
            const int m = sendmmsg(fd, out + sent, unsigned(k - sent), 0);
            if (m <= 0) break;
            sent += m;
          }
        }
      };
      static thread_local uint8_t buffers[kBatch][2048];
      mmsghdr in[kBatch];
      iovec inIov[kBatch];
      sockaddr_in from[kBatch];
      refill();
      while (done < mine.size()) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, job.shortWaitMs) <= 0) break;  // the rest are silent
        for (;;) {
          for (int k = 0; k < kBatch; ++k) {
            inIov[k] = {buffers[k], sizeof buffers[k]};
            in[k] = {};
            in[k].msg_hdr.msg_name = &from[k];
            in[k].msg_hdr.msg_namelen = sizeof from[k];
            in[k].msg_hdr.msg_iov = &inIov[k];
            in[k].msg_hdr.msg_iovlen = 1;
          }
          const int got = recvmmsg(fd, in, kBatch, MSG_DONTWAIT, nullptr);
          if (got <= 0) break;
          for (int k = 0; k < got; ++k) {
            auto it = byAddress[size_t(s)].find(RawKey(from[k]));
            if (it == byAddress[size_t(s)].end() || result.doneAt[it->second] >= 0) continue;
            result.doneAt[it->second] = SecondsSince(start);
            ++done;
            --outstanding;
          }
          refill();
        }
      }
      answered[size_t(s)] = int(done);
      close(fd);
    });
  }
  for (std::thread& t : threads) t.join();
  result.seconds = SecondsSince(start);
  result.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
  for (int a : answered) result.answered += a;
  result.silent = int(n) - result.answered;
  result.sockets = sockets;
  return result;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_RAW_H
