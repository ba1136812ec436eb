// Fleet sweeps side by side in one run: every client asks every agent of a
// farm once, and the table gives agents per second, the client's CPU time
// and its sockets, with ratios to net-snmp's asynchronous client and to raw
// UDP clients. The farm (vsnmp-agent --agents N) runs in a process of its
// own, so the client's figures are its own.
//
// Clients: the fleet poller (when this tree has it), net-snmp's
// asynchronous API with its sessions opened in the sweep and kept open, a
// pool of threads over SNMPGetMulti, raw UDP clients with pre-encoded
// requests. Scenarios: 1000 agents answering in 10 ms, a Get of 3 objects;
// agents answering at once, 100 to 10,000 of them; 5 % silent agents with
// 500 ms waits and one retry; a walk of ifTable (22 columns, 4 rows) by
// SNMPv1 GetNext, and the same walk by SNMPv2c GetBulk in a table of its
// own beside it, with the requests each client sent per agent.
//
// Usage: fleet_bench [--reps N] [--pollers N] [--pool N] [--farm-threads N]
//                    [--quick] [--verbose]
// Figures are printed, never checked: a loaded machine moves them all.

// net-snmp first: it defines SNMP_ERR_TOOBIG as the agent's error-status 1,
// while our header uses the name for the library's own status. Nothing here
// needs net-snmp's meaning, so ours wins.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#undef SNMP_ERR_TOOBIG

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/fleet_farm.h"
#include "bench/fleet_netsnmp.h"
#include "bench/fleet_pool.h"
#include "bench/fleet_raw.h"
#include "bench/fleet_sweep.h"
#include "bench/netsnmp_library.h"
#include "frame/vantsnmp.h"
#include "tools/agent/farm.h"
#ifdef VANTSNMP_BENCH_POLLER
#include "bench/fleet_poller.h"
#endif

