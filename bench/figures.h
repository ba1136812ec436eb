// What the benchmark programs share to print their tables: a reporter that
// keeps every run's figures by name and thread count, and the warm-up that
// runs before the first timed case.
#ifndef VANTSNMP_BENCH_FIGURES_H
#define VANTSNMP_BENCH_FIGURES_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vsnmp::bench {

// One case's figures, taken from its median when it was repeated.
struct Figure {
  double realNs = 0;  // wall time per iteration, per thread
  double cpuNs = 0;   // the benchmark thread's own CPU time per iteration
  double rate = 0;    // items per second, summed over the threads
  std::map<std::string, double> counters;

  double Counter(const std::string& name) const {
    auto it = counters.find(name);
    return it == counters.end() ? -1 : it->second;
  }
};

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that a saved run stays plain text.
  FiguresReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string key = Key(run.run_name.function_name, int(run.threads));
      if (medians_.count(key) != 0 && !median) continue;
      if (median) medians_[key] = true;
      Figure f;
      const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      f.realNs = run.GetAdjustedRealTime() * toNs;
      f.cpuNs = run.GetAdjustedCPUTime() * toNs;
      for (const auto& [name, counter] : run.counters) {
        f.counters[name] = counter.value;
      }
      f.rate = f.Counter("items_per_second");
      figures_[key] = f;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Null when the case did not run or failed.
  const Figure* Find(const std::string& name, int threads = 1) const {
    auto it = figures_.find(Key(name, threads));
    return it == figures_.end() ? nullptr : &it->second;
  }
  double Ns(const std::string& name, int threads = 1) const {
    const Figure* f = Find(name, threads);
    return f == nullptr ? 0 : f->realNs;
  }

 private:
  static std::string Key(const std::string& name, int threads) {
    return name + "@" + std::to_string(threads);
  }
  std::map<std::string, Figure> figures_;
  std::map<std::string, bool> medians_;
};

// On this kind of machine memory-heavy code runs at about half speed for
// the first 100 ms or so after the processor was idle; the first timed case
// would pay for that. work is called in a loop for the given time.
inline void WarmUp(double seconds, const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) work();
}

// Each case's own warm-up, so a case that follows an idle stretch (an agent
// starting, a socket set up) is not timed cold.
constexpr double kCaseWarmUpSeconds = 0.1;

// "12.3x" or "-" when either figure is missing.
inline std::string Ratio(double numerator, double denominator) {
  if (numerator <= 0 || denominator <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", numerator / denominator);
  return text;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FIGURES_H
