// The walk example against the test agent: names with an arc above 65535
// are marked, reported and stepped over, never printed cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifdef VANTSNMP_WALK_EXAMPLE

namespace {

using vsnmp::testkit::Lines;
using vsnmp::testkit::RunProgram;

// Walks one subtree with the example program while the agent holds a name too wide for a 16-bit
// arc in the middle of it. The walk must leave that name out, go on to the ones behind it and
// report the gap on stderr.
TEST(WalkExample, StepsOverWideNames) {
  vsnmp::agent::Agent agent;
  const std::string path = testing::TempDir() + "walk_" + std::to_string(getpid()) + ".mib";
  // The second name is the wide one. The last lies outside the walked subtree and must end the
  // walk without being printed.
  std::ofstream(path) << "1.3.6.1.2.1.25.3.2.1.1.1 integer 1\n"
                         "1.3.6.1.2.1.25.3.2.1.1.196608 integer 2\n"
                         "1.3.6.1.2.1.25.3.2.1.2 integer 3\n"
                         "1.3.6.1.2.1.25.3.2.1.3.7 integer 4\n"
                         "1.3.6.1.2.1.25.4.1 integer 5\n";
  ASSERT_TRUE(agent.LoadFile(path));
  std::remove(path.c_str());
  ASSERT_TRUE(agent.Start());
  const auto r = RunProgram({VANTSNMP_WALK_EXAMPLE, "127.0.0.1", std::to_string(agent.Port()),
                             "public", "1.3.6.1.2.1.25.3"});
  // Exit 1 although values were printed, which tells a caller that the listing has a gap.
  EXPECT_EQ(1, r.exitCode) << r.err;
  EXPECT_EQ((std::vector<std::string>{".1.3.6.1.2.1.25.3.2.1.1.1 = INTEGER: 1",
                                      ".1.3.6.1.2.1.25.3.2.1.2 = INTEGER: 3",
                                      ".1.3.6.1.2.1.25.3.2.1.3.7 = INTEGER: 4"}),
            Lines(r.out));
  // The message gives the name only up to the arc before 196608.
  EXPECT_NE(std::string::npos,
            r.err.find("skipped .1.3.6.1.2.1.25.3.2.1.1: names with an arc above 65535"))
      << r.err;
}

}  // namespace

#endif  // VANTSNMP_WALK_EXAMPLE
