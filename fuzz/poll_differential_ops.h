// The operations of the poller's differential fuzz target, shared with the
// program that writes its seeds: the first input byte picks one of them by
// its place in this list. Each name set is walked too, so no set holds two
// names one of which lies under the other: every column's cursor then
// belongs to one root alone.
#ifndef VANTSNMP_FUZZ_POLL_DIFFERENTIAL_OPS_H
#define VANTSNMP_FUZZ_POLL_DIFFERENTIAL_OPS_H

#include <cstdint>
#include <vector>

#include "poll/vantsnmp_poll.h"

namespace poll_differential {

using Arcs = std::vector<uint32_t>;

// The names, arcs in order; the longest has as many arcs as a name may.
inline std::vector<Arcs> Names() {
  Arcs longest{1, 3};
  while (longest.size() < VSNMP_POLL_MAX_ARCS) longest.push_back(longest.size() % 7);
  return {
      {1, 3, 6, 1, 2, 1, 1, 1, 0},      // sysDescr.0
      {1, 3, 6, 1, 2, 1, 1, 5, 0},      // sysName.0
      {1, 3, 6, 1, 2, 1, 2, 2, 1, 2},   // ifDescr
      {1, 3, 6, 1, 2, 1, 2, 2, 1, 10},  // ifInOctets
      {1, 3, 6, 1, 4, 1, 4294967295u}, longest, {1, 3}, {2, 999, 1},
  };
}

struct Op {
  uint32_t kind;
  std::vector<uint32_t> names;  // indices into Names()
};

inline std::vector<Op> Ops() {
  const std::vector<std::vector<uint32_t>> sets = {
      {0},    {1},    {2},    {3},    {4},       {5},       {6},         {7},
      {0, 1}, {2, 3}, {1, 4}, {5, 0}, {0, 1, 2}, {2, 3, 7}, {0, 1, 2, 3}};
  std::vector<Op> ops;
  for (const auto& set : sets) {
    for (uint32_t kind : {VSNMP_POLL_GET, VSNMP_POLL_GETNEXT, VSNMP_POLL_WALK}) {
      ops.push_back(Op{kind, set});
    }
  }
  return ops;
}

}  // namespace poll_differential

#endif  // VANTSNMP_FUZZ_POLL_DIFFERENTIAL_OPS_H
