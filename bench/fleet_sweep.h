// What the fleet clients share: the agents of a sweep, the job every agent
// gets, and what a sweep measured. A sweep asks every agent once (a Get of
// a few objects, or a walk of table columns) and ends when every agent has
// answered or used its attempts.
#ifndef VANTSNMP_BENCH_FLEET_SWEEP_H
#define VANTSNMP_BENCH_FLEET_SWEEP_H

#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vsnmp::bench {

using FleetClock = std::chrono::steady_clock;

struct FleetTarget {
  sockaddr_in address{};
  std::string text;  // "a.b.c.d:port", which the farm's agent gives as sysName.0
};

struct FleetJob {
  enum Kind { kGet, kWalk };
  Kind kind = kGet;
  // Get: the objects, the last of them sysName.0 (checked against the
  // target). Walk: the columns, each walked to its end.
  std::vector<std::vector<uint32_t>> names;
  int rows = 0;  // walk: the rows each column must give
  // Walk: by GetNext over SNMPv1 (1) or by GetBulk over SNMPv2c (2), with
  // each client's max-repetitions: every column of a request is repeated
  // that many times (the poller's no more than its 2048 bindings of an
  // answer allow).
  int version = 1;
  int bulkRepetitions = 25;     // net-snmp's
  int pollerRepetitions = 25;   // the poller's
  // Attempts: `tries` sends with the short wait, then `retries` with the
  // long one.
  int tries = 1;
  int retries = 0;
  int shortWaitMs = 1000;
  int longWaitMs = 1000;
  int inFlight = 1000;  // requests in flight at once, over the whole client

  int BudgetMs() const { return tries * shortWaitMs + retries * longWaitMs; }
};

struct SweepResult {
  bool ran = false;     // false: the client is not available
  std::string problem;  // set when the client could not run the sweep
  double seconds = 0;
  double cpuSeconds = 0;  // the process's user and system time
  // Per target: when its job ended with an answer, in seconds from the
  // start; negative when it did not answer.
  std::vector<double> doneAt;
  int answered = 0;  // with every value right
  int wrong = 0;     // answered, but not with what the agent serves
  int silent = 0;    // used every attempt
  int sockets = 0;   // UDP sockets the client held at its peak
  // Requests the client sent, retransmissions included; 0 when the client
  // does not count them.
  uint64_t requests = 0;

  double AgentsPerSecond() const {
    return seconds > 0 ? double(answered + silent) / seconds : 0;
  }
};

inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

inline double SecondsSince(FleetClock::time_point start) {
  return std::chrono::duration<double>(FleetClock::now() - start).count();
}

// True when `name` lies in the subtree `prefix` (and is not the prefix).
template <typename A, typename B>
bool InSubtree(const A* name, size_t nameCount, const B* prefix, size_t prefixCount) {
  if (nameCount <= prefixCount) return false;
  for (size_t i = 0; i < prefixCount; ++i) {
    if (uint64_t(name[i]) != uint64_t(prefix[i])) return false;
  }
  return true;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_SWEEP_H