namespace {

using namespace vsnmp::bench;

struct Settings {
  bool verbose = false;  // every sweep's figures on standard error
  int reps = 5;
  int pollers = 4;
  int pool = 64;
  int farmThreads = 4;
  int rawSockets = 4;  // set to pollers: the same number of sockets
};

enum class Who { kPoller, kNetSnmpOneShot, kNetSnmpKept, kPool, kRaw };

struct Client {
  Who who;
  std::string label;
};

std::vector<Client> Clients(const Settings& s) {
  return {
      {Who::kPoller, "poller, " + std::to_string(s.pollers) + " pollers"},
      {Who::kNetSnmpOneShot, "net-snmp async, sessions opened in the sweep"},
      {Who::kNetSnmpKept, "net-snmp async, sessions kept open"},
      {Who::kPool, "SNMPGetMulti, " + std::to_string(s.pool) + " threads"},
      {Who::kRaw, "raw UDP, " + std::to_string(s.rawSockets) + " sockets, pre-encoded"},
  };
}

std::vector<uint32_t> Arcs(std::initializer_list<uint32_t> a) { return a; }

FleetJob GetJob() {
  FleetJob job;
  job.names = {Arcs({1, 3, 6, 1, 2, 1, 1, 1, 0}), Arcs({1, 3, 6, 1, 2, 1, 1, 3, 0}),
               Arcs({1, 3, 6, 1, 2, 1, 1, 5, 0})};
  return job;
}

constexpr int kIfColumns = 22;
constexpr int kIfRows = 4;

FleetJob WalkJob() {
  FleetJob job;
  job.kind = FleetJob::kWalk;
  for (uint32_t c = 1; c <= kIfColumns; ++c) job.names.push_back(Arcs({1, 3, 6, 1, 2, 1, 2, 2, 1, c}));
  job.rows = kIfRows;
  return job;
}

// The walk by GetBulk over SNMPv2c with net-snmp's max-repetitions and the
// poller's.
FleetJob BulkJob(int bulkRepetitions, int pollerRepetitions) {
  FleetJob job = WalkJob();
  job.version = 2;
  job.bulkRepetitions = bulkRepetitions;
  job.pollerRepetitions = pollerRepetitions;
  return job;
}

// A walk row of the GetBulk table.
struct WalkRow {
  std::string label;
  Who who;
  FleetJob job;
};

// The poller asks at most VSNMP_POLL_MAX_NAMES (20) columns an operation,
// so 22 columns are an operation of 20 and one of 2; net-snmp's client asks
// 20 a request too, what the farm's agents take.
std::vector<WalkRow> BulkRows(const Settings& s) {
  std::vector<WalkRow> rows;
  // The poller asks each column its repetitions times (poll/walk_cursors.cpp),
  // as net-snmp does: 5 is the 4 rows and the name that ends each column,
  // 25 is net-snmp's count.
  for (int repetitions : {5, 25}) {
    std::string label = "poller v2c, ";
    label += std::to_string(s.pollers);
    label += " pollers, repetitions ";
    label += std::to_string(repetitions);
    rows.push_back({label, Who::kPoller, BulkJob(25, repetitions)});
  }
  rows.push_back({"net-snmp async v2c, 25 reps, opened in the sweep", Who::kNetSnmpOneShot,
                  BulkJob(25, 0)});
  rows.push_back({"net-snmp async v2c, 25 reps, kept open", Who::kNetSnmpKept, BulkJob(25, 0)});
  return rows;
}

std::string PerAgent(const SweepResult& r) {
  if (!r.ran || r.requests == 0 || r.doneAt.empty()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(r.requests) / double(r.doneAt.size()));
  return text;
}

// The system group, ifNumber, ifTable of 22 columns and 4 rows, and one
// object after it, where the walks end.
std::string WriteIfTable(const std::string& dir) {
  const std::string path = dir + "/iftable.txt";
  std::ofstream out(path);
  out << "1.3.6.1.2.1.1.1.0 string \"vsnmp-agent farm\"\n"
         "1.3.6.1.2.1.1.3.0 timeticks 4200\n"
         "1.3.6.1.2.1.1.5.0 string farm\n"
         "1.3.6.1.2.1.2.1.0 integer 4\n";
  for (int c = 1; c <= kIfColumns; ++c) {
    for (int r = 1; r <= kIfRows; ++r) {
      out << "1.3.6.1.2.1.2.2.1." << c << "." << r << " ";
      switch (c) {
        case 1: out << "integer " << r; break;
        case 2: out << "string eth" << r - 1; break;
        case 3: out << "integer 6"; break;
        case 4: out << "integer 1500"; break;
        case 5: out << "gauge 1000000000"; break;
        case 6: out << "hex 02:00:5e:00:00:0" << r; break;
        case 7: case 8: out << "integer 1"; break;
        case 9: out << "timeticks " << 100 * r; break;
        case 21: out << "gauge 0"; break;
        case 22: out << "oid 0.0"; break;
        default: out << "counter " << 1000003u * unsigned(c) * unsigned(r); break;
      }
      out << "\n";
    }
  }
  out << "1.3.6.1.2.1.4.1.0 integer 2\n";
  return path;
}

SweepResult RunOnce(Who who, const std::vector<FleetTarget>& targets, const FleetJob& job,
                    const Settings& s, NetSnmpFleet* kept) {
  switch (who) {
    case Who::kPoller:
#ifdef VANTSNMP_BENCH_POLLER
      return PollerSweep(targets, job, s.pollers);
#else
      return SweepResult{};
#endif
    case Who::kNetSnmpOneShot: {
      NetSnmpFleet fleet(targets, job);
      return fleet.Sweep();
    }
    case Who::kNetSnmpKept:
      return kept->Sweep();
    case Who::kPool:
      return PoolSweep(targets, job, s.pool);
    case Who::kRaw:
      if (job.kind != FleetJob::kGet || job.retries > 0) return SweepResult{};
      return RawSweep(targets, job, s.rawSockets);
  }
  return SweepResult{};
}

struct Measured {
  SweepResult median;  // the sweep of the median rate
  double farmCpu = 0;  // the farm's CPU seconds over the measured sweeps
  double seconds = 0;  // their wall time
  int sweeps = 0;
};

// One warm-up sweep, then reps sweeps; the one of median rate stands.
Measured Measure(Who who, const FarmProcess& farm, const FleetJob& job, const Settings& s,
                 int reps, bool warmUp) {
  Measured m;
  std::unique_ptr<NetSnmpFleet> kept;
  if (who == Who::kNetSnmpKept) {
    kept = std::make_unique<NetSnmpFleet>(farm.targets(), job);
    if (!kept->OpenAll()) {
      m.median.problem = "snmp_sess_open failed";
      return m;
    }
  }
  if (warmUp) {
    SweepResult first = RunOnce(who, farm.targets(), job, s, kept.get());
    if (!first.ran) return m;
  }
  std::vector<SweepResult> runs;
  const double farmBefore = farm.CpuSeconds();
  for (int r = 0; r < reps; ++r) {
    runs.push_back(RunOnce(who, farm.targets(), job, s, kept.get()));
    if (!runs.back().ran) return m;
    if (s.verbose) {
      const SweepResult& r = runs.back();
      std::fprintf(stderr, "  %d agents, client %d: %.3f s, %d answered, %d wrong, %d silent%s%s\n",
                   int(farm.targets().size()), int(who), r.seconds, r.answered, r.wrong,
                   r.silent, r.problem.empty() ? "" : ": ", r.problem.c_str());
    }
    m.seconds += runs.back().seconds;
  }
  m.farmCpu = farm.CpuSeconds() - farmBefore;
  m.sweeps = reps;
  std::sort(runs.begin(), runs.end(), [](const SweepResult& a, const SweepResult& b) {
    return a.AgentsPerSecond() < b.AgentsPerSecond();
  });
  m.median = runs[runs.size() / 2];
  return m;
}

// The farm's CPU time over its threads and the measured sweeps' time.
std::string FarmBusy(const Measured& m, int threads) {
  if (m.seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", 100 * m.farmCpu / (m.seconds * threads));
  return text;
}

std::string Rate(const SweepResult& r) {
  if (!r.ran) return "-";
  char text[32];
  const double v = r.AgentsPerSecond();
  if (v >= 10000) {
    std::snprintf(text, sizeof text, "%.1fk", v / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.0f", v);
  }
  std::string out = text;
  if (r.wrong > 0 || !r.problem.empty()) out += "!";
  return out;
}

std::string RatioText(const SweepResult& a, const SweepResult& b) {
  if (!a.ran || !b.ran || a.AgentsPerSecond() <= 0 || b.AgentsPerSecond() <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a.AgentsPerSecond() / b.AgentsPerSecond());
  return text;
}

// The p-th quantile (0 to 1) of the times of the targets in `which`.
double Quantile(const SweepResult& r, const std::vector<bool>& which, double p) {
  std::vector<double> t;
  for (size_t i = 0; i < r.doneAt.size(); ++i) {
    if (which[i] && r.doneAt[i] >= 0) t.push_back(r.doneAt[i]);
  }
  if (t.empty()) return -1;
  std::sort(t.begin(), t.end());
  return t[std::min(t.size() - 1, size_t(p * double(t.size())))];
}

void RaiseFileLimit(rlim_t needed) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur >= needed) return;
  limit.rlim_cur = needed;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) limit.rlim_max = needed;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::fprintf(stderr, "fleet_bench: cannot raise the limit of open files to %lu\n",
                 static_cast<unsigned long>(needed));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int* out) {
      if (i + 1 < argc) *out = std::max(1, std::atoi(argv[++i]));
    };
    if (arg == "--reps") {
      number(&s.reps);
    } else if (arg == "--pollers") {
      number(&s.pollers);
    } else if (arg == "--pool") {
      number(&s.pool);
    } else if (arg == "--farm-threads") {
      number(&s.farmThreads);
    } else if (arg == "--verbose") {
      s.verbose = true;
    } else if (arg == "--quick") {
      quick = true;
      s.reps = 1;
    } else {
      std::fprintf(stderr,
                   "usage: fleet_bench [--reps N] [--pollers N] [--pool N] "
                   "[--farm-threads N] [--quick] [--verbose]\n");
      return 2;
    }
  }
  s.rawSockets = s.pollers;
  const char* program = std::getenv("VSNMP_AGENT");
