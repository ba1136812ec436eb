// vsnmp-agent: serves the test agent's table on a UDP port until SIGINT or
// SIGTERM, or for a number of seconds.
//
//   vsnmp-agent [--port N] [--bind ADDRESS] [--mib FILE | --interfaces]
//               [--community TEXT] [--seconds N] [--max-answer BYTES] [--delay-ms N]
//               [--allow-non-loopback]
//               [--hostile SEED [--hostile-weights LIST]
//                [--hostile-delays LONG_MIN-LONG_MAX,PAST_MIN-PAST_MAX]]
//               [--agents N [--threads N] [--consecutive-ports]
//                [--silent-share F] [--slow-share F --slow-ms N]
//                [--loss-share F] [--targets FILE] [--counts FILE]]
//
// --interfaces serves the system group with an ifTable and an ifXTable
// whose Counter64 columns are above 2^32 (MibTable::Interfaces). SNMPv1
// and SNMPv2c requests are both answered, each in its own version.
//
// --hostile answers each request with a fault drawn at random (faults.h)
// and prints the count of each fault drawn when it stops; in a farm each
// agent draws its own.
//
// It binds 127.0.0.1 by default and refuses an address outside 127.0.0.0/8
// unless --allow-non-loopback is given: it is a test tool with fault knobs,
// not something to expose to a network. With --agents it serves a farm of
// N agents from ADDRESS upwards (tools/agent/farm.h), on loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "agent/agent.h"
#include "agent/faults.h"
#include "agent/farm.h"

namespace {

// Turns the command line into one running agent or a farm of them, and keeps the process alive
// until a signal or a deadline. main checks the options and installs the signal handlers, then
// hands over to RunFarm or sets up a single agent itself. Both paths load the table, set the
// knobs, start, print where they listen, wait, stop and print counts, in that order. This flag
// links the signal handler to the waiting loop. The exit status is 2 for a bad command line, 1
// when loading, starting or opening the targets file fails, and 0 after a normal stop.
std::atomic<bool> stopRequested{false};

// Runs in signal context, so it does no more than set the flag; the main thread does the stopping
// and printing once WaitForTheEnd sees it.
void OnSignal(int) { stopRequested.store(true); }

// The help on standard output when asked for (--help), as programs give
// it, so that it can be paged or searched; on standard error after bad
// usage.
void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: vsnmp-agent [--port N] [--bind ADDRESS] [--mib FILE | --interfaces]\n"
               "                   [--community TEXT] [--seconds N]\n"
               "                   [--max-answer BYTES] [--delay-ms N]\n"
               "                   [--allow-non-loopback]\n"
               "                   [--hostile SEED [--hostile-weights NAME=W,...]\n"
               "                    [--hostile-delays LMIN-LMAX,PMIN-PMAX]]\n"
               "       vsnmp-agent --agents N [--threads N] [--consecutive-ports]\n"
               "                   [--silent-share F] [--slow-share F --slow-ms N]\n"
               "                   [--loss-share F] [--targets FILE] [--counts FILE]\n"
               "                   [options above]\n"
               "Serves SNMPv1 on ADDRESS:N (127.0.0.1:1161 by default) until\n"
               "SIGINT or SIGTERM, or for N seconds. Port 0 picks a free port.\n"
               "--agents serves N agents on ADDRESS and the addresses after it\n"
               "(or on ports N and up with --consecutive-ports) on a few threads;\n"
               "shares are fractions of the agents (0.05), or of the requests for\n"
               "--loss-share; --targets writes each agent's address:port on a line,\n"
               "--counts each agent's address:port and datagrams received when it\n"
               "stops. --hostile draws a fault for each request, in a farm per agent.\n");
}

// Takes a decimal number between min and max, both included. On failure *out keeps its value, so a
// caller's default survives.
bool ParseNumber(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // end == text means that no digits were read, as for an empty argument; a character left at end
  // rejects text such as "12x".
  if (end == text || *end != '\0' || n < min || n > max) return false;
  *out = n;
  return true;
}

// Takes a fraction from 0 to 1, both included, and leaves *out alone on failure.
bool ParseShare(const char* text, double* out) {
  char* end = nullptr;
  const double share = std::strtod(text, &end);
  // The range test is written as a negation so that "nan", which strtod accepts, is refused too:
  // both comparisons are false for it.
  if (end == text || *end != '\0' || !(share >= 0 && share <= 1)) return false;
  *out = share;
  return true;
}

