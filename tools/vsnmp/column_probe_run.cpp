// RunColumnProbes: the probes' GetNext rounds on pollers of their own.
#include "vsnmp/column_probe.h"

#include <map>
#include <utility>

#include <vantsnmp.h>

namespace vsnmp::tool {
namespace {

// How long a round's run waits before it looks at *stop again.
constexpr uint32_t kSliceMs = 100;

struct Round {
  std::vector<ProbedTarget>* targets = nullptr;
  // The poller's target index to (target, probe).
  std::vector<std::pair<size_t, size_t>> asked;
  std::vector<bool> answered;
};

void OnProbeResult(void* context, const VsnmpPollResult* r) {
  Round& round = *static_cast<Round*>(context);
  if ((r->flags & VSNMP_POLL_FINAL) == 0 || r->target >= round.asked.size()) return;
  if (round.answered[r->target]) return;
  round.answered[r->target] = true;
  const auto [t, p] = round.asked[r->target];
  ColumnProbe& probe = (*round.targets)[t].probes[p];
  if (r->status == SNMP_OK && r->bindingCount >= 1) {
    const VsnmpPollBinding& b = r->bindings[0];
    probe.Answer(b.status == SNMP_OK, b.name, b.nameCount);
  } else if (r->status == SNMP_AGENT_ERR_NOSUCHNAME) {
    // SNMPv1's end of the agent's view.
    probe.Answer(false, nullptr, 0);
  } else {
    probe.Fail();
  }
}

}  // namespace

void RunColumnProbes(const VsnmpPollConfig& config, std::vector<ProbedTarget>* targets,
                     const std::atomic<int>* stop) {
  auto failOpen = [&] {
    for (ProbedTarget& t : *targets) {
      for (ColumnProbe& p : t.probes) {
        if (!p.Done()) p.Fail();
      }
    }
  };
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return failOpen();
    // Each target's first probe still open.
    std::vector<std::pair<size_t, size_t>> open;
    for (size_t t = 0; t < targets->size(); ++t) {
      const std::vector<ColumnProbe>& probes = (*targets)[t].probes;
      for (size_t p = 0; p < probes.size(); ++p) {
        if (!probes[p].Done()) {
          open.emplace_back(t, p);
          break;
        }
      }
    }
    if (open.empty()) return;
    VsnmpPollConfig c = config;
    c.maxTargets = static_cast<uint32_t>(open.size());
    VsnmpPoller* poller = nullptr;
    if (VsnmpPollCreate(&c, &poller) != SNMP_OK) return failOpen();
    Round round;
    round.targets = targets;
    std::map<Arcs, uint32_t> operations;
    for (const auto& [t, p] : open) {
      ColumnProbe& probe = (*targets)[t].probes[p];
      const Arcs& query = probe.Query();
      auto it = operations.find(query);
      if (it == operations.end()) {
        // At most a poller's operations a round: the others wait for the next.
        if (operations.size() == kOperationsPerPoller) continue;
        const VsnmpPollName name{query.data(), static_cast<uint32_t>(query.size()), 0};
        uint32_t op = 0;
        if (VsnmpPollDefine(poller, VSNMP_POLL_GETNEXT, &name, 1, &op) != SNMP_OK) {
          probe.Fail();
          continue;
        }
        it = operations.emplace(query, op).first;
      }
      uint32_t index = 0;
      if (VsnmpPollAddTarget(poller, &(*targets)[t].target, &index) != SNMP_OK ||
          VsnmpPollStart(poller, index, it->second) != SNMP_OK) {
        probe.Fail();
        continue;
      }
      if (round.asked.size() <= index) {
        round.asked.resize(index + 1u);
        round.answered.resize(index + 1u, true);
      }
      round.asked[index] = {t, p};
      round.answered[index] = false;
    }
    for (;;) {
      const int32_t ran = VsnmpPollRun(poller, kSliceMs, OnProbeResult, &round);
      if (ran != SNMP_ERR_NODATA) break;  // idle: every one answered; or a failure
      if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) break;
    }
    VsnmpPollDestroy(poller);
    // What the run did not end is walked whole.
    for (size_t i = 0; i < round.asked.size(); ++i) {
      if (round.answered[i]) continue;
      const auto [t, p] = round.asked[i];
      (*targets)[t].probes[p].Fail();
    }
  }
}

}  // namespace vsnmp::tool
