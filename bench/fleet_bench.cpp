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
// Then the defaults, against the same farms: the poller with the settings
// vsnmp poll gives it, and vsnmp poll itself run as a process with no
// tuning options (its wall time and its own summary line), beside
// net-snmp's asynchronous client, with vsnmp poll's in-flight curve;
// vsnmp poll --walk ifTable in v1 and v2c; the event-loop example's loop
// (examples/poll_epoll.c) beside VsnmpPollRun, in this process and as the
// example's own process; 100,000 targets at once over several farms, with
// the poller's memory; the memory of 1000 cycles on the same targets. The
// memory figures come from child processes (bench/fleet_child.h).
//
// Usage: fleet_bench [--reps N] [--pollers N] [--pool N] [--farm-threads N]
//                    [--cycles N] [--large N] [--walk-only] [--quick] [--verbose]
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
#include "bench/fleet_program.h"
#ifdef VANTSNMP_BENCH_POLLER
#include "bench/fleet_child.h"
#include "bench/fleet_loop.h"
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
  // The programs run as processes; empty when the tree has not built them.
  std::string tool;     // vsnmp
  std::string example;  // the epoll example, vantsnmp-poll-epoll
  std::string self;     // this program, for the child modes
  int cycles = 1000;    // the memory over cycles
  int large = 100000;   // targets at once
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

// vsnmp poll with no tuning options (tools/vsnmp/poll.cpp): 4096 requests
// in flight over all pollers, split exactly (1024 each of 4), the
// library's waits (1 try of 100 ms, 1 retry of 1000 ms), SNMPv1.
constexpr int kToolInFlight = 4096;

FleetJob DefaultsJob() {
  FleetJob job = GetJob();
  job.inFlight = kToolInFlight;
  job.tries = 1;
  job.retries = 1;
  job.shortWaitMs = 100;
  job.longWaitMs = 1000;
  return job;
}

