// A program of the tree run as a process over a farm (vsnmp poll, the
// event-loop example, this benchmark in one of its child modes): its wall
// time from the fork to its exit, its own CPU time and peak memory from
// wait4, its standard output and error kept in files for the caller to
// read. The figures are the child's alone, whatever the benchmark holds.
#ifndef VANTSNMP_BENCH_FLEET_PROGRAM_H
#define VANTSNMP_BENCH_FLEET_PROGRAM_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fleet_sweep.h"

namespace vsnmp::bench {

struct ProgramRun {
  bool ran = false;
  int exitCode = -1;    // the exit status, or -1 when it did not exit
  double seconds = 0;   // fork to exit
  double cpuSeconds = 0;
  long maxRssKb = 0;    // ru_maxrss: the child's peak resident memory
  std::string out;      // its standard output, unless sent to /dev/null
  std::string err;      // its standard error
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs args (args[0] the program's path) with standard output into
// dir/program.out (or /dev/null when keepOut is false) and standard error
// into dir/program.err.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& dir,
                             bool keepOut = true) {
  ProgramRun run;
  const std::string outPath = keepOut ? dir + "/program.out" : "/dev/null";
  const std::string errPath = dir + "/program.err";
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const FleetClock::time_point start = FleetClock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = SecondsSince(start);
  run.ran = true;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.maxRssKb = usage.ru_maxrss;
  if (keepOut) run.out = ReadWhole(outPath);
  run.err = ReadWhole(errPath);
  return run;
}

// A field of /proc/self/status in kB (VmRSS, VmHWM); 0 when absent.
inline long SelfStatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  const size_t n = std::strlen(field);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      return std::atol(line.c_str() + n + 1);
    }
  }
  return 0;
}

// vsnmp poll's summary line on standard error: "poll: N answered, M not
// answering, E errors[ (...)], S s, R agents/s". False when it is absent.
struct PollSummary {
  long answered = 0, silent = 0, errors = 0;
  double seconds = 0, rate = 0;
};

inline bool ParsePollSummary(const std::string& err, PollSummary* s) {
  size_t at = err.rfind("poll: ");
  while (at != std::string::npos) {
    if (std::sscanf(err.c_str() + at, "poll: %ld answered, %ld not answering, %ld errors",
                    &s->answered, &s->silent, &s->errors) == 3) {
      const size_t end = err.find('\n', at);
      const std::string line = err.substr(at, end == std::string::npos ? end : end - at);
      const size_t comma = line.rfind(", ", line.rfind(" s, "));
      if (comma != std::string::npos &&
          std::sscanf(line.c_str() + comma, ", %lf s, %lf agents/s", &s->seconds, &s->rate) == 2) {
        return true;
      }
    }
    if (at == 0) break;
    at = err.rfind("poll: ", at - 1);
  }
  return false;
}

// Lines of text holding `needle` and, when `each` is given, holding it
// exactly `times` times: a walk's line with every row of every column.
inline int LinesWith(const std::string& text, const char* needle, const char* each = nullptr,
                     int times = 0) {
  int n = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + from, end - from);
    if (line.find(needle) != std::string_view::npos) {
      int found = 0;
      if (each != nullptr) {
        for (size_t at = line.find(each); at != std::string_view::npos;
             at = line.find(each, at + 1)) {
          ++found;
        }
      }
      if (each == nullptr || found == times) ++n;
    }
    from = end + 1;
  }
  return n;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_PROGRAM_H
