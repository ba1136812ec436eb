// vsnmp poll end to end: targets from a file, one JSON line per target,
// the summary, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifndef VSNMP_PROGRAM
#error "VSNMP_PROGRAM must name the built vsnmp"
#endif

namespace vsnmp {
namespace {

// Runs the built program against three agents living in the test process. SetUp starts them on
// ports of their own, Write puts their addresses into a target file, and Poll runs the program on
// that file and returns its output and exit status. A test has to call Write before Poll, and may
// change an agent between two polls.
class PollCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      auto a = std::make_unique<agent::Agent>();
      agent::Variable v;
      agent::ParseDottedOid("1.3.6.1.2.1.1.5.0", &v.name);
      v.type = SNMP_TYPE_OCTETSTRING;
      // A different value for each agent, so an answer credited to the wrong target shows up.
      v.bytes = "node" + std::to_string(i);
      a->Put(v);
      // Port 0 lets the system choose a free port, so tests running side by side do not collide.
      // Target() asks for the chosen one afterwards.
      ASSERT_TRUE(a->Start(0));
      agents_.push_back(std::move(a));
    }
    // CTest runs the tests side by side: a file of each test's own.
    file_ = ::testing::TempDir() + "vsnmp_poll_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override { std::remove(file_.c_str()); }

  std::string Target(int i) const { return "127.0.0.1:" + std::to_string(agents_[i]->Port()); }
  // Opening the file empties it, so a second call replaces the targets. The stream is closed on
  // return, so the text is on disk before the program reads it.
  void Write(const std::string& text) {
    std::ofstream out(file_);
    out << text;
  }
  testkit::ProgramResult Poll(std::vector<std::string> args) {
    // Waits long enough for a busy machine: only the silent agent uses them.
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-f", file_, "--short-wait", "200",
                               "--long-wait", "200"});
    return testkit::RunProgram(args);
  }

  std::vector<std::unique_ptr<agent::Agent>> agents_;
  std::string file_;
};

TEST_F(PollCommand, OneLinePerTargetAndTheExitStatus) {
  agents_[2]->faults().silent = true;
  // The comment line and the blank line must yield no target, and the community after the second
  // address must not become part of it.
  Write("# fleet\n" + Target(0) + "\n\n" + Target(1) + " public\n" + Target(2) + "\n");
  const auto r = Poll({"sysName.0", "--pollers", "2"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const auto lines = testkit::Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // With two pollers the lines may come in any order, so each is matched by its target. The
  // closing quote in the search keeps port 4000 from matching 40001.
  int seen = 0;
  for (const std::string& line : lines) {
    for (int i = 0; i < 3; ++i) {
      if (line.find("\"target\":\"" + Target(i) + "\"") == std::string::npos) continue;
      ++seen;
      if (i == 2) {
        EXPECT_NE(line.find("\"status\":\"no response\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"attempts\":2"), std::string::npos) << line;
      } else {
        EXPECT_NE(line.find("\"status\":\"ok\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"value\":\"node" + std::to_string(i) + "\""), std::string::npos)
            << line;
      }
    }
  }
  EXPECT_EQ(seen, 3);
  EXPECT_NE(r.err.find("2 answered, 1 not answering"), std::string::npos) << r.err;

  agents_[2]->faults().silent = false;
  // The same file is polled again: once the third agent answers, the exit status has to turn from
  // 1 to 0.
  const auto all = Poll({"1.3.6.1.2.1.1.5.0", "-q"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
}

TEST_F(PollCommand, WalkInText) {
  Write(Target(0) + "\n");
  const auto r = Poll({"--walk", "--text", "system"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(Target(0) + ": ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(".1.3.6.1.2.1.1.5.0 = STRING: \"node0\""), std::string::npos) << r.out;
  // SetUp puts only sysName, so this value comes from the objects the agent starts with.
  EXPECT_NE(r.out.find(".1.3.6.1.2.1.1.7.0 = INTEGER: 72"), std::string::npos) << r.out;
}

TEST_F(PollCommand, AddressAndIdentifierValues) {
  agent::Variable ip;
  agent::ParseDottedOid("1.3.6.1.4.1.9.7.1.0", &ip.name);
  ip.type = SNMP_TYPE_IPADDRESS;
  // 200 is above 127, so a byte printed as signed would show as -56.
  const uint8_t address[4] = {10, 0, 200, 1};
  std::memcpy(ip.ip, address, 4);
  agents_[0]->Put(ip);
  agent::Variable oid;
  ASSERT_TRUE(agent::ParseDottedArcs("1.3.6.1.4.1.9.7.2.0", &oid.wideName));
  oid.type = SNMP_TYPE_OID;
  // Both last arcs are beyond 16 bits, and the first of them is the largest 32-bit number, so the
  // value must reach the output without being cut to 16-bit elements.
  ASSERT_TRUE(agent::ParseDottedArcs("1.3.6.1.4.1.4294967295.70000", &oid.wideValue));
  agents_[0]->Put(oid);
  Write(Target(0) + "\n");
  const auto text = Poll({"--text", "1.3.6.1.4.1.9.7.1.0", "1.3.6.1.4.1.9.7.2.0"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("= IpAddress: 10.0.200.1"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("= OID: .1.3.6.1.4.1.4294967295.70000"), std::string::npos) << text.out;
  const auto json = Poll({"1.3.6.1.4.1.9.7.1.0", "1.3.6.1.4.1.9.7.2.0"});
  EXPECT_NE(json.out.find("\"value\":\"10.0.200.1\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"value\":\".1.3.6.1.4.1.4294967295.70000\""), std::string::npos)
      << json.out;
}

TEST_F(PollCommand, BadUsage) {
  Write("not-an-address\n");
  // The arguments are good here, so the status can only come from the target file. It is 3, apart
  // from the 1 that stands for a target not answering.
  EXPECT_EQ(Poll({"sysName.0"}).exitCode, 3);
  // From here the file is good, and each refusal comes from the arguments: no object, an arc that
  // is not a number, no pollers.
  Write(Target(0) + "\n");
  EXPECT_EQ(Poll({}).exitCode, 3);
  EXPECT_EQ(Poll({"1.3.x"}).exitCode, 3);
  EXPECT_EQ(Poll({"sysName.0", "--pollers", "0"}).exitCode, 3);
}

}  // namespace
}  // namespace vsnmp