// Accepts numeric IPv4 text and nothing else: inet_pton resolves no names, so "localhost" gives
// false.
bool IsLoopback(const std::string& address) {
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

// Before the agents start, so that a signal sent as soon as they listen
// stops them in order.
void CatchStopSignals() {
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Blocks the main thread until a stop signal or the deadline; 0 seconds means no deadline. A
// signal caught before the call ends it at once, because the flag is never cleared.
void WaitForTheEnd(long seconds) {
  // The steady clock keeps the running time right when the system time is changed meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!stopRequested.load() &&
         (seconds == 0 || std::chrono::steady_clock::now() < end)) {
    // The flag is polled, so a signal or the deadline is noticed about 50 ms late at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// address:port and the datagrams received, one agent a line, then in the
// hostile mode the faults it drew in the order of faults.h.
bool WriteCounts(const vsnmp::agent::Farm& farm, bool hostile, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (int i = 0; i < farm.agents(); ++i) {
    std::fprintf(out, "%s:%u %llu", farm.Address(i).c_str(), unsigned{farm.Port(i)},
                 static_cast<unsigned long long>(farm.ReceivedCount(i)));
    for (size_t f = 0; hostile && f < vsnmp::agent::kFaultCount; ++f) {
      std::fprintf(out, " %llu",
                   static_cast<unsigned long long>(
                       farm.FaultCount(i, static_cast<vsnmp::agent::Fault>(f))));
    }
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0;
}

int RunFarm(const vsnmp::agent::FarmOptions& options, const std::string& mib,
            bool interfaces, long maxAnswer, const std::string& targets,
            const std::string& counts, long seconds) {
  vsnmp::agent::MibTable table = interfaces ? vsnmp::agent::MibTable::Interfaces()
                                            : vsnmp::agent::MibTable::SystemGroup();
  if (!mib.empty() && !table.LoadFile(mib)) {
    std::fprintf(stderr, "vsnmp-agent: cannot load %s\n", mib.c_str());
    return 1;
  }
  vsnmp::agent::Farm farm(std::move(table));
  farm.faults().maxAnswerSize.store(static_cast<int>(maxAnswer));
  std::string error;
  if (!farm.Start(options, &error)) {
    std::fprintf(stderr, "vsnmp-agent: %s\n", error.c_str());
    return 1;
  }
  if (!targets.empty()) {
    FILE* out = std::fopen(targets.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "vsnmp-agent: cannot write %s\n", targets.c_str());
      return 1;
    }
    for (int i = 0; i < farm.agents(); ++i) {
      std::fprintf(out, "%s:%u\n", farm.Address(i).c_str(), unsigned{farm.Port(i)});
    }
    std::fclose(out);
  }
  const int last = farm.agents() - 1;
  std::printf("vsnmp-agent: %d agents listening on %s:%u to %s:%u\n", farm.agents(),
              farm.Address(0).c_str(), unsigned{farm.Port(0)}, farm.Address(last).c_str(),
              unsigned{farm.Port(last)});
  std::fflush(stdout);
  WaitForTheEnd(seconds);
  farm.Stop();
  std::printf("vsnmp-agent: %llu datagrams received, %llu answered\n",
              static_cast<unsigned long long>(farm.ReceivedCount()),
              static_cast<unsigned long long>(farm.AnsweredCount()));
  if (options.hostile) {
    std::printf("faults drawn:\n");
    for (size_t f = 0; f < vsnmp::agent::kFaultCount; ++f) {
      const auto fault = static_cast<vsnmp::agent::Fault>(f);
      std::printf("%s %llu\n", vsnmp::agent::FaultName(fault),
                  static_cast<unsigned long long>(farm.FaultCount(fault)));
    }
  }
  if (!counts.empty() && !WriteCounts(farm, options.hostile, counts)) {
    std::fprintf(stderr, "vsnmp-agent: cannot write %s\n", counts.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  long port = 1161;
  long seconds = 0;
  long maxAnswer = SNMP_MAX_MESSAGE;
  long delayMs = 0;
  std::string address = "127.0.0.1";
  std::string mib;
  bool interfaces = false;
  std::string community;
  bool anyAddress = false;
  bool hostile = false;
  long seed = 0;
  std::string weights;
  int delays[4] = {150, 900, 2500, 4000};
  bool farm = false;
  vsnmp::agent::FarmOptions farmOptions;
  std::string targets;
  std::string counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--allow-non-loopback") {
      anyAddress = true;
    } else if (arg == "--port" && hasValue) {
      if (!ParseNumber(argv[++i], 0, 65535, &port)) return Usage(), 2;
    } else if (arg == "--seconds" && hasValue) {
      if (!ParseNumber(argv[++i], 0, 86400 * 365, &seconds)) return Usage(), 2;
    } else if (arg == "--max-answer" && hasValue) {
      if (!ParseNumber(argv[++i], 1, 65535, &maxAnswer)) return Usage(), 2;
    } else if (arg == "--delay-ms" && hasValue) {
      if (!ParseNumber(argv[++i], 0, 3600000, &delayMs)) return Usage(), 2;
    } else if (arg == "--hostile" && hasValue) {
      if (!ParseNumber(argv[++i], 0, LONG_MAX, &seed)) return Usage(), 2;
      hostile = true;
    } else if (arg == "--hostile-weights" && hasValue) {
      weights = argv[++i];
    } else if (arg == "--hostile-delays" && hasValue) {
      if (std::sscanf(argv[++i], "%d-%d,%d-%d", &delays[0], &delays[1],
                      &delays[2], &delays[3]) != 4) {
        return Usage(), 2;
      }
    } else if (arg == "--agents" && hasValue) {
      long n = 0;
      if (!ParseNumber(argv[++i], 1, 1000000, &n)) return Usage(), 2;
      farmOptions.agents = static_cast<int>(n);
      farm = true;
    } else if (arg == "--threads" && hasValue) {
      long n = 0;
      if (!ParseNumber(argv[++i], 1, 256, &n)) return Usage(), 2;
      farmOptions.threads = static_cast<int>(n);
    } else if (arg == "--consecutive-ports") {
      farmOptions.consecutivePorts = true;
    } else if (arg == "--silent-share" && hasValue) {
      if (!ParseShare(argv[++i], &farmOptions.silentShare)) return Usage(), 2;
    } else if (arg == "--slow-share" && hasValue) {
      if (!ParseShare(argv[++i], &farmOptions.slowShare)) return Usage(), 2;
    } else if (arg == "--loss-share" && hasValue) {
      if (!ParseShare(argv[++i], &farmOptions.lossShare)) return Usage(), 2;
    } else if (arg == "--slow-ms" && hasValue) {
      long n = 0;
      if (!ParseNumber(argv[++i], 0, 3600000, &n)) return Usage(), 2;
      farmOptions.slowDelayMs = static_cast<int>(n);
    } else if (arg == "--targets" && hasValue) {
      targets = argv[++i];
    } else if (arg == "--counts" && hasValue) {
      counts = argv[++i];
    } else if (arg == "--bind" && hasValue) {
      address = argv[++i];
    } else if (arg == "--interfaces") {
      interfaces = true;
    } else if (arg == "--mib" && hasValue) {
      mib = argv[++i];
    } else if (arg == "--community" && hasValue) {
      community = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  if (!anyAddress && !IsLoopback(address)) {
    std::fprintf(stderr, "vsnmp-agent: %s is not a loopback address\n",
                 address.c_str());
    return 2;
  }

  if (interfaces && !mib.empty()) {
    std::fprintf(stderr, "vsnmp-agent: --interfaces and --mib both name the table\n");
    return 2;
  }
  if (!farm && !counts.empty()) {
    std::fprintf(stderr, "vsnmp-agent: --counts is for a farm (--agents)\n");
    return 2;
  }
  if (hostile && !weights.empty() && !vsnmp::agent::HostileFaults(0).ParseWeights(weights)) {
    std::fprintf(stderr, "vsnmp-agent: bad --hostile-weights %s\n", weights.c_str());
    return 2;
  }
  CatchStopSignals();
  if (farm) {
    farmOptions.address = address;
    farmOptions.port = static_cast<uint16_t>(port);
    farmOptions.community = community;
    farmOptions.delayMs = static_cast<int>(delayMs);
    farmOptions.hostile = hostile;
    farmOptions.hostileSeed = static_cast<uint64_t>(seed);
    farmOptions.hostileWeights = weights;
    std::copy(std::begin(delays), std::end(delays), std::begin(farmOptions.hostileDelays));
    return RunFarm(farmOptions, mib, interfaces, maxAnswer, targets, counts, seconds);
  }

  vsnmp::agent::Agent agent;
  if (interfaces) agent.SetTable(vsnmp::agent::MibTable::Interfaces());
  if (!mib.empty() && !agent.LoadFile(mib)) {
    std::fprintf(stderr, "vsnmp-agent: cannot load %s\n", mib.c_str());
    return 1;
  }
  agent.SetCommunity(community);
  agent.faults().maxAnswerSize.store(static_cast<int>(maxAnswer));
  agent.faults().delayMs.store(static_cast<int>(delayMs));
  vsnmp::agent::HostileFaults faults(static_cast<uint64_t>(seed));
  if (hostile) {
    if (!weights.empty() && !faults.ParseWeights(weights)) {
      std::fprintf(stderr, "vsnmp-agent: bad --hostile-weights %s\n", weights.c_str());
      return 2;
    }
    faults.SetDelays(delays[0], delays[1], delays[2], delays[3]);
    agent.faults().hostile.store(&faults);
  }

  if (!agent.StartOn(address, static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "vsnmp-agent: cannot bind %s:%ld\n", address.c_str(),
                 port);
    return 1;
  }
  std::printf("vsnmp-agent listening on %s:%u\n", address.c_str(),
              static_cast<unsigned>(agent.Port()));
  std::fflush(stdout);

  WaitForTheEnd(seconds);
  agent.Stop();
  std::printf("vsnmp-agent: %zu datagrams received\n", agent.ReceivedCount());
  if (hostile) std::printf("faults drawn:\n%s", faults.Report().c_str());
  return 0;
}