#ifdef VSNMP_AGENT_PROGRAM
  if (program == nullptr) program = VSNMP_AGENT_PROGRAM;
#endif
  if (program == nullptr) {
    std::fprintf(stderr, "fleet_bench: set VSNMP_AGENT to the vsnmp-agent program\n");
    return 2;
  }
  // 10,000 sessions of net-snmp's kept open, a socket each.
  RaiseFileLimit(12000);
  char pattern[] = "/tmp/fleet_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  int status = 0;
  {
    NetSnmpLibrary library("fleet_bench");
    const std::vector<Client> clients = Clients(s);
    std::map<std::string, std::map<Who, Measured>> table;
    // The farm's CPU time and the sweeps' wall time per scenario: how busy
    // its threads were, to show whether the farm or the client set the pace.
    std::map<std::string, std::pair<double, double>> farmUse;

    auto scenario = [&](const std::string& key, const FarmSpec& spec, const FleetJob& job,
                        const std::vector<Who>& who, int reps, bool warmUp) {
      FarmProcess farm(program, spec, dir);
      if (!farm.ok()) {
        std::fprintf(stderr, "fleet_bench: %s\n", farm.problem().c_str());
        status = 1;
        return;
      }
      for (const Client& c : clients) {
        if (std::find(who.begin(), who.end(), c.who) == who.end()) continue;
        Measured m = Measure(c.who, farm, job, s, reps, warmUp);
        farmUse[key].first += m.farmCpu;
        farmUse[key].second += m.seconds * spec.threads;
        table[key][c.who] = std::move(m);
      }
    };
    const std::vector<Who> all = {Who::kPoller, Who::kNetSnmpOneShot, Who::kNetSnmpKept,
                                  Who::kPool, Who::kRaw};
    const std::vector<Who> snmpOnly = {Who::kPoller, Who::kNetSnmpOneShot, Who::kNetSnmpKept,
                                       Who::kPool};

    FarmSpec slow;
    slow.threads = s.farmThreads;
    slow.delayMs = 10;
    scenario("10 ms", slow, GetJob(), all, s.reps, true);
    for (int agents : {100, 1000, 10000}) {
      FarmSpec now;
      now.threads = s.farmThreads;
      now.agents = agents;
      scenario("at once " + std::to_string(agents), now, GetJob(), all, s.reps, true);
    }
    FarmSpec walk;
    walk.threads = s.farmThreads;
    walk.mib = WriteIfTable(dir);
    scenario("walk", walk, WalkJob(), snmpOnly, s.reps, true);
    // The GetBulk walks, in farms of their own of the same agents: with
    // the farm's own limit on an answer (1024 bytes, two rows of twenty
    // columns), and with answers up to the largest datagram.
    const std::vector<WalkRow> bulkRows = BulkRows(s);
    const int answerLimits[] = {0, 65507};
    std::vector<std::vector<Measured>> bulk;
    for (int limit : answerLimits) {
      FarmSpec spec = walk;
      spec.maxAnswer = limit;
      const std::string key = limit == 0 ? "walk v2c" : "walk v2c 64k";
      bulk.emplace_back(bulkRows.size());
      FarmProcess farm(program, spec, dir);
      if (!farm.ok()) {
        std::fprintf(stderr, "fleet_bench: %s\n", farm.problem().c_str());
        status = 1;
        continue;
      }
      for (size_t r = 0; r < bulkRows.size(); ++r) {
        Measured& m = bulk.back()[r];
        m = Measure(bulkRows[r].who, farm, bulkRows[r].job, s, s.reps, true);
        farmUse[key].first += m.farmCpu;
        farmUse[key].second += m.seconds * spec.threads;
      }
    }
    FarmSpec silent = slow;
    silent.silentShare = 0.05;
    FleetJob waits = GetJob();
    waits.tries = 1;
    waits.retries = 1;
    waits.shortWaitMs = 500;
    waits.longWaitMs = 500;
    scenario("silent", silent, waits, snmpOnly, quick ? 1 : 2, false);
    // The same job against the same farm without silent agents.
    scenario("no silent", slow, waits, snmpOnly, 1, false);

    // ---- The table ----
    const char* columns[] = {"10 ms", "at once 100", "at once 1000", "at once 10000", "walk"};
    std::printf("\nfleet sweeps: every agent asked once; agents/s of the median sweep of %d\n",
                s.reps);
    std::printf("farm: vsnmp-agent --agents N, %d threads, in a process of its own; 3 objects "
                "per agent (Get) or ifTable 22 columns x 4 rows (walk)\n\n",
                s.farmThreads);
    std::printf("%-46s %9s %9s %9s %9s %9s %10s %8s\n", "client", "10 ms", "now 100",
                "now 1k", "now 10k", "walk", "CPU ms/1k", "sockets");
    for (const Client& c : clients) {
      std::printf("%-46s", c.label.c_str());
      for (const char* col : columns) {
        std::printf(" %9s", Rate(table[col][c.who].median).c_str());
      }
      const SweepResult& base = table["10 ms"][c.who].median;
      char cpu[32] = "-", sockets[32] = "-";
      if (base.ran && !base.doneAt.empty()) {
        std::snprintf(cpu, sizeof cpu, "%.1f", base.cpuSeconds * 1e6 / double(base.doneAt.size()));
        std::snprintf(sockets, sizeof sockets, "%d", base.sockets);
      }
      std::printf(" %10s %8s\n", cpu, sockets);
    }
    std::printf("\nratio to net-snmp async, sessions opened in the sweep\n");
    for (const Client& c : clients) {
      std::printf("%-46s", c.label.c_str());
      for (const char* col : columns) {
        std::printf(" %9s", RatioText(table[col][c.who].median,
                                      table[col][Who::kNetSnmpOneShot].median).c_str());
      }
      std::printf("\n");
    }
    std::printf("\nratio to raw UDP\n");
    for (const Client& c : clients) {
      std::printf("%-46s", c.label.c_str());
      for (const char* col : columns) {
        std::printf(" %9s",
                    RatioText(table[col][c.who].median, table[col][Who::kRaw].median).c_str());
      }
      std::printf("\n");
    }
#ifndef VANTSNMP_BENCH_POLLER
    std::printf("\npoller: not in this tree; its row fills in when the tree has poll/ "
                "(bench/fleet_poller.h)\n");
#endif
    std::printf("\n!: some agents answered with other values than they serve, or the client "
                "failed\nCPU ms/1k: the client process's CPU time per 1000 agents, 10 ms sweep; "
                "sockets: UDP sockets the client held at its peak\n");
    std::printf("farm threads busy (their CPU time over the sweeps' time; /proc's 10 ms ticks, "
                "so rough on short sweeps):");
    for (const auto& [key, use] : farmUse) {
      if (use.second > 0) std::printf(" %s %.0f%%;", key.c_str(), 100 * use.first / use.second);
    }
    std::printf("\n");

    // The walks side by side: the GetNext rows are the walk column's.
    const SweepResult& bulkBase = bulk.front().back().median;
    std::printf("\nifTable walk (22 columns x 4 rows) of 1000 agents answering at once: "
                "SNMPv1 GetNext beside SNMPv2c GetBulk\n");
    std::printf("%-58s %9s %9s %12s %9s %6s\n", "client", "agents/s", "req/agent", "x net-snmp",
                "answered", "farm");
    std::string pollerV1 = "poller v1, ";
    pollerV1 += std::to_string(s.pollers);
    pollerV1 += " pollers";
    const std::pair<Who, const char*> getNextRows[] = {
        {Who::kPoller, pollerV1.c_str()},
        {Who::kNetSnmpOneShot, "net-snmp async v1, opened in the sweep"},
        {Who::kNetSnmpKept, "net-snmp async v1, kept open"},
    };
    for (const auto& [who, label] : getNextRows) {
      const SweepResult& r = table["walk"][who].median;
      std::printf("%-58s %9s %9s %12s %9d %6s\n", label, Rate(r).c_str(), PerAgent(r).c_str(),
                  RatioText(r, bulkBase).c_str(), r.answered,
                  FarmBusy(table["walk"][who], s.farmThreads).c_str());
    }
    for (size_t l = 0; l < bulk.size(); ++l) {
      // Each limit's rows beside net-snmp's GetBulk under the same limit.
      const SweepResult& base = bulk[l].back().median;
      std::printf("%s\n", l == 0 ? "answers up to 1024 bytes (the farm's own limit)"
                                 : "answers up to 65507 bytes (--max-answer 65507)");
      for (size_t r = 0; r < bulkRows.size(); ++r) {
        const SweepResult& m = bulk[l][r].median;
        std::printf("%-58s %9s %9s %12s %9d %6s\n", bulkRows[r].label.c_str(),
                    Rate(m).c_str(), PerAgent(m).c_str(), RatioText(m, base).c_str(),
                    m.answered, FarmBusy(bulk[l][r], s.farmThreads).c_str());
      }
    }
    std::printf("req/agent: datagrams the client sent over the agents, retransmissions "
                "included; x net-snmp: the rate over net-snmp's GetBulk with its sessions "
                "kept open, with the same answer limit (1024 bytes for the GetNext rows);\nanswered: agents whose walk gave every column its 4 rows; farm: its threads busy "
                "in the row's sweeps; "
                "repetitions: the max-repetitions asked of every column of a request, by "
                "either client\n");

    const FleetJob budget = waits;
    std::printf("\n5 %% of 1000 agents silent, the others answering in 10 ms; 500 ms waits, one "
                "retry (a wait budget of %d ms)\n",
                budget.BudgetMs());
    std::printf("%-46s %8s %8s %11s %11s %11s %8s %8s\n", "client", "end s", "/budget",
                "live p50 ms", "live p99 ms", "without p99", "p99 x", "silent");
    for (const Client& c : clients) {
      const SweepResult& with = table["silent"][c.who].median;
      const SweepResult& without = table["no silent"][c.who].median;
      if (!with.ran) {
        std::printf("%-46s %8s\n", c.label.c_str(), "-");
        continue;
      }
      std::vector<bool> live(with.doneAt.size());
      for (size_t i = 0; i < live.size(); ++i) live[i] = !vsnmp::agent::FarmInShare(int(i), silent.silentShare, 0);
      const double p50 = Quantile(with, live, 0.5) * 1000;
      const double p99 = Quantile(with, live, 0.99) * 1000;
      const double base99 = without.ran ? Quantile(without, live, 0.99) * 1000 : -1;
      std::printf("%-46s %8.3f %7.2fx %11.1f %11.1f %11.1f %7.2fx %8d\n", c.label.c_str(),
                  with.seconds, with.seconds * 1000 / budget.BudgetMs(), p50, p99, base99,
                  base99 > 0 ? p99 / base99 : 0.0, with.silent);
    }
    std::printf("end s: the sweep's end; /budget: that over the wait budget; live: the "
                "answering agents' completion times, with silent agents and without\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
