// The agent farm the fleet benchmark sweeps, in a process of its own so
// that the client's figures (its CPU time above all) are the client's
// alone: vsnmp-agent --agents N, started and stopped here, its agents read
// back from the list it writes.
#ifndef VANTSNMP_BENCH_FLEET_FARM_H
#define VANTSNMP_BENCH_FLEET_FARM_H

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/fleet_sweep.h"

namespace vsnmp::bench {

struct FarmSpec {
  int agents = 1000;
  int threads = 4;
  int delayMs = 0;
  double silentShare = 0;
  std::string mib;  // empty: the built-in system group
  int maxAnswer = 0;  // the largest answer in bytes; 0: the farm's own (1024)
  // The first agent's address, the others on the addresses above it: farms
  // side by side need bases far enough apart.
  std::string bind = "127.200.0.1";
};

// A list as the farm writes it, "a.b.c.d:port" a line.
inline std::vector<FleetTarget> ReadTargetList(const std::string& path) {
  std::vector<FleetTarget> targets;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    FleetTarget t;
    t.text = text;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) continue;
    t.address.sin_family = AF_INET;
    t.address.sin_port = htons(uint16_t(std::atoi(text.c_str() + colon + 1)));
    inet_pton(AF_INET, text.substr(0, colon).c_str(), &t.address.sin_addr);
    targets.push_back(t);
  }
  return targets;
}

class FarmProcess {
 public:
  FarmProcess(const std::string& program, const FarmSpec& spec, const std::string& dir)
      : spec_(spec) {
    // Kept for the farm's life: vsnmp poll reads it as its targets file.
    list_ = dir + "/farm_" + spec.bind + ".txt";
    const std::string& list = list_;
    std::remove(list.c_str());
    std::vector<std::string> args = {program,
                                     "--agents", std::to_string(spec.agents),
                                     "--threads", std::to_string(spec.threads),
                                     "--bind", spec.bind,
                                     "--port", "0",
                                     "--delay-ms", std::to_string(spec.delayMs),
                                     "--silent-share", std::to_string(spec.silentShare),
                                     "--targets", list};
    if (!spec.mib.empty()) {
      args.push_back("--mib");
      args.push_back(spec.mib);
    }
    if (spec.maxAnswer > 0) {
      args.push_back("--max-answer");
      args.push_back(std::to_string(spec.maxAnswer));
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512] = {};
    const bool ready = out != nullptr && std::fgets(line, sizeof line, out) != nullptr &&
                       std::strstr(line, "agents listening") != nullptr;
    if (out != nullptr) std::fclose(out);
    if (!ready) {
      problem_ = "the farm did not start: " + std::string(line);
      return;
    }
    targets_ = ReadTargetList(list);
    if (int(targets_.size()) != spec.agents) problem_ = "the farm's list is incomplete";
  }
  ~FarmProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  FarmProcess(const FarmProcess&) = delete;
  FarmProcess& operator=(const FarmProcess&) = delete;

  bool ok() const { return problem_.empty() && pid_ > 0; }
  const std::string& problem() const { return problem_; }
  const std::vector<FleetTarget>& targets() const { return targets_; }
  const FarmSpec& spec() const { return spec_; }
  // The farm's list of its agents, one "address:port" a line.
  const std::string& list() const { return list_; }

  // The farm's user and system time so far, from /proc.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one.
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    // After the name: state, then 10 fields, then utime and stime.
    std::vector<std::string> fields;
    size_t pos = paren + 2;
    while (fields.size() < 13 && pos < text.size()) {
      const size_t space = text.find(' ', pos);
      fields.push_back(text.substr(pos, space - pos));
      if (space == std::string::npos) break;
      pos = space + 1;
    }
    if (fields.size() < 13) return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // fields[0] is the state, so 11 and 12 are user and system ticks: 250 and 50 at 100 ticks a
    // second give 3.0 seconds.
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
  }

 private:
  FarmSpec spec_;
  pid_t pid_ = -1;
  std::string problem_;
  std::string list_;
  std::vector<FleetTarget> targets_;
};

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_FARM_H
