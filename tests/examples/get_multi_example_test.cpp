// The multi-variable Get example against the test agent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifdef VANTSNMP_GETMULTI_EXAMPLE

namespace {

using vsnmp::testkit::Lines;
using vsnmp::testkit::RunProgram;

// Asks for several variables in one request and checks the printed lines, the exit code and what
// the agent received. SetUp loads three strings from a temporary file and starts the agent; Run
// then puts the host, port and community ahead of the names a test passes. The tests cover a full
// answer, a refusal by the agent and a name refused before sending.
class GetMultiExample : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = testing::TempDir() + "getmulti_" + std::to_string(getpid()) + ".mib";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // LoadFile reads it.
    std::ofstream(path) << "1.3.6.1.2.1.1.5.0 string \"router-1\"\n"
                           "1.3.6.1.2.1.2.2.1.2.1000 string \"port 1000\"\n"
                           "1.3.6.1.4.1.2021.10.1.3.1 string \"0.15\"\n";
    ASSERT_TRUE(agent.LoadFile(path));
    std::remove(path.c_str());
    ASSERT_TRUE(agent.Start());
  }
  vsnmp::testkit::ProgramResult Run(std::vector<std::string> oids) {
    std::vector<std::string> argv = {VANTSNMP_GETMULTI_EXAMPLE, "127.0.0.1",
                                     std::to_string(agent.Port()), "public"};
    argv.insert(argv.end(), oids.begin(), oids.end());
    return RunProgram(argv);
  }
  vsnmp::agent::Agent agent;
};

TEST_F(GetMultiExample, ArcsAbove255InOneRequest) {
  const auto r = Run({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.2.1.2.1000", ".1.3.6.1.4.1.2021.10.1.3.1"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ((std::vector<std::string>{".1.3.6.1.2.1.1.5.0 = STRING: \"router-1\"",
                                      ".1.3.6.1.2.1.2.2.1.2.1000 = STRING: \"port 1000\"",
                                      ".1.3.6.1.4.1.2021.10.1.3.1 = STRING: \"0.15\""}),
            Lines(r.out));
  ASSERT_EQ(1u, agent.ReceivedCount());
  // One request with three bindings shows that the names were not fetched one by one.
  EXPECT_EQ(3, agent.Received()[0].varBindCount);
}

TEST_F(GetMultiExample, AgentErrorNamesTheBinding) {
  const auto r = Run({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("", r.out);
  // The first name exists and the second does not, so the message has to pick out the second
  // binding.
  EXPECT_NE(std::string::npos, r.err.find("refused 1.3.6.1.2.1.1.99.0: error-status 2")) << r.err;
}

TEST_F(GetMultiExample, WideArcRefusedBeforeSending) {
  // 196608 is 3 * 65536, so its low 16 bits are 0 and a cut arc would ask for a different name.
  const auto r = Run({"1.3.6.1.2.1.25.3.2.1.1.196608"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("at \"196608\": an arc above 65535")) << r.err;
  EXPECT_EQ(0u, agent.ReceivedCount());
}

}  // namespace

#endif  // VANTSNMP_GETMULTI_EXAMPLE
