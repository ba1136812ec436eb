// A walk of a subtree that the names data does not know, as columns side by
// side: the agent is asked which children the subtree has, one GetNext a
// step, and each child is then walked as a column. The children's subtrees
// together are the subtree, so the walk reads exactly what the walk of the
// whole would, in a request per row of columns instead of one per object.
// A subtree with one child, 1, is a table: its entry's children are the
// columns.
#ifndef VANTSNMP_TOOLS_VSNMP_COLUMN_PROBE_H
#define VANTSNMP_TOOLS_VSNMP_COLUMN_PROBE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vantsnmp_poll.h>

namespace vsnmp::tool {

using Arcs = std::vector<uint32_t>;

// Operations a poller holds (VsnmpPollDefine): the probes' rounds and the
// walks of the columns found are defined within it.
constexpr size_t kOperationsPerPoller = 64;

// One subtree's probe on one agent: Query, then Answer with what the agent
// said, until Done.
class ColumnProbe {
 public:
  explicit ColumnProbe(Arcs root);

  bool Done() const { return state_ != State::kAsking; }
  // The GetNext to send next; only while not Done.
  const Arcs& Query() const { return query_; }
  // The agent's answer to Query: the binding's name, or found false when
  // it had none past Query (an exception, noSuchName: the end of its view).
  void Answer(bool found, const uint32_t* name, uint32_t count);
  // The agent could not be asked (no answer, an error of its own): the
  // subtree is walked whole, where the same failure will be reported.
  void Fail() { state_ = State::kWhole; }

  // Once Done: the columns to walk in the root's place. Just the root when
  // the probe found nothing better (more than VSNMP_POLL_MAX_COLUMNS
  // children, an instance directly under the root, no children at all).
  std::vector<Arcs> Columns() const;

 private:
  enum class State { kAsking, kColumns, kWhole };
  // Ends the children of prefix_: a table's one entry is gone into.
  void EndOfChildren();

  Arcs root_;
  Arcs prefix_;  // whose children are counted: the root, or its entry
  Arcs query_;
  std::vector<uint32_t> children_;
  uint32_t entryColumn_ = 0;  // the root's first answer, under root.1
  bool entryColumnKnown_ = false;
  State state_ = State::kAsking;
};

// Every probe of every target run to its end: all targets at once, each one
// GetNext at a time, on pollers made for the rounds with config. Targets
// whose probes are done are left out of a round. Stops early, every probe
// still open walked whole, when *stop becomes non-zero.
struct ProbedTarget {
  VsnmpPollTarget target{};
  std::vector<ColumnProbe> probes;
};
void RunColumnProbes(const VsnmpPollConfig& config, std::vector<ProbedTarget>* targets,
                     const std::atomic<int>* stop);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_COLUMN_PROBE_H
