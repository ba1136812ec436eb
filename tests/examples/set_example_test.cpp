// The Set example against the test agent: the value set, then read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifdef VANTSNMP_SET_EXAMPLE

namespace {

using vsnmp::testkit::RunProgram;

// Sets a string and an integer through the example program and checks that it prints the value
// read back, then tries two Sets that must fail. The agent's objects come from a temporary file,
// where rw marks the two that may be written. The steps share one agent, so the request count
// depends on their order.
TEST(SetExample, SetsAndReadsBack) {
  vsnmp::agent::Agent agent;
  const std::string path = testing::TempDir() + "set_" + std::to_string(getpid()) + ".mib";
  std::ofstream(path) << "1.3.6.1.2.1.1.6.0 string \"old\" rw\n"
                         "1.3.6.1.4.1.32473.1.0 integer 0 rw\n"
                         "1.3.6.1.2.1.1.1.0 string \"read only\"\n";
  ASSERT_TRUE(agent.LoadFile(path));
  std::remove(path.c_str());
  ASSERT_TRUE(agent.Start());
  const std::string port = std::to_string(agent.Port());
  auto run = [&](const char* oid, const char* type, const char* value) {
    return RunProgram({VANTSNMP_SET_EXAMPLE, "127.0.0.1", port, "public", oid, type, value});
  };
  auto r = run("1.3.6.1.2.1.1.6.0", "s", "rack 7");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(".1.3.6.1.2.1.1.6.0 = STRING: \"rack 7\"\n", r.out);
  r = run("1.3.6.1.4.1.32473.1.0", "i", "-42");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(".1.3.6.1.4.1.32473.1.0 = INTEGER: -42\n", r.out);
  // A Set then a Get each time.
  ASSERT_EQ(4u, agent.ReceivedCount());

  // This object has no rw mark, so the refusal comes from the agent and gives exit 1.
  r = run("1.3.6.1.2.1.1.1.0", "s", "x");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("nothing was set")) << r.err;
  // The value is not a whole number, hence exit 3 for a bad argument.
  r = run("1.3.6.1.4.1.32473.1.0", "i", "12x");
  EXPECT_EQ(3, r.exitCode);
}

}  // namespace

#endif  // VANTSNMP_SET_EXAMPLE
