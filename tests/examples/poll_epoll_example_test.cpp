// The event-loop examples (epoll; libuv where it is installed) against test
// agents: every agent's value through the poller's socket, timeout and
// processing call, and a silent one reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifdef VANTSNMP_POLL_EPOLL_EXAMPLE

namespace {

using vsnmp::testkit::Lines;
using vsnmp::testkit::RunProgram;

class PollLoopExample : public ::testing::TestWithParam<const char*> {};

TEST_P(PollLoopExample, EveryAgentThroughTheCallersLoop) {
  std::vector<std::unique_ptr<vsnmp::agent::Agent>> agents;
  std::vector<std::string> args = {GetParam(), "public", "1.3.6.1.2.1.1.5.0"};
  std::vector<std::string> want;
  for (int i = 0; i < 4; ++i) {
    auto a = std::make_unique<vsnmp::agent::Agent>();
    vsnmp::agent::Variable v;
    vsnmp::agent::ParseDottedOid("1.3.6.1.2.1.1.5.0", &v.name);
    v.type = SNMP_TYPE_OCTETSTRING;
    v.bytes = "node" + std::to_string(i);
    a->Put(v);
    ASSERT_TRUE(a->Start(0));
    const std::string address = "127.0.0.1:" + std::to_string(a->Port());
    args.push_back(address);
    want.push_back(address + " .1.3.6.1.2.1.1.5.0 = STRING: \"node" + std::to_string(i) + "\"");
    agents.push_back(std::move(a));
  }
  auto r = RunProgram(args);
  EXPECT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> got = Lines(r.out);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, got);

  // One agent silent: its status on standard error, the others answered.
  agents[2]->faults().silent = true;
  r = RunProgram(args);
  EXPECT_EQ(1, r.exitCode) << r.err;
  EXPECT_EQ(3u, Lines(r.out).size()) << r.out;
  EXPECT_NE(std::string::npos, r.err.find(args[5] + ": status 0x2008")) << r.err;
}

#ifdef VANTSNMP_POLL_LIBUV_EXAMPLE
INSTANTIATE_TEST_SUITE_P(Loops, PollLoopExample,
                         ::testing::Values(VANTSNMP_POLL_EPOLL_EXAMPLE,
                                           VANTSNMP_POLL_LIBUV_EXAMPLE));
#else
INSTANTIATE_TEST_SUITE_P(Loops, PollLoopExample, ::testing::Values(VANTSNMP_POLL_EPOLL_EXAMPLE));
#endif

}  // namespace

#endif  // VANTSNMP_POLL_EPOLL_EXAMPLE
