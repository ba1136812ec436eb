// Shared pieces of the poller's tests: a fleet of loopback agents, each
// with a sysName of its own, and a poller with its results collected.
#ifndef VANTSNMP_TESTS_POLL_POLL_FIXTURE_H
#define VANTSNMP_TESTS_POLL_POLL_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "poll/vantsnmp_poll.h"
#include "tools/agent/agent.h"

namespace vsnmp::polltest {

// A result copied out of the callback, bindings included.
struct Binding {
  std::vector<uint32_t> name;
  uint8_t type = 0;
  uint32_t intValue = 0;
  std::string bytes;
  std::vector<uint32_t> oidValue;
  int32_t status = 0;
  uint32_t column = 0;
};
struct Result {
  uint32_t target = 0;
  uintptr_t user = 0;
  int32_t status = 0;
  uint32_t flags = 0;
  uint32_t attempts = 0;
  uint32_t roundTripMs = 0;
  uint32_t skipped = 0;
  std::vector<Binding> bindings;
};

Result Copy(const VsnmpPollResult& r);
std::vector<uint32_t> Arcs(const char* dotted);
std::string Dotted(const std::vector<uint32_t>& arcs);

// The sysName every agent of a fleet answers: "agent-<index>".
std::string AgentName(size_t index);

// Agents on 127.0.0.1, each on its own port.
class Fleet {
 public:
  explicit Fleet(size_t count);
  agent::Agent& operator[](size_t i) { return *agents_[i]; }
  size_t size() const { return agents_.size(); }
  VsnmpPollAddress Address(size_t i) const;

 private:
  std::vector<std::unique_ptr<agent::Agent>> agents_;
};

// A poller and everything it handed out.
class PollerHarness {
 public:
  explicit PollerHarness(const VsnmpPollConfig* config = nullptr);
  ~PollerHarness();
  VsnmpPoller* get() const { return poller_; }
  // Adds a target with the community "public"; waits may be null.
  uint32_t Add(const VsnmpPollAddress& address, const VsnmpPollWaits* waits = nullptr);
  uint32_t Define(uint32_t kind, const std::vector<const char*>& names);
  // Runs until idle; every result lands in results().
  void RunAll();
  const std::vector<Result>& results() const { return results_; }
  // The results of one target, in the order they came.
  std::vector<Result> Of(uint32_t target) const;
  VsnmpPollStats Stats() const;
  void Clear() { results_.clear(); }

 private:
  VsnmpPoller* poller_ = nullptr;
  uint32_t added_ = 0;
  std::vector<Result> results_;
};

}  // namespace vsnmp::polltest

#endif  // VANTSNMP_TESTS_POLL_POLL_FIXTURE_H
