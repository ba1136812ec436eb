// Round trips through the library against vsnmp-agent, beside raw clients
// that talk to the same agent: one session asking for one binding and for
// twenty, and 1, 2, 4 and 8 sessions on threads of their own, each lane
// with its own agent. The figures to quote are the ratios printed at the
// end. netsnmp_bench prints the same table with net-snmp's client beside.
#include <benchmark/benchmark.h>

#include "bench/agent_round_trips.h"
#include "bench/figures.h"

int main(int argc, char** argv) {
  using namespace vsnmp::bench;
  benchmark::Initialize(&argc, argv);
  LaneAgents();
  RegisterAgentRoundTrips([](int) {});
  WarmUpAgentLanes(0.3);
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintAgentRoundTrips(reporter);
  return 0;
}