const char* const kGetNames[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0"};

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

std::string RateText(double v, bool bad) {
  if (v <= 0) return "-";
  char text[32];
  if (v >= 10000) {
    std::snprintf(text, sizeof text, "%.1fk", v / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.0f", v);
  }
  std::string out = text;
  if (bad) out += "!";
  return out;
}

std::string Rate(const SweepResult& r) {
  if (!r.ran) return "-";
  return RateText(r.AgentsPerSecond(), r.wrong > 0 || !r.problem.empty());
}

std::string RatioOf(double a, double b) {
  if (a <= 0 || b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

// A program's runs as a process, after one unmeasured run that brings its
// pages into the cache: the run of median wall time stands.
struct ProgramMeasured {
  bool ran = false;
  std::string problem;
  ProgramRun median;
  int targets = 0;  // the targets it was given
  int right = 0;    // of those, the ones its output shows answered right
  PollSummary summary;  // vsnmp poll's own line, of the median run
  bool summarized = false;

  // Targets over the wall time, from the fork to the exit.
  double WallRate() const { return ran && median.seconds > 0 ? targets / median.seconds : 0; }
  double OwnRate() const { return summarized ? summary.rate : 0; }
  bool Bad() const { return !problem.empty() || right < targets; }
};

ProgramMeasured MeasureProgram(const std::vector<std::string>& args, const std::string& dir,
                               int reps, int targets,
                               const std::function<int(const ProgramRun&)>& right,
                               bool keepOut = true) {
  ProgramMeasured m;
  if (args.empty() || args[0].empty()) return m;
  RunProgram(args, dir, keepOut);
  std::vector<ProgramRun> runs;
  for (int r = 0; r < reps; ++r) {
    runs.push_back(RunProgram(args, dir, keepOut));
    if (!runs.back().ran) {
      m.problem = "could not run " + args[0];
      return m;
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const ProgramRun& a, const ProgramRun& b) { return a.seconds < b.seconds; });
  m.median = std::move(runs[runs.size() / 2]);
  m.ran = true;
  m.targets = targets;
  m.summarized = ParsePollSummary(m.median.err, &m.summary);
  m.right = right(m.median);
  if (m.median.exitCode != 0) {
    m.problem = "exit status " + std::to_string(m.median.exitCode);
    const size_t end = m.median.err.find('\n');
    m.problem += ": " + m.median.err.substr(0, end);
  }
  return m;
}

// vsnmp poll's JSON lines of targets that answered; with a walk, only
// those with all of ifTable's cells.
int ToolAnswered(const ProgramRun& r, bool walk) {
  if (r.out.empty()) return 0;
  if (!walk) return LinesWith(r.out, "\"status\":\"ok\"");
  return LinesWith(r.out, "\"status\":\"ok\"", "\"oid\":\".1.3.6.1.2.1.2.2.1.", 88);
}

// vsnmp poll over a file of targets, quiet, with options before the names.
std::vector<std::string> ToolArgs(const Settings& s, const std::string& list,
                                  std::initializer_list<std::string> options, bool get = true) {
  std::vector<std::string> args = {s.tool, "poll", "-q", "-f", list};
  args.insert(args.end(), options.begin(), options.end());
  if (get) {
    for (const char* n : kGetNames) args.push_back(n);
  }
  return args;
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
  bool walkOnly = false;  // only vsnmp poll's walk rows and the poller's
#ifdef VANTSNMP_BENCH_POLLER
  // The child modes, run by this program itself for the memory figures:
  // --child-sweep LIST REPS, --child-cycles LIST CYCLES.
  if (argc == 4 && (std::strcmp(argv[1], "--child-sweep") == 0 ||
                    std::strcmp(argv[1], "--child-cycles") == 0)) {
    const std::vector<FleetTarget> targets = ReadTargetList(argv[2]);
    const int n = std::max(1, std::atoi(argv[3]));
    if (targets.empty()) return 2;
    if (std::strcmp(argv[1], "--child-sweep") == 0) {
      return SweepChild(targets, DefaultsJob(), s.pollers, n);
    }
    return CyclesChild(targets, DefaultsJob(), s.pollers, n);
  }
#endif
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
    } else if (arg == "--walk-only") {
      walkOnly = true;
    } else if (arg == "--cycles") {
      number(&s.cycles);
    } else if (arg == "--large") {
      number(&s.large);
    } else if (arg == "--quick") {
      quick = true;
      s.reps = 1;
      s.cycles = 100;
      s.large = 25000;
    } else {
      std::fprintf(stderr,
                   "usage: fleet_bench [--reps N] [--pollers N] [--pool N] "
                   "[--farm-threads N] [--cycles N] [--large N] [--walk-only] [--quick] "
                   "[--verbose]\n");
      return 2;
    }
  }
  s.rawSockets = s.pollers;
  auto programPath = [](const char* variable, const char* built) {
    const char* path = std::getenv(variable);
    if (path == nullptr) path = built;
    return std::string(path != nullptr && access(path, X_OK) == 0 ? path : "");
  };
#ifdef VSNMP_TOOL_PROGRAM
  s.tool = programPath("VSNMP_TOOL", VSNMP_TOOL_PROGRAM);
#else
  s.tool = programPath("VSNMP_TOOL", nullptr);
#endif
#ifdef VSNMP_POLL_EXAMPLE_PROGRAM
  s.example = programPath("VSNMP_POLL_EXAMPLE", VSNMP_POLL_EXAMPLE_PROGRAM);
#else
  s.example = programPath("VSNMP_POLL_EXAMPLE", nullptr);
#endif
  {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) s.self.assign(self, size_t(n));
  }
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

    // `more` measures more rows against the same farm, after the clients.
    auto scenario = [&](const std::string& key, const FarmSpec& spec, const FleetJob& job,
                        const std::vector<Who>& who, int reps, bool warmUp,
                        const std::function<void(const FarmProcess&)>& more = {}) {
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
      if (more) more(farm);
    };
    const int targetsGet = 1000;
    auto getAnswered = [](const ProgramRun& r) { return ToolAnswered(r, false); };
    auto walkAnswered = [](const ProgramRun& r) { return ToolAnswered(r, true); };
    // The defaults against the 10 ms farm: the poller with vsnmp poll's
    // settings, vsnmp poll itself, and its in-flight curve.
    Measured defaultsPoller;
    ProgramMeasured toolGet;
    const int curveCaps[] = {256, 1024, 4096, 16384};
    std::vector<ProgramMeasured> curve;
    // The event-loop example beside VsnmpPollRun, per farm ("10 ms",
    // "at once 1000"): in-process Run, in-process epoll loop, the process.
    std::map<std::string, std::pair<SweepResult, SweepResult>> loops;
    std::map<std::string, ProgramMeasured> examples;
    ProgramMeasured toolWalk[2];
    std::map<std::string, double> cycleFigures;
    std::vector<std::pair<int, ProgramRun>> toolCycles;
    auto measureLoop = [&](const FarmProcess& farm, const std::string& key) {
#ifdef VANTSNMP_BENCH_POLLER
      for (LoopKind kind : {LoopKind::kRun, LoopKind::kEpoll}) {
        ExampleSweep(farm.targets(), kind);
        std::vector<SweepResult> runs;
        for (int r = 0; r < s.reps; ++r) runs.push_back(ExampleSweep(farm.targets(), kind));
        std::sort(runs.begin(), runs.end(), [](const SweepResult& a, const SweepResult& b) {
          return a.AgentsPerSecond() < b.AgentsPerSecond();
        });
        (kind == LoopKind::kRun ? loops[key].first : loops[key].second) = runs[runs.size() / 2];
      }
#endif
      if (s.example.empty()) return;
      std::vector<std::string> args = {s.example, "public", "1.3.6.1.2.1.1.5.0"};
      for (const FleetTarget& t : farm.targets()) args.push_back(t.text);
      examples[key] = MeasureProgram(args, dir, s.reps, int(farm.targets().size()),
                                     [](const ProgramRun& r) {
                                       return LinesWith(r.out, " = STRING: \"127.");
                                     });
    };
    const std::vector<Who> all = {Who::kPoller, Who::kNetSnmpOneShot, Who::kNetSnmpKept,
                                  Who::kPool, Who::kRaw};
    const std::vector<Who> snmpOnly = {Who::kPoller, Who::kNetSnmpOneShot, Who::kNetSnmpKept,
                                       Who::kPool};

    auto kb = [](long v) {
      char text[32] = "-";
      if (v > 0) std::snprintf(text, sizeof text, "%.1f", double(v) / 1024);
      return std::string(text);
    };
    // Rows of the tables below: a sweep in this process, a program's run.
    auto sweepRow = [&](const char* label, const SweepResult& r, const SweepResult& base) {
      char cpu[32] = "-";
      if (r.ran && !r.doneAt.empty()) {
        std::snprintf(cpu, sizeof cpu, "%.1f", r.cpuSeconds * 1e6 / double(r.doneAt.size()));
      }
      std::printf("%-62s %9s %12s %9d %10s %8s\n", label, Rate(r).c_str(),
                  RatioText(r, base).c_str(), r.answered, cpu, "-");
    };
    auto programRow = [&](const std::string& label, const ProgramMeasured& m, double rate,
                          double base) {
      char cpu[32] = "-";
      if (m.ran && m.targets > 0) {
        std::snprintf(cpu, sizeof cpu, "%.1f", m.median.cpuSeconds * 1e6 / m.targets);
      }
      std::printf("%-62s %9s %12s %9d %10s %8s\n", label.c_str(),
                  RateText(rate, m.ran && m.Bad()).c_str(), RatioOf(rate, base).c_str(),
                  m.right, cpu, kb(m.median.maxRssKb).c_str());
      if (!m.problem.empty()) std::printf("  (%s)\n", m.problem.c_str());
    };
    auto printToolWalk = [&]() {
      const SweepResult& pollerWalk = table["walk"][Who::kPoller].median;
      const double pollerWalkRate = pollerWalk.ran ? pollerWalk.AgentsPerSecond() : 0;
      std::printf("\nvsnmp poll --walk ifTable, no other options, the walk farm above (1000 "
                  "agents answering at once)\n");
      std::printf("%-62s %9s %12s %9s %10s %8s\n", "client", "agents/s", "x poller v1",
                  "answered", "CPU ms/1k", "RSS MiB");
      programRow("vsnmp poll --walk ifTable (v1): wall time", toolWalk[0], toolWalk[0].WallRate(),
                 pollerWalkRate);
      programRow("vsnmp poll --walk ifTable (v1): its own summary line", toolWalk[0],
                 toolWalk[0].OwnRate(), pollerWalkRate);
      programRow("vsnmp poll -v 2c --walk ifTable: wall time", toolWalk[1], toolWalk[1].WallRate(),
                 pollerWalkRate);
      programRow("vsnmp poll -v 2c --walk ifTable: its own summary line", toolWalk[1],
                 toolWalk[1].OwnRate(), pollerWalkRate);
      std::string pollerV1 = "poller v1, ";
      pollerV1 += std::to_string(s.pollers);
      pollerV1 += " pollers, in this process";
      sweepRow(pollerV1.c_str(), pollerWalk, pollerWalk);
      std::printf("x poller v1: over the poller v1 row (the walk column of the first table, its "
                  "22 columns as operations of 20 and 2); answered: lines with all 88 cells\n");

    };
    FarmSpec walk;
    walk.threads = s.farmThreads;
    walk.mib = WriteIfTable(dir);
    auto toolWalkRows = [&](const FarmProcess& farm) {
      if (s.tool.empty()) return;
      toolWalk[0] = MeasureProgram(ToolArgs(s, farm.list(), {"--walk", "ifTable"}, false), dir,
                                   s.reps, targetsGet, walkAnswered);
      toolWalk[1] = MeasureProgram(
          ToolArgs(s, farm.list(), {"-v", "2c", "--walk", "ifTable"}, false), dir, s.reps,
          targetsGet, walkAnswered);
    };
    if (walkOnly) {
      // The walk rows alone, to rerun them quickly: the walk farm, the
      // poller's v1 row and vsnmp poll's.
      scenario("walk", walk, WalkJob(), {Who::kPoller}, s.reps, true, toolWalkRows);
      printToolWalk();
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
      return status;
    }

    FarmSpec slow;
    slow.threads = s.farmThreads;
    slow.delayMs = 10;
    scenario("10 ms", slow, GetJob(), all, s.reps, true, [&](const FarmProcess& farm) {
#ifdef VANTSNMP_BENCH_POLLER
      defaultsPoller = Measure(Who::kPoller, farm, DefaultsJob(), s, s.reps, true);
#endif
      if (!s.tool.empty()) {
        toolGet = MeasureProgram(ToolArgs(s, farm.list(), {}), dir, s.reps, targetsGet,
                                 getAnswered);
        for (int cap : curveCaps) {
          if (cap == kToolInFlight) {
            curve.push_back(toolGet);
            continue;
          }
          curve.push_back(MeasureProgram(
              ToolArgs(s, farm.list(), {"--in-flight", std::to_string(cap)}), dir, s.reps,
              targetsGet, getAnswered));
        }
      }
      measureLoop(farm, "10 ms");
    });
    for (int agents : {100, 1000, 10000}) {
      FarmSpec now;
      now.threads = s.farmThreads;
      now.agents = agents;
      std::function<void(const FarmProcess&)> more;
      if (agents == 1000) {
        more = [&](const FarmProcess& farm) {
          measureLoop(farm, "at once 1000");
#ifdef VANTSNMP_BENCH_POLLER
          // Memory over cycles: the poller in a child process of its own.
          if (!s.self.empty()) {
            const ProgramRun r = RunProgram(
                {s.self, "--child-cycles", farm.list(), std::to_string(s.cycles)}, dir);
            cycleFigures = ParseFigures(r.out);
          }
#endif
          if (!s.tool.empty()) {
            for (int n : {1, s.cycles / 10, s.cycles}) {
              toolCycles.emplace_back(
                  n, RunProgram(ToolArgs(s, farm.list(), {"--interval", "0.001", "--count",
                                                          std::to_string(n)}),
                                dir, false));
            }
          }
        };
      }
      scenario("at once " + std::to_string(agents), now, GetJob(), all, s.reps, true, more);
    }
    scenario("walk", walk, WalkJob(), snmpOnly, s.reps, true, toolWalkRows);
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

    // Many targets at once: farms of 12,500 agents each (an agent holds a
    // socket, and a process here may hold 20,000), answering at once.
    constexpr int kFarmShare = 12500;
    std::map<std::string, double> largeFigures;
    ProgramRun largeChild;
    ProgramMeasured largeTool;
    int largeTargets = 0;
    int largeFarms = 0;
    {
      std::vector<std::unique_ptr<FarmProcess>> farms;
      const std::string list = dir + "/large_targets.txt";
      std::ofstream all(list);
      for (int from = 0, k = 0; from < s.large; from += kFarmShare, ++k) {
        FarmSpec spec;
        spec.agents = std::min(kFarmShare, s.large - from);
        spec.threads = 2;
        spec.bind = "127." + std::to_string(201 + k) + ".0.1";
        farms.push_back(std::make_unique<FarmProcess>(program, spec, dir));
        if (!farms.back()->ok()) {
          std::fprintf(stderr, "fleet_bench: %s\n", farms.back()->problem().c_str());
          status = 1;
          break;
        }
        for (const FleetTarget& t : farms.back()->targets()) all << t.text << "\n";
        largeTargets += spec.agents;
      }
      all.close();
      largeFarms = int(farms.size());
      if (largeTargets == s.large) {
        const int reps = quick ? 1 : 3;
#ifdef VANTSNMP_BENCH_POLLER
        if (!s.self.empty()) {
          largeChild = RunProgram({s.self, "--child-sweep", list, std::to_string(reps)}, dir);
          largeFigures = ParseFigures(largeChild.out);
        }
#endif
        if (!s.tool.empty()) {
          largeTool = MeasureProgram(ToolArgs(s, list, {}), dir, reps, largeTargets,
                                     [](const ProgramRun&) { return 0; }, false);
          largeTool.right = int(largeTool.summary.answered);
        }
      }
    }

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

    // ---- The defaults ----
    const SweepResult& oneShot = table["10 ms"][Who::kNetSnmpOneShot].median;
    std::printf("\nthe defaults: 1000 agents answering in 10 ms, 3 objects, the 10 ms farm "
                "above; agents/s of the median of %d\n", s.reps);
    std::printf("%-62s %9s %12s %9s %10s %8s\n", "client", "agents/s", "x net-snmp", "answered",
                "CPU ms/1k", "RSS MiB");
    const double oneShotRate = oneShot.ran ? oneShot.AgentsPerSecond() : 0;
    std::string pollerLabel = "poller, ";
    pollerLabel += std::to_string(s.pollers);
    pollerLabel += " pollers, 250 in flight each (the table's row)";
    sweepRow(pollerLabel.c_str(), table["10 ms"][Who::kPoller].median, oneShot);
    std::string settingsLabel = "poller, vsnmp poll's settings: ";
    settingsLabel += std::to_string(s.pollers);
    settingsLabel += " x ";
    settingsLabel += std::to_string(kToolInFlight / s.pollers);
    settingsLabel += " in flight, 1+1 tries";
    sweepRow(settingsLabel.c_str(), defaultsPoller.median, oneShot);
    programRow("vsnmp poll, no tuning options: wall time, fork to exit", toolGet,
               toolGet.WallRate(), oneShotRate);
    programRow("vsnmp poll, the same run: its own summary line", toolGet, toolGet.OwnRate(),
               oneShotRate);
    sweepRow("net-snmp async, sessions opened in the sweep", oneShot, oneShot);
    if (s.tool.empty()) std::printf("(vsnmp not built: its rows stay empty)\n");
    if (toolGet.summarized) {
      // What the process spends outside the clock of its summary line:
      // its start, the reading of its targets, its exit.
      std::printf("vsnmp poll outside its own clock: %.1f ms of the median run's %.1f ms\n",
                  (toolGet.median.seconds - toolGet.summary.seconds) * 1000,
                  toolGet.median.seconds * 1000);
    }
    std::printf("x net-snmp: over net-snmp async with its sessions opened in the sweep, the "
                "same farm; answered: targets with every value right;\nCPU ms/1k: the "
                "client's CPU time per 1000 agents; RSS: the process's peak (ru_maxrss), for "
                "the programs run as processes\n");

    std::printf("\nvsnmp poll --in-flight N, the same farm: the curve behind the default "
                "(4096)\n");
    std::printf("%-14s %12s %12s %9s\n", "in flight", "wall agents/s", "own agents/s",
                "answered");
    for (size_t i = 0; i < curve.size(); ++i) {
      std::string cap = std::to_string(curveCaps[i]);
      if (curveCaps[i] == kToolInFlight) cap += " (default)";
      std::printf("%-14s %12s %12s %9d\n", cap.c_str(),
                  RateText(curve[i].WallRate(), curve[i].Bad()).c_str(),
                  RateText(curve[i].OwnRate(), curve[i].Bad()).c_str(), curve[i].right);
    }

    printToolWalk();

    // ---- The event loop ----
    std::printf("\nthe event loop: one poller with the library's defaults, a Get of sysName.0 "
                "from 1000 agents, made, run and destroyed\n");
    std::printf("%-62s %9s %9s %9s %9s\n", "client", "10 ms", "x Run", "now 1k", "x Run");
    const char* loopFarms[] = {"10 ms", "at once 1000"};
    auto loopRow = [&](const char* label, const std::function<double(const std::string&)>& rate,
                       const std::function<bool(const std::string&)>& bad) {
      std::printf("%-62s", label);
      for (const char* f : loopFarms) {
        const double run = loops[f].first.ran ? loops[f].first.AgentsPerSecond() : 0;
        std::printf(" %9s %9s", RateText(rate(f), bad(f)).c_str(), RatioOf(rate(f), run).c_str());
      }
      std::printf("\n");
    };
    auto sweepRate = [](const SweepResult& r) { return r.ran ? r.AgentsPerSecond() : 0.0; };
    auto sweepBad = [](const SweepResult& r) {
      return r.ran && (r.wrong > 0 || !r.problem.empty() || r.answered + r.silent == 0);
    };
    loopRow("VsnmpPollRun, in this process",
            [&](const std::string& f) { return sweepRate(loops[f].first); },
            [&](const std::string& f) { return sweepBad(loops[f].first); });
    loopRow("the example's epoll loop (poll_epoll.c's), in this process",
            [&](const std::string& f) { return sweepRate(loops[f].second); },
            [&](const std::string& f) { return sweepBad(loops[f].second); });
    loopRow("vantsnmp-poll-epoll, the example, as a process: wall time",
            [&](const std::string& f) { return examples[f].WallRate(); },
            [&](const std::string& f) { return examples[f].ran && examples[f].Bad(); });
    if (s.example.empty()) std::printf("(the example not built: its row stays empty)\n");
    std::printf("x Run: over VsnmpPollRun's row, the same farm; the process's time holds its "
                "start, the loading of the shared library and its printing of 1000 lines\n");

    // ---- Many targets at once ----
    std::printf("\n%d targets at once: %d farms of up to %d agents answering at once, 2 threads "
                "each, vsnmp poll's settings (4 pollers, 4096 in flight)\n",
                s.large, largeFarms, kFarmShare);
    std::printf("%-62s %9s %9s %10s %10s %10s\n", "client", "agents/s", "answered", "peak MiB",
                "over base", "B/target");
    if (!largeFigures.empty()) {
      const double hwm = largeFigures["hwm_kb"], base = largeFigures["rss_before_kb"];
      std::printf("%-62s %9s %9.0f %10s %10s %10.0f\n",
                  "poller, in a child process (median sweep)",
                  RateText(largeFigures["rate"], largeFigures["wrong"] > 0).c_str(),
                  largeFigures["answered"], kb(long(hwm)).c_str(), kb(long(hwm - base)).c_str(),
                  (hwm - base) * 1024 / std::max(1, s.large));
    } else {
      std::printf("%-62s %9s\n", "poller, in a child process", "-");
    }
    if (largeTool.ran) {
      std::printf("%-62s %9s %9d %10s %10s %10s\n",
                  "vsnmp poll, no tuning options: its own summary",
                  RateText(largeTool.OwnRate(), largeTool.Bad()).c_str(), largeTool.right,
                  kb(largeTool.median.maxRssKb).c_str(), "-", "-");
      std::printf("%-62s %9s\n", "vsnmp poll, the same run: wall time",
                  RateText(largeTool.WallRate(), largeTool.Bad()).c_str());
      if (!largeTool.problem.empty()) std::printf("  (%s)\n", largeTool.problem.c_str());
    }
    std::printf("peak: VmHWM of the child (or ru_maxrss of vsnmp poll); over base: the peak "
                "over the child's memory before its first sweep (its list of targets read);\n"
                "B/target: that over the targets\n");

    // ---- Memory over cycles ----
    std::printf("\nmemory over cycles: 1000 agents answering at once (the now 1k farm), a Get "
                "of 3 objects, the same targets every cycle\n");
    if (!cycleFigures.empty()) {
      std::printf("poller, 4 pollers, VsnmpPollStartAll and VsnmpPollRun back to back in a "
                  "child process: %.0f cycles in %.2f s, %.0f answers right of %.0f\n",
                  cycleFigures["cycles"], cycleFigures["seconds"], cycleFigures["answered"],
                  cycleFigures["cycles"] * targetsGet);
      std::printf("  resident MiB: before the pollers %s, pollers made %s",
                  kb(long(cycleFigures["rss_before_kb"])).c_str(),
                  kb(long(cycleFigures["rss_made_kb"])).c_str());
      double first = 0, last = 0, lastCycle = 0;
      for (int c = 1; c <= s.cycles; c = c == 1 ? 10 : c * 10) {
        const std::string key = "rss_after_" + std::to_string(c) + "_kb";
        if (cycleFigures.count(key) == 0) continue;
        std::printf(", after cycle %d %s", c, kb(long(cycleFigures[key])).c_str());
        if (c == 1) first = cycleFigures[key];
        last = cycleFigures[key];
        lastCycle = c;
      }
      const std::string end = "rss_after_" + std::to_string(s.cycles) + "_kb";
      if (cycleFigures.count(end) != 0 && lastCycle != s.cycles) {
        last = cycleFigures[end];
        lastCycle = s.cycles;
        std::printf(", after cycle %d %s", s.cycles, kb(long(last)).c_str());
      }
      std::printf("\n  growth per 1000 cycles: %.0f KiB; heap allocations in cycles 2 to %d: "
                  "%s\n",
                  lastCycle > 1 ? (last - first) * 1000 / (lastCycle - 1) : 0.0, s.cycles,
                  cycleFigures["allocs_counted"] > 0
                      ? std::to_string(long(cycleFigures["allocs_after_first"])).c_str()
                      : "not counted (sanitizer build)");
    } else {
      std::printf("poller: -\n");
    }
    if (!toolCycles.empty()) {
      std::printf("vsnmp poll --interval 0.001 --count N (cycles back to back), peak resident "
                  "MiB (ru_maxrss):");
      for (const auto& [n, r] : toolCycles) {
        PollSummary summary;
        const bool ok = ParsePollSummary(r.err, &summary);
        std::printf(" %d cycle%s %s (%s answers)%s", n, n == 1 ? "" : "s", kb(r.maxRssKb).c_str(),
                    ok ? std::to_string(summary.answered).c_str() : "-",
                    r.exitCode == 0 ? "" : "!");
      }
      const long a = toolCycles.front().second.maxRssKb, b = toolCycles.back().second.maxRssKb;
      const int n = toolCycles.back().first;
      std::printf("\n  growth per 1000 cycles: %.0f KiB\n",
                  n > 1 ? double(b - a) * 1000 / (n - 1) : 0.0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
