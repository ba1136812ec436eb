// The agent against independent SNMP software: Debian's net-snmp command
// line tools, and the vsnmp-agent program itself. Skipped where the tools
// are not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/agent/agent.h"

namespace {

using Clock = std::chrono::steady_clock;

// An exitCode of -1 stands for a command that could not be started or that a signal ended.
struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Takes one simple command: the MIBS= in front and the redirection behind would cover only the
// ends of a pipeline or list. Standard error is merged in because tests look for the tools' error
// texts in output.
RunResult RunShell(const std::string& command) {
  RunResult result;
  // MIBS= keeps the tools from loading MIB files: numeric names only.
  FILE* pipe = popen(("MIBS= " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) result.output += buffer;
  // pclose waits for the command, and comes after reading to the end so that the command is not
  // cut off by a closed pipe.
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveNetSnmpTools() {
  return RunShell("command -v snmpget snmpwalk snmpset").exitCode == 0;
}

// Counts occurrences that do not overlap, so a line holding the text twice counts as two. The text
// must not be empty, or pos would never advance.
int CountLines(const std::string& text, const std::string& containing) {
  int n = 0;
  size_t pos = 0;
  while ((pos = text.find(containing, pos)) != std::string::npos) {
    ++n;
    pos += containing.size();
  }
  return n;
}

class NetSnmpInterop : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no agent is started in vain.
    if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget/snmpwalk/snmpset not installed";
    ASSERT_TRUE(agent.Start());
    // Starts with a blank so that it can follow a tool's name directly. With -r 0 a request is
    // sent once, so a lost answer shows as a failure after 2 s instead of being hidden by a retry.
    target = " -v1 -c public -On -t 2 -r 0 127.0.0.1:" + std::to_string(agent.Port());
  }
  vsnmp::agent::Agent agent;
  std::string target;
};

TEST_F(NetSnmpInterop, GetAndWalk) {
  RunResult get = RunShell("snmpget" + target + " 1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(get.exitCode, 0) << get.output;
  EXPECT_NE(get.output.find(".1.3.6.1.2.1.1.5.0 = STRING: \"vsnmp-agent\""),
            std::string::npos)
      << get.output;
  EXPECT_NE(get.output.find(".1.3.6.1.2.1.1.3.0 = Timeticks:"), std::string::npos)
      << get.output;

  RunResult walk = RunShell("snmpwalk" + target + " 1.3.6.1.2.1.1");
  EXPECT_EQ(walk.exitCode, 0) << walk.output;
  // The prefix stands once on each line, as the name. The OID value of 1.3.6.1.2.1.1.2.0 lies
  // under .1.3.6.1.4.1 and adds nothing to the count.
  EXPECT_EQ(CountLines(walk.output, ".1.3.6.1.2.1.1."), 7) << walk.output;
  EXPECT_NE(walk.output.find(".1.3.6.1.2.1.1.7.0 = INTEGER: 72"), std::string::npos)
      << walk.output;
  EXPECT_NE(walk.output.find(".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.32473.1"),
            std::string::npos)
      << walk.output;
}

TEST_F(NetSnmpInterop, SetAndItsRefusals) {
  RunResult set = RunShell("snmpset" + target + " 1.3.6.1.2.1.1.6.0 s 'rack 4'");
  EXPECT_EQ(set.exitCode, 0) << set.output;
  RunResult get = RunShell("snmpget" + target + " 1.3.6.1.2.1.1.6.0");
  EXPECT_NE(get.output.find("STRING: \"rack 4\""), std::string::npos) << get.output;

  // Each case meets a different refusal: a row that cannot be written, an integer for a row that
  // holds a string, and a name the table lacks.
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {" 1.3.6.1.2.1.1.1.0 s x", "(readOnly)"},
      {" 1.3.6.1.2.1.1.5.0 i 3", "(badValue)"},
      {" 1.3.6.1.2.1.1.99.0 i 3", "(noSuchName)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult refused = RunShell("snmpset" + target + c.args);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find(c.reason), std::string::npos) << refused.output;
  }
  RunResult missing = RunShell("snmpget" + target + " 1.3.6.1.2.1.1.99.0");
  EXPECT_NE(missing.output.find("(noSuchName)"), std::string::npos) << missing.output;
}

#ifdef VSNMP_AGENT_PROGRAM

// Starts the program with args; its first line of output names the port.
struct Program {
  pid_t pid = -1;
  FILE* out = nullptr;
  std::string firstLine;

  explicit Program(const std::string& args) {
    int fds[2];
    // Leaves pid at -1 and firstLine empty, so Port() returns 0 and the destructor has nothing to
    // end.
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      // Error output shares the pipe, so firstLine also shows why the program refused to start.
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      // exec replaces the shell, so pid is the agent program itself and signals sent to it do not
      // stop at a shell in between.
      const std::string command = std::string("exec ") + VSNMP_AGENT_PROGRAM + args;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only if the shell could not be run. _exit leaves the output buffers copied from
      // the parent unflushed.
      _exit(127);
    }
    // While the parent held the writing end open, fgets would never see the end of output from a
    // program that exits without printing.
    close(fds[1]);
    out = fdopen(fds[0], "r");
    char line[256];
    // Blocks until the first line is there, so the constructor returns only once the program has
    // reported or ended.
    if (out != nullptr && std::fgets(line, sizeof(line), out) != nullptr) {
      firstLine = line;
    }
  }
  ~Program() {
    // WaitExit sets pid to -1 once it has collected the exit, so a number that may since belong to
    // another process is not killed.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out != nullptr) fclose(out);
  }
  // Waits up to limit for the exit; -1 when it has not exited by then.
  int WaitExit(std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      // WNOHANG returns at once while the program still runs; the loop then sleeps 10 ms and asks
      // again. Death by a signal also gives -1.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  uint16_t Port() const {
    const size_t colon = firstLine.rfind(':');
    return colon == std::string::npos
               ? 0
               : static_cast<uint16_t>(std::stoi(firstLine.substr(colon + 1)));
  }
};

// snmpbulkwalk as an independent SNMPv2c manager: it walks the interfaces
// table with GetBulk of 50 repetitions, more than an answer of 1024 bytes
// holds, so the agent's shortened answers are walked too. Every name comes
// once in order, the Counter64 values come whole, and the table's end is
// endOfMibView.
TEST(AgentInterop, BulkWalkV2c) {
  if (RunShell("command -v snmpbulkwalk").exitCode != 0) {
    GTEST_SKIP() << "snmpbulkwalk not installed";
  }
  vsnmp::agent::Agent agent;
  const vsnmp::agent::MibTable table = vsnmp::agent::MibTable::Interfaces();
  agent.SetTable(table);
  ASSERT_TRUE(agent.Start());
  RunResult walk = RunShell("snmpbulkwalk -v2c -c public -On -Cr50 -t 2 -r 0 127.0.0.1:" +
                            std::to_string(agent.Port()) + " 1.3.6.1.2.1");
  ASSERT_EQ(walk.exitCode, 0) << walk.output;
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < walk.output.size()) {
    const size_t end = walk.output.find('\n', pos);
    const std::string line = walk.output.substr(pos, end - pos);
    names.push_back(line.substr(0, line.find(" = ")));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  std::vector<std::string> expected;
  for (const auto& e : table.entries()) {
    std::string name = ".";
    name += std::to_string(e.key[0] / 40);
    name += '.';
    name += std::to_string(e.key[0] % 40);
    for (size_t k = 1; k < e.key.size(); ++k) {
      name += '.';
      name += std::to_string(e.key[k]);
    }
    expected.push_back(name);
  }
  // The table ends inside the walked subtree: endOfMibView under its last
  // name, which snmpbulkwalk prints as one more line.
  expected.push_back(expected.back());
  EXPECT_EQ(names, expected) << walk.output;
  EXPECT_NE(walk.output.find(".1.3.6.1.2.1.31.1.1.1.15.4 = No more variables left"),
            std::string::npos)
      << walk.output;
  for (const char* line : {".1.3.6.1.2.1.31.1.1.1.6.1 = Counter64: 5000001000\n",
                           ".1.3.6.1.2.1.31.1.1.1.10.4 = Counter64: 10000008000\n",
                           ".1.3.6.1.2.1.31.1.1.1.15.2 = Gauge32: 1000\n",
                           ".1.3.6.1.2.1.2.2.1.2.3 = STRING: \"eth2\"\n"}) {
    EXPECT_NE(walk.output.find(line), std::string::npos) << line << walk.output;
  }
}

TEST(AgentProgram, ServesAFileUntilSigterm) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget not installed";
  const std::string mib = testing::TempDir() + "program_table.txt";
  FILE* f = std::fopen(mib.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("1.3.6.1.4.1.32473.5.0 gauge 1234\n", f);
  std::fclose(f);

  // The 30 seconds are a backstop that ends the program even if the test process dies before it
  // can.
  Program program(" --port 0 --community s3cret --seconds 30 --mib " + mib);
  ASSERT_NE(program.Port(), 0) << program.firstLine;
  const std::string where = " -r 0 127.0.0.1:" + std::to_string(program.Port());
  RunResult get =
      RunShell("snmpget -v1 -c s3cret -On -t 2" + where + " 1.3.6.1.4.1.32473.5.0");
  EXPECT_NE(get.output.find("Gauge32: 1234"), std::string::npos) << get.output;
  // A wrong community gets no reply at all, so the tool can only report a timeout.
  RunResult wrong =
      RunShell("snmpget -v1 -c public -On -t 1" + where + " 1.3.6.1.4.1.32473.5.0");
  EXPECT_NE(wrong.output.find("Timeout"), std::string::npos) << wrong.output;

  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  // Exit code 0 shows that the program handled SIGTERM and ended normally; dying from the signal
  // would give -1.
  EXPECT_EQ(program.WaitExit(std::chrono::seconds(3)), 0);
}

TEST(AgentProgram, EndsAfterItsSeconds) {
  Program program(" --port 0 --seconds 1");
  ASSERT_NE(program.Port(), 0) << program.firstLine;
  EXPECT_EQ(program.WaitExit(std::chrono::seconds(4)), 0);
}

TEST(AgentProgram, RefusesBadArguments) {
  struct Case {
    const char* args;
    int exitCode;
  } cases[] = {
      {" --bind 192.0.2.1", 2},  // not loopback
      {" --port 70000", 2},
      {" --frobnicate", 2},
      {" --port 0 --mib /nonexistent/table.txt", 1},
      {" --agents 0", 2},
      {" --agents 3 --silent-share 1.5", 2},
      {" --agents 3 --port 0 --bind 127.255.255.254", 1},  // past 127/8
      {" --agents 2 --port 0 --hostile 1 --hostile-weights nonsense=1", 2},
      {" --port 0 --counts /tmp/vantsnmp-no-farm.counts", 2},  // a farm's option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Program program(c.args);
    EXPECT_EQ(program.WaitExit(std::chrono::seconds(3)), c.exitCode)
        << program.firstLine;
  }
}

// A farm of agents lists them in --targets; each answers as itself.
TEST(AgentProgram, ServesAFarmAndListsItsAgents) {
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget not installed";
  const std::string targets = testing::TempDir() + "farm_targets.txt";
  std::remove(targets.c_str());
  Program program(" --agents 3 --threads 2 --port 0 --bind 127.91.20.1 --seconds 30"
                  " --targets " + targets);
  ASSERT_NE(program.firstLine.find("3 agents listening on 127.91.20.1:"), std::string::npos)
      << program.firstLine;
  std::ifstream in(targets);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("127.91.20." + std::to_string(1 + i) + ":", 0), 0u) << lines[i];
    RunResult get = RunShell("snmpget -v1 -c public -Oqv -t 2 -r 0 " + lines[i] +
                             " 1.3.6.1.2.1.1.5.0");
    EXPECT_NE(get.output.find(lines[i]), std::string::npos) << get.output;
  }
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  EXPECT_EQ(program.WaitExit(std::chrono::seconds(3)), 0);
}

// The help asked for goes to standard output, as programs give it; after
// bad usage it goes to standard error.
TEST(AgentProgram, HelpOnStandardOutput) {
  const RunResult help = RunShell("sh -c '" VSNMP_AGENT_PROGRAM " --help 2>/dev/null'");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("usage: vsnmp-agent", 0), 0u) << help.output;
  const RunResult quiet = RunShell("sh -c '" VSNMP_AGENT_PROGRAM " --help >/dev/null'");
  EXPECT_EQ(quiet.output, "");
  const RunResult bad = RunShell("sh -c '" VSNMP_AGENT_PROGRAM " --port x 2>&1 >/dev/null'");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.output.rfind("usage: vsnmp-agent", 0), 0u) << bad.output;
}

#endif  // VSNMP_AGENT_PROGRAM

}  // namespace
