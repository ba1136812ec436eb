// The fleet poller over a sweep: `pollers` pollers, one per thread, each
// made in the sweep (as a one-shot run makes it) with its share of the
// agents, every agent's operation started at once and the poller driven
// through its callback until it is idle. A walk of more columns than one
// operation holds runs as operations of up to twenty columns, one after the
// other on each agent. An SNMPv2c walk is the same operations over GetBulk
// with the job's pollerRepetitions as the poller's repetitions.
#ifndef VANTSNMP_BENCH_FLEET_POLLER_H
#define VANTSNMP_BENCH_FLEET_POLLER_H

#include <netinet/in.h>

#include <cstring>
#include <thread>
#include <vector>

#include "bench/fleet_sweep.h"
#include "vantsnmp_poll.h"

namespace vsnmp::bench {

namespace poller_sweep {

struct Share {
  const std::vector<FleetTarget>* targets = nullptr;
  const FleetJob* job = nullptr;
  SweepResult* result = nullptr;  // doneAt only; each share writes its own entries
  VsnmpPoller* poller = nullptr;
  FleetClock::time_point start;
  std::vector<size_t> global;     // the poller's target index -> the sweep's
  std::vector<uint32_t> ops;      // the operations each agent runs in turn
  std::vector<uint32_t> step;     // per target: which of ops runs
  std::vector<int> cells;         // per target: walk bindings taken
  int answered = 0, wrong = 0, silent = 0;
  uint64_t sent = 0;  // the poller's datagrams sent
  std::string problem;
};

// Walk bindings are counted from partial and final results alike; scoring waits for a final one. A
// final error settles the agent at once, even with operations left.
inline void VANTSNMP_POLL_CALL OnResult(void* context, const VsnmpPollResult* r) {
  Share& s = *static_cast<Share*>(context);
  const size_t t = r->target;
  const FleetJob& job = *s.job;
  if (job.kind == FleetJob::kWalk && r->status == SNMP_OK) {
    for (uint32_t b = 0; b < r->bindingCount; ++b) s.cells[t] += r->bindings[b].status == SNMP_OK;
  }
  if ((r->flags & VSNMP_POLL_FINAL) == 0) return;
  const size_t i = s.global[t];
  if (r->status == SNMP_ERR_NORESPONSE) {
    ++s.silent;
    return;
  }
  if (r->status != SNMP_OK) {
    ++s.wrong;
    s.result->doneAt[i] = SecondsSince(s.start);
    return;
  }
  if (job.kind == FleetJob::kGet) {
    const std::string& text = (*s.targets)[i].text;
    // The last value must equal the agent's own line in the target list, which ties the reply to
    // the agent asked.
    const VsnmpPollBinding* last =
        r->bindingCount == job.names.size() ? &r->bindings[r->bindingCount - 1] : nullptr;
    const bool right = last != nullptr && last->byteCount == text.size() &&
                       std::memcmp(last->bytes, text.data(), text.size()) == 0;
    ++(right ? s.answered : s.wrong);
    s.result->doneAt[i] = SecondsSince(s.start);
    return;
  }
  // With 45 columns at twenty an operation, ops holds three: step goes to 1, then 2, starting the
  // next each time, and 3 falls through to the tally.
  if (++s.step[t] < s.ops.size()) {
    VsnmpPollStart(s.poller, uint32_t(t), s.ops[s.step[t]]);
    return;
  }
  // Cells add up over all the operations: 3 columns of 10 rows must give 30.
  const bool whole = s.cells[t] == int(job.names.size()) * job.rows;
  ++(whole ? s.answered : s.wrong);
  s.result->doneAt[i] = SecondsSince(s.start);
}

inline void Run(Share& s, int pollers, int which) {
  const FleetJob& job = *s.job;
  const std::vector<FleetTarget>& targets = *s.targets;
  for (size_t i = size_t(which); i < targets.size(); i += size_t(pollers)) s.global.push_back(i);
  VsnmpPollConfig config;
  VsnmpPollConfigInit(&config);
  config.waits = {uint32_t(job.tries), uint32_t(job.retries), uint32_t(job.shortWaitMs),
                  uint32_t(job.longWaitMs)};
  config.maxTargets = uint32_t(std::max<size_t>(1, s.global.size()));
  config.maxInFlight = uint32_t(std::max(1, job.inFlight / pollers));
  config.holdMs = 0;
  if (job.kind == FleetJob::kWalk && job.version == 2) {
    config.version = VSNMP_POLL_V2C;
    config.repetitions = uint32_t(job.pollerRepetitions);
  }
  if (VsnmpPollCreate(&config, &s.poller) != SNMP_OK) {
    s.problem = "VsnmpPollCreate failed";
    return;
  }
  std::vector<std::vector<uint32_t>> arcs = job.names;
  for (size_t from = 0; from < arcs.size(); from += VSNMP_POLL_MAX_NAMES) {
    std::vector<VsnmpPollName> names;
    for (size_t k = from; k < std::min(arcs.size(), from + VSNMP_POLL_MAX_NAMES); ++k) {
      names.push_back({arcs[k].data(), uint32_t(arcs[k].size()), 0});
    }
    uint32_t op = 0;
    const uint32_t kind = job.kind == FleetJob::kGet ? VSNMP_POLL_GET : VSNMP_POLL_WALK;
    if (VsnmpPollDefine(s.poller, kind, names.data(), uint32_t(names.size()), &op) != SNMP_OK) {
      s.problem = "VsnmpPollDefine failed";
      return;
    }
    s.ops.push_back(op);
    if (job.kind == FleetJob::kGet) break;
  }
  static const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};
  for (size_t g : s.global) {
    VsnmpPollTarget t{};
    t.address.family = VSNMP_POLL_FAMILY_IPV4;
    t.address.port = ntohs(targets[g].address.sin_port);
    std::memcpy(t.address.bytes, &targets[g].address.sin_addr, 4);
    t.waits = {VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT};
    t.community = kCommunity;
    t.communityLength = sizeof kCommunity;
    uint32_t index = 0;
    if (VsnmpPollAddTarget(s.poller, &t, &index) != SNMP_OK) {
      s.problem = "VsnmpPollAddTarget failed";
      return;
    }
  }
  s.step.assign(s.global.size(), 0);
  s.cells.assign(s.global.size(), 0);
  for (size_t t = 0; t < s.global.size(); ++t) VsnmpPollStart(s.poller, uint32_t(t), s.ops[0]);
  VsnmpPollRun(s.poller, VSNMP_POLL_DEFAULT, &OnResult, &s);
  VsnmpPollStats stats{};
  if (VsnmpPollGetStats(s.poller, &stats) == SNMP_OK) s.sent = stats.sent;
}

}  // namespace poller_sweep

inline SweepResult PollerSweep(const std::vector<FleetTarget>& targets, const FleetJob& job,
                               int pollers) {
  SweepResult result;
  result.ran = true;
  result.doneAt.assign(targets.size(), -1);
  std::vector<poller_sweep::Share> shares(static_cast<size_t>(pollers));
  const double cpuBefore = ProcessCpuSeconds();
  const FleetClock::time_point start = FleetClock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < pollers; ++p) {
    poller_sweep::Share& s = shares[size_t(p)];
    s.targets = &targets;
    s.job = &job;
    s.result = &result;
    s.start = start;
    threads.emplace_back([&s, pollers, p] { poller_sweep::Run(s, pollers, p); });
  }
  for (std::thread& t : threads) t.join();
  result.seconds = SecondsSince(start);
  result.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
  for (poller_sweep::Share& s : shares) {
    result.answered += s.answered;
    result.wrong += s.wrong;
    result.silent += s.silent;
    result.requests += s.sent;
    if (!s.problem.empty()) result.problem = s.problem;
    if (s.poller != nullptr) VsnmpPollDestroy(s.poller);
  }
  result.sockets = pollers;
  return result;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_POLLER_H
