// The benchmark's memory figures come from a child process of its own
// (fleet_bench run again with --child-sweep or --child-cycles), so that
// they hold the poller's memory and nothing the benchmark's other clients
// left behind: net-snmp's sessions and a heap that would hide growth by
// reusing what they freed. The child prints its figures as "name value"
// lines on standard output; the parent reads them with ParseFigures.
#ifndef VANTSNMP_BENCH_FLEET_CHILD_H
#define VANTSNMP_BENCH_FLEET_CHILD_H

#include <netinet/in.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/fleet_poller.h"
#include "bench/fleet_program.h"
#include "bench/fleet_sweep.h"
#include "vantsnmp_poll.h"

namespace vsnmp::bench {

inline std::map<std::string, double> ParseFigures(const std::string& out) {
  std::map<std::string, double> figures;
  std::istringstream in(out);
  std::string name;
  double value = 0;
  while (in >> name >> value) figures[name] = value;
  return figures;
}

// The sweeps of one job over every target: `reps` of them, each with
// pollers made afresh; the median rate, and the memory before the first
// and at the peak.
inline int SweepChild(const std::vector<FleetTarget>& targets, const FleetJob& job, int pollers,
                      int reps) {
  const long before = SelfStatusKb("VmRSS");
  std::vector<SweepResult> runs;
  for (int r = 0; r < reps; ++r) runs.push_back(PollerSweep(targets, job, pollers));
  std::sort(runs.begin(), runs.end(), [](const SweepResult& a, const SweepResult& b) {
    return a.AgentsPerSecond() < b.AgentsPerSecond();
  });
  const SweepResult& m = runs[runs.size() / 2];
  std::printf("rate %.1f\nseconds %.4f\nanswered %d\nwrong %d\nsilent %d\ncpu %.4f\n"
              "rss_before_kb %ld\nhwm_kb %ld\n",
              m.AgentsPerSecond(), m.seconds, m.answered, m.wrong, m.silent, m.cpuSeconds,
              before, SelfStatusKb("VmHWM"));
  return m.problem.empty() ? 0 : 1;
}

namespace cycles_child {

struct Poller {
  VsnmpPoller* poller = nullptr;
  uint32_t op = 0;
  std::vector<size_t> global;
  const std::vector<FleetTarget>* targets = nullptr;
  uint64_t answered = 0, other = 0;
  uint64_t allocs = 0;  // in the calls of cycles 2 and on
};

inline void VANTSNMP_POLL_CALL OnResult(void* context, const VsnmpPollResult* r) {
  Poller& p = *static_cast<Poller*>(context);
  if ((r->flags & VSNMP_POLL_FINAL) == 0) return;
  const std::string& text = (*p.targets)[p.global[r->target]].text;
  const VsnmpPollBinding* last = r->bindingCount > 0 ? &r->bindings[r->bindingCount - 1] : nullptr;
  const bool right = r->status == SNMP_OK && last != nullptr && last->byteCount == text.size() &&
                     std::memcmp(last->bytes, text.data(), text.size()) == 0;
  ++(right ? p.answered : p.other);
}

// A poller made as vsnmp poll makes one: its share of the targets and of
// the cap in flight, the job's waits and names.
inline bool Make(Poller* p, const FleetJob& job, int pollers) {
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = {uint32_t(job.tries), uint32_t(job.retries), uint32_t(job.shortWaitMs),
             uint32_t(job.longWaitMs)};
  c.maxTargets = uint32_t(std::max<size_t>(1, p->global.size()));
  c.maxInFlight = uint32_t(std::max(1, job.inFlight / pollers));
  if (VsnmpPollCreate(&c, &p->poller) != SNMP_OK) return false;
  std::vector<VsnmpPollName> names;
  for (const auto& arcs : job.names) names.push_back({arcs.data(), uint32_t(arcs.size()), 0});
  if (VsnmpPollDefine(p->poller, VSNMP_POLL_GET, names.data(), uint32_t(names.size()), &p->op) !=
      SNMP_OK) {
    return false;
  }
  static const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};
  for (size_t g : p->global) {
    const FleetTarget& f = (*p->targets)[g];
    VsnmpPollTarget t{};
    t.address.family = VSNMP_POLL_FAMILY_IPV4;
    t.address.port = ntohs(f.address.sin_port);
    std::memcpy(t.address.bytes, &f.address.sin_addr, 4);
    t.waits = {VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT};
    t.community = kCommunity;
    t.communityLength = sizeof kCommunity;
    uint32_t index = 0;
    if (VsnmpPollAddTarget(p->poller, &t, &index) != SNMP_OK) return false;
  }
  return true;
}

}  // namespace cycles_child

// `cycles` cycles back to back on the same pollers and targets, each a
// VsnmpPollStartAll and a VsnmpPollRun to idle on every poller's thread,
// the threads meeting between cycles; the resident memory after the
// pollers are made and after cycles 1, 10, 100, 1000..., and the heap
// allocations the pollers' threads made after the first cycle.
inline int CyclesChild(const std::vector<FleetTarget>& targets, const FleetJob& job, int pollers,
                       int cycles) {
  const long before = SelfStatusKb("VmRSS");
  std::vector<cycles_child::Poller> ps(static_cast<size_t>(pollers));
  for (size_t i = 0; i < targets.size(); ++i) ps[i % ps.size()].global.push_back(i);
  for (auto& p : ps) {
    p.targets = &targets;
    if (!cycles_child::Make(&p, job, pollers)) {
      std::printf("failed 1\n");
      return 1;
    }
  }
  const long made = SelfStatusKb("VmRSS");
  std::vector<std::pair<int, long>> marks;
  const FleetClock::time_point start = FleetClock::now();
  std::barrier meet(pollers);
  int done = 0;  // cycles every thread has finished; thread 0 reads memory
  std::vector<std::thread> threads;
  for (int t = 0; t < pollers; ++t) {
    threads.emplace_back([&, t] {
      cycles_child::Poller& p = ps[size_t(t)];
      for (int c = 1; c <= cycles; ++c) {
        // Only the poller's calls are counted, not the memory readings.
        const uint64_t a = AllocationsOnThisThread();
        VsnmpPollStartAll(p.poller, p.op, nullptr);
        VsnmpPollRun(p.poller, VSNMP_POLL_DEFAULT, &cycles_child::OnResult, &p);
        if (c > 1) p.allocs += AllocationsOnThisThread() - a;
        meet.arrive_and_wait();
        if (t == 0) {
          done = c;
          bool mark = c == 1 || c == cycles;
          for (int m = 10; m <= c && !mark; m *= 10) mark = c == m;
          if (mark) marks.emplace_back(c, SelfStatusKb("VmRSS"));
        }
        meet.arrive_and_wait();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = SecondsSince(start);
  uint64_t answered = 0, other = 0, allocs = 0;
  for (auto& p : ps) {
    answered += p.answered;
    other += p.other;
    allocs += p.allocs;
    VsnmpPollDestroy(p.poller);
  }
  std::printf("cycles %d\nseconds %.4f\nanswered %llu\nother %llu\nrss_before_kb %ld\n"
              "rss_made_kb %ld\nallocs_after_first %llu\nallocs_counted %d\n",
              done, seconds, static_cast<unsigned long long>(answered),
              static_cast<unsigned long long>(other), before, made,
              static_cast<unsigned long long>(allocs), AllocationsCounted() ? 1 : 0);
  for (const auto& [c, kb] : marks) std::printf("rss_after_%d_kb %ld\n", c, kb);
  return 0;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_CHILD_H
