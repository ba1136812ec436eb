// vsnmp poll end to end: targets from a file, one JSON line per target,
// the summary, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/promtool.h"
#include "tests/common/run_program.h"
#include "tools/agent/agent.h"
#include "tools/agent/faults.h"

#ifndef VSNMP_PROGRAM
#error "VSNMP_PROGRAM must name the built vsnmp"
#endif

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VSNMP_TEST_CLANG_SANITIZER 1
#endif
#endif
#ifndef VSNMP_TEST_CLANG_SANITIZER
#define VSNMP_TEST_CLANG_SANITIZER 0
#endif

namespace vsnmp {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// vsnmp running in the background, its output into files, for what a test
// does while it runs: read its process list entry, send it Ctrl-C.
class Background {
 public:
  Background(std::vector<std::string> args, const std::string& stem) : out_(stem + ".out"), err_(stem + ".err") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "VANTSNMP_", 9) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    std::remove(out_.c_str());
    std::remove(err_.c_str());
  }
  pid_t pid() const { return pid_; }
  std::string Out() const { return ReadAll(out_); }
  std::string Err() const { return ReadAll(err_); }
  // Until standard output holds text, at most 10 s; false if it never did.
  bool AwaitOut(const std::string& text) const {
    for (int i = 0; i < 1000; ++i) {
      if (Out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The exit status, or -1 when it did not exit by itself (a signal, or
  // still running after 10 s: it is killed then).
  int Wait() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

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
  void Write(const std::string& text) {
    std::ofstream out(file_);
    out << text;
  }
  testkit::ProgramResult Poll(std::vector<std::string> args,
                              const std::map<std::string, std::string>& env = {}) {
    // Waits long enough for a busy machine: only the silent agent uses them.
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-f", file_, "--short-wait", "200",
                               "--long-wait", "200"});
    return testkit::RunProgram(args, env);
  }
  std::unique_ptr<Background> Start(std::vector<std::string> args) {
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-f", file_});
    return std::make_unique<Background>(args, file_);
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
  Write("not*an*address\n");
  EXPECT_EQ(Poll({"sysName.0"}).exitCode, 3);
  Write(Target(0) + "\n");
  EXPECT_EQ(Poll({}).exitCode, 3);
  EXPECT_EQ(Poll({"1.3.x"}).exitCode, 3);
  EXPECT_EQ(Poll({"sysName.0", "--pollers", "0"}).exitCode, 3);
  EXPECT_EQ(Poll({"sysName.0", "--max-bindings", "5"}).exitCode, 3) << "a limit without --walk";
  EXPECT_EQ(Poll({"--walk", "system", "--max-bindings", "0"}).exitCode, 3)
      << "a JSON walk without a bound";
  EXPECT_EQ(Poll({"--walk", "system", "--walk-timeout", "5s"}).exitCode, 3);
  EXPECT_EQ(Poll({"--walk", "system", "--max-requests", "-1"}).exitCode, 3);
  EXPECT_EQ(Poll({"sysName.0", "-c", "a", "--community-file", "/dev/null"}).exitCode, 3);
  for (const char* version : {"-v3", "-v2", "-vv2c", "-v"}) {
    EXPECT_EQ(Poll({"sysName.0", version}).exitCode, 3) << version;
  }
  EXPECT_EQ(Poll({"sysName.0", "-v2c", "--repetitions", "10"}).exitCode, 3)
      << "repetitions without --walk";
  EXPECT_EQ(Poll({"--walk", "system", "-v", "2c", "--repetitions", "0"}).exitCode, 3);
  EXPECT_EQ(Poll({"--walk", "system", "-v", "2c", "--repetitions", "65536"}).exitCode, 3);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--count", "2"}, {"--interval", "0"}, {"--interval", "1", "--count", "0"},
           {"--output", file_ + ".prom"}, {"--format", "xml"}, {"--text", "--format", "prometheus"}}) {
    args.push_back("sysName.0");
    EXPECT_EQ(Poll(args).exitCode, 3) << args[0];
  }
}

// Words of the command line and of the targets file are echoed in printable
// ASCII alone, and a word of a bad targets line never: it may be the
// community.
TEST_F(PollCommand, MessagesEchoNoCommunityAndNoControlBytes) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> args;
    const char* said;     // on standard error
    std::string unsaid;   // nowhere
  } const cases[] = {
      {"columns swapped", "s3cretWord " + Target(0) + "\n", {"sysName.0"},
       "line 1: the host comes first, then the community", "s3cretWord"},
      {"a bad host beside a community", "no/host s3cretWord\n", {"sysName.0"},
       "line 1: the first word is not an address", "s3cretWord"},
      {"a third word not a version", Target(0) + " s3cretWord extra\n", {"sysName.0"},
       "line 1: the third word is not v1 or v2c", "s3cretWord"},
      {"a version without its v", Target(0) + " s3cretWord 2c\n", {"sysName.0"},
       "line 1: the third word is not v1 or v2c", "s3cretWord"},
      {"four words", Target(0) + " s3cretWord v2c extra\n", {"sysName.0"},
       "line 1: more than host[:port] [community [v1|v2c]]", "s3cretWord"},
      {"a terminal escape in a host", "\x1b[2J\n", {"sysName.0"},
       "line 1: the first word", "\x1b"},
      {"a terminal escape in an identifier", Target(0) + "\n", {"1.3.\x1b[2J"},
       "bad identifier \"1.3.\\x1B[2J\"", "\x1b"},
      {"a byte above ASCII in an option", Target(0) + "\n", {"sysName.0", "--\xff"},
       "unknown option \"--\\xFF\"", "\xff"},
      {"a community file's name", Target(0) + "\n",
       {"sysName.0", "--community-file", "/nonexistent/\x1b]0;x\x07"},
       "/nonexistent/\\x1B]0;x\\x07", "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.file);
    const auto r = Poll(c.args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find(c.unsaid), std::string::npos) << r.err;
  }
}

// "#" begins a comment at the start of a line or of a word, never inside
// one: a community may hold it. A line is at most 4096 bytes: a longer one
// is reported by its number and not kept, and the reading goes on to
// report the next.
TEST_F(PollCommand, TargetsFileLines) {
  agents_[0]->SetCommunity("ops#1");
  Write("#fleet\n" + Target(0) + " ops#1 # the first\n" + Target(1) + "\t#ops\n");
  auto r = Poll({"sysName.0"});
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(testkit::Lines(r.out).size(), 2u) << r.out;
  ASSERT_GE(agents_[0]->ReceivedCount(), 1u);
  EXPECT_TRUE(agents_[0]->Received()[0].community == "ops#1");

  // A line of exactly 4096 bytes is read; one byte more is too long.
  const std::string line = Target(1) + " # ";
  const std::string exact = line + std::string(4096 - line.size(), 'x');
  Write(exact + "\n" + exact + "x\n" + Target(0) + " ops#1\n" + std::string(1 << 20, 'y') +
        "\n\n" + "b@d\n");
  r = Poll({"sysName.0"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err.find("line 1:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2: longer than 4096 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("line 3:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 4: longer than 4096 bytes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 6: the first word"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 2000u) << "a line echoed";
}

// Targets are all read before polling starts, so their number is bounded:
// an endless input is refused, not kept.
TEST_F(PollCommand, TargetsAreBounded) {
  std::string many;
  const std::string line = Target(0) + "\n";
  many.reserve(line.size() * ((1u << 20) + 1));
  for (uint32_t i = 0; i <= (1u << 20); ++i) many += line;
  Write(many);
  const auto r = Poll({"sysName.0"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("line 1048577: more than 1048576 targets"), std::string::npos) << r.err;
  EXPECT_EQ(agents_[0]->ReceivedCount(), 0u);
}

// -c is overwritten in the process's arguments in each form it takes; a
// community also comes from a file or the environment.
TEST_F(PollCommand, CommunityOutOfTheProcessList) {
  agents_[0]->faults().silent = true;
  Write(Target(0) + "\n");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"-c", "TopSecret42x"}, {"-cTopSecret42x"},
        {"--community=TopSecret42x"}, {"--community", "TopSecret42x"}}) {
    SCOPED_TRACE(form[0]);
    agents_[0]->ClearReceived();
    std::vector<std::string> args = {"sysName.0", "--short-wait", "5000", "--tries", "1",
                                     "--retries", "0"};
    args.insert(args.end(), form.begin(), form.end());
    auto run = Start(args);
    ASSERT_GT(run->pid(), 0);
    // Once the request is out, the options have been read.
    for (int i = 0; i < 5000 && agents_[0]->ReceivedCount() == 0; ++i) usleep(1000);
    ASSERT_EQ(1u, agents_[0]->ReceivedCount());
    EXPECT_TRUE(agents_[0]->Received()[0].community == "TopSecret42x");
    const std::string cmdline = ReadAll("/proc/" + std::to_string(run->pid()) + "/cmdline");
    EXPECT_NE(std::string::npos, cmdline.find("sysName.0")) << cmdline;
    EXPECT_EQ(std::string::npos, cmdline.find("TopSecret")) << cmdline;
  }
  agents_[0]->faults().silent = false;

  const std::string secret = file_ + ".community";
  std::ofstream(secret) << "FromFile#2\n";
  for (int from = 0; from < 2; ++from) {
    agents_[0]->ClearReceived();
    const auto r = from == 0 ? Poll({"sysName.0", "--community-file", secret})
                             : Poll({"sysName.0"}, {{"VANTSNMP_INET_COMMUNITY", "FromFile#2"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(1u, agents_[0]->ReceivedCount());
    EXPECT_TRUE(agents_[0]->Received()[0].community == "FromFile#2") << from;
    EXPECT_EQ(std::string::npos, (r.out + r.err).find("FromFile")) << from;
  }
  std::remove(secret.c_str());
}

// Options may come before the word poll, as they may before the other
// commands' words: a community typed there is read, sent and scrubbed.
TEST_F(PollCommand, OptionsBeforeTheCommandWord) {
  agents_[0]->SetCommunity("Before42x");
  Write(Target(0) + "\n");
  for (const std::vector<std::string>& before :
       {std::vector<std::string>{"-c", "Before42x"}, {"-cBefore42x", "-f", file_},
        {"--community=Before42x", "--file", file_, "-q"}}) {
    SCOPED_TRACE(before[0]);
    std::vector<std::string> args = {VSNMP_PROGRAM};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), {"poll", "sysName.0", "--tries", "1", "--retries", "0"});
    if (before.size() == 2) args.insert(args.end(), {"-f", file_});
    agents_[0]->ClearReceived();
    const auto r = testkit::RunProgram(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"value\":\"node0\""), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("Before42x"), std::string::npos);
  }
  // Bad usage before the word is poll's, with poll's status.
  const auto r = testkit::RunProgram({VSNMP_PROGRAM, "--pollers", "0", "poll", "sysName.0"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("Try \"vsnmp poll --help\"."), std::string::npos) << r.err;

  // The process list loses the community typed before the word too.
  agents_[0]->faults().silent = true;
  agents_[0]->ClearReceived();
  Background run({VSNMP_PROGRAM, "-c", "TopSecret42x", "poll", "-f", file_, "sysName.0",
                  "--short-wait", "5000", "--tries", "1", "--retries", "0"},
                 file_);
  ASSERT_GT(run.pid(), 0);
  for (int i = 0; i < 5000 && agents_[0]->ReceivedCount() == 0; ++i) usleep(1000);
  ASSERT_EQ(1u, agents_[0]->ReceivedCount());
  const std::string cmdline = ReadAll("/proc/" + std::to_string(run.pid()) + "/cmdline");
  EXPECT_NE(std::string::npos, cmdline.find("sysName.0")) << cmdline;
  EXPECT_EQ(std::string::npos, cmdline.find("TopSecret")) << cmdline;
  agents_[0]->faults().silent = false;
}

// Fewer pollers than asked when the totals cannot give each one at least
// 1, and the first line on standard error says so.
TEST_F(PollCommand, PollersNoMoreThanTheTotalsAllow) {
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--rate", "2", "--pollers", "8"}, "poll: 2 pollers, not 8"},
      {{"--in-flight", "1", "--pollers", "3"}, "poll: 1 pollers, not 3"},
      {{"--pollers", "8"}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("sysName.0");
    const auto r = Poll(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testkit::Lines(r.out).size(), 3u) << r.out;
    if (c.said != nullptr) {
      EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err.find("pollers, not"), std::string::npos) << r.err;
    }
  }
}

// A poller without a socket: its targets still get their lines, in words,
// and the exit status says not all answered. The program runs with one
// descriptor beyond its standard three, which the loader uses and the
// first poller then takes: the other two pollers get none. The answers
// come late, so that the first poller keeps its socket until the others
// have tried for theirs.
TEST_F(PollCommand, PollersWithoutASocket) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || VSNMP_TEST_CLANG_SANITIZER
  GTEST_SKIP() << "a sanitizer's runtime opens files of its own at the start";
#endif
  for (auto& a : agents_) a->faults().delayMs = 500;
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  const std::string out = file_ + ".out";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(file_.c_str(), O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || to < 0 || err < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    for (int fd = 3; fd < 65536; ++fd) close(fd);
    const rlimit four{4, 4};
    if (setrlimit(RLIMIT_NOFILE, &four) != 0) _exit(126);
    execl(VSNMP_PROGRAM, VSNMP_PROGRAM, "poll", "-f", "-", "--pollers", "3", "--short-wait",
          "2000", "sysName.0", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string text = ReadAll(out);
  std::remove(out.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_EQ(testkit::Lines(text).size(), 3u) << text;
  EXPECT_EQ(Count(text, "\"status\":\"the poller's socket could not be opened or used\""), 2u)
      << text;
}

// --text prints a walk's bindings as the answers come, before its status
// line; Ctrl-C then cancels what runs, and every target still gets its
// line: the walk's after the bindings it had, the silent agent's too.
TEST_F(PollCommand, TextStreamsAndCtrlCCancels) {
  agents_[0]->faults().delayMs = 300;
  agents_[1]->faults().silent = true;
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  auto run = Start({"--walk", "--text", "system", "--short-wait", "60000", "--tries", "1",
                    "--retries", "0", "--pollers", "2", "-q"});
  ASSERT_GT(run->pid(), 0);
  ASSERT_TRUE(run->AwaitOut(Target(0) + " .1.3.6.1.2.1.1.1.0 = ")) << run->Out();
  ASSERT_TRUE(run->AwaitOut(Target(2) + ": ok")) << run->Out();
  EXPECT_EQ(run->Out().find(Target(0) + ": "), std::string::npos) << "the walk is not over";
  ASSERT_EQ(kill(run->pid(), SIGINT), 0);
  EXPECT_EQ(run->Wait(), 1) << run->Err();
  const std::string out = run->Out();
  EXPECT_NE(out.find(Target(0) + ": cancelled ("), std::string::npos) << out;
  EXPECT_NE(out.find(Target(1) + ": cancelled ("), std::string::npos) << out;
  EXPECT_NE(out.find(Target(2) + " .1.3.6.1.2.1.1.7.0 = INTEGER: 72"), std::string::npos) << out;
  EXPECT_EQ(Count(out, ": ok ("), 1u) << out;
  EXPECT_LT(out.find(Target(0) + " .1.3.6.1.2.1.1.1.0"), out.find(Target(0) + ": cancelled"));
  EXPECT_NE(run->Err().find("1 answered, 0 not answering, 2 errors (2 cancelled)"),
            std::string::npos)
      << run->Err();
}

// Ctrl-C in JSON: the lines written are whole, one per target.
TEST_F(PollCommand, CtrlCLeavesWholeJsonLines) {
  agents_[1]->faults().silent = true;
  agents_[2]->faults().silent = true;
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  auto run = Start({"sysName.0", "--short-wait", "60000", "-q"});
  ASSERT_TRUE(run->AwaitOut("\"status\":\"ok\"")) << run->Out();
  ASSERT_EQ(kill(run->pid(), SIGINT), 0);
  EXPECT_EQ(run->Wait(), 1) << run->Err();
  const auto lines = testkit::Lines(run->Out());
  ASSERT_EQ(lines.size(), 3u) << run->Out();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
  EXPECT_EQ(Count(run->Out(), "\"status\":\"cancelled\",\"code\":8454"), 2u) << run->Out();
}

// The exit status and the summary count an agent's error apart: 2 when
// every target answered but some with an error of the agent's, 1 when some
// did not answer, whatever the others did. An SNMPv2c exception value is
// an answer.
TEST_F(PollCommand, AgentErrorsInTheSummaryAndTheExitStatus) {
  const struct Case {
    const char* what;
    int silent;  // the agent that answers nothing, or -1
    int erring;  // the agent that answers every request with an error, or -1
    std::vector<std::string> args;
    int exitCode;
    const char* summary;
  } cases[] = {
      {"all answer", -1, -1, {"sysName.0"}, 0,
       "poll: 3 answered, 0 not answering, 0 errors, "},
      {"one silent", 2, -1, {"sysName.0"}, 1, "poll: 2 answered, 1 not answering, 0 errors, "},
      {"one agent error", -1, 1, {"sysName.0"}, 2,
       "poll: 2 answered, 0 not answering, 1 errors (1 from the agent), "},
      {"one silent, one agent error", 2, 1, {"sysName.0"}, 1,
       "poll: 1 answered, 1 not answering, 1 errors (1 from the agent), "},
      {"a walk ended by an agent error", -1, 0, {"--walk", "-v2c", "system"}, 2,
       "poll: 2 answered, 0 not answering, 1 errors (1 from the agent), "},
      {"SNMPv1 noSuchName for a name no agent has", -1, -1, {"1.3.6.1.4.1.9.9.9.0"}, 2,
       "poll: 0 answered, 0 not answering, 3 errors (3 from the agent), "},
      {"SNMPv2c noSuchObject for it is an answer", -1, -1, {"-v2c", "1.3.6.1.4.1.9.9.9.0"}, 0,
       "poll: 3 answered, 0 not answering, 0 errors, "},
  };
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  // The agents' threads write into them: they outlive the serving, which
  // ends before the test does.
  std::vector<std::unique_ptr<agent::HostileFaults>> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seed 4 draws genErr first: a walk takes noSuchName, which a
    // version-1 agent sends at the end of its view, as its end.
    kept.push_back(std::make_unique<agent::HostileFaults>(4));
    agent::HostileFaults& errors = *kept.back();
    for (size_t f = 0; f < agent::kFaultCount; ++f) {
      errors.SetWeight(static_cast<agent::Fault>(f), 0);
    }
    errors.SetWeight(agent::Fault::kAgentError, 1);
    if (c.silent >= 0) agents_[c.silent]->faults().silent = true;
    if (c.erring >= 0) agents_[c.erring]->faults().hostile = &errors;
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const auto r = Poll(args);
    for (auto& a : agents_) {
      a->faults().silent = false;
      a->faults().hostile = nullptr;
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
    EXPECT_EQ(testkit::Lines(r.out).size(), 3u) << r.out;
    EXPECT_EQ(r.err.rfind(c.summary, 0), 0u) << r.err;
  }
  for (auto& a : agents_) a->Stop();
}

// Walk limits end a walk with its own status, after the bindings it read.
TEST_F(PollCommand, WalkLimits) {
  Write(Target(0) + "\n");
  for (const std::vector<std::string>& limit :
       {std::vector<std::string>{"--max-bindings", "2"}, {"--max-requests", "2"}}) {
    SCOPED_TRACE(limit[0]);
    std::vector<std::string> args = {"--walk", "system"};
    args.insert(args.end(), limit.begin(), limit.end());
    const auto r = Poll(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("\"status\":\"walk limit reached\""), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "\"oid\":"), 2u) << r.out;
  }
  agents_[0]->faults().delayMs = 300;
  const auto r = Poll({"--walk", "--text", "system", "--walk-timeout", "0.5"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(Target(0) + ": walk limit reached"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vsnmp

namespace vsnmp {
namespace {

// The documents of a run, split after each one's last line: every
// document ends with the durations of all its targets.
std::vector<std::string> Documents(const std::string& out, size_t targets) {
  std::vector<std::string> documents(1);
  size_t durations = 0;
  for (const std::string& line : testkit::Lines(out)) {
    documents.back() += line + "\n";
    if (line.rfind("vsnmp_poll_duration_seconds{", 0) == 0 && ++durations == targets) {
      documents.emplace_back();
      durations = 0;
    }
  }
  documents.pop_back();
  return documents;
}

class PollPrometheus : public PollCommand {
 protected:
  void SetUp() override {
    PollCommand::SetUp();
    for (int i = 0; i < 2; ++i) agents_[i]->SetTable(agent::MibTable::Interfaces());
    agents_[2]->faults().silent = true;
    Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  }
  // What every document of this fixture holds.
  void ExpectDocument(const std::string& document) {
    for (int i = 0; i < 2; ++i) {
      const std::string target = "{target=\"" + Target(i) + "\"";
      EXPECT_NE(document.find("if_hc_in_octets_total" + target + ",if_index=\"2\"} 5000002000\n"),
                std::string::npos)
          << document;
      EXPECT_NE(document.find("if_descr_info" + target + ",if_index=\"1\",if_descr=\"eth0\"} 1\n"),
                std::string::npos)
          << document;
      EXPECT_NE(document.find("vsnmp_up" + target + "} 1\n"), std::string::npos) << document;
    }
    EXPECT_NE(document.find("# TYPE if_hc_in_octets_total counter\n"), std::string::npos);
    EXPECT_NE(document.find("# TYPE if_oper_status gauge\n"), std::string::npos);
    EXPECT_NE(document.find("vsnmp_up{target=\"" + Target(2) + "\"} 0\n"), std::string::npos);
    if (!testkit::PromtoolFound()) return;
    const auto check = testkit::PromtoolCheck(document);
    EXPECT_EQ(check.exitCode, 0) << check.out << document;
  }
};

TEST_F(PollPrometheus, ADocumentPerCycleOnStandardOutput) {
  const auto r = Poll({"--walk", "-v2c", "ifTable", "ifXTable", "--format", "prometheus",
                       "--interval", "0.05", "--count", "2", "--tries", "1", "--retries", "0",
                       "-q"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const auto documents = Documents(r.out, 3);
  ASSERT_EQ(documents.size(), 2u) << r.out;
  for (const std::string& document : documents) ExpectDocument(document);
  if (!testkit::PromtoolFound()) GTEST_SKIP() << "promtool not found (Debian's prometheus)";
}

TEST_F(PollPrometheus, OutputFileReplacedWhole) {
  const std::string output = file_ + ".prom";
  const auto r = Poll({"--walk", "-v2c", "ifTable", "ifXTable", "--format", "prometheus",
                       "--output", output, "--interval", "0.05", "--count", "2", "--tries", "1",
                       "--retries", "0", "-q"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string document = ReadAll(output);
  EXPECT_EQ(Documents(document, 3).size(), 1u) << document;
  ExpectDocument(document);
  EXPECT_FALSE(std::ifstream(output + ".tmp").good()) << "the temporary is renamed";
  std::remove(output.c_str());
  const auto bad = Poll({"sysName.0", "--format", "prometheus", "-q", "--output",
                         ::testing::TempDir() + "no/such/folder/metrics.prom"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("cannot write"), std::string::npos) << bad.err;
  if (!testkit::PromtoolFound()) GTEST_SKIP() << "promtool not found (Debian's prometheus)";
}

// Every cycle gives every target its line, marked with the cycle and its
// start; a cycle longer than the interval is said, and the next follows.
TEST_F(PollCommand, CyclesMarkedAndOverrunsReported) {
  agents_[2]->faults().silent = true;
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  const auto r = Poll({"sysName.0", "--interval", "0.1", "--count", "3", "--tries", "1",
                       "--retries", "0", "-q"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const auto lines = testkit::Lines(r.out);
  ASSERT_EQ(lines.size(), 9u) << r.out;
  const std::regex mark("^\\{\"target\":\"[^\"]+\",\"cycle\":([0-9]+),\"time\":([0-9]+\\.[0-9]{3}),");
  std::vector<std::string> times(4);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[i], m, mark)) << lines[i];
    const int cycle = std::stoi(m[1]);
    EXPECT_EQ(static_cast<size_t>(cycle), i / 3 + 1) << r.out;
    if (times[cycle].empty()) times[cycle] = m[2];
    EXPECT_EQ(times[cycle], m[2]) << "one time for the cycle";
  }
  EXPECT_LT(std::stod(times[1]), std::stod(times[2]));
  EXPECT_LT(std::stod(times[2]), std::stod(times[3]));
  // The silent agent holds each cycle 200 ms, over its interval of 100.
  EXPECT_NE(r.err.find("poll: cycle 1 took 0."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("more than its interval of 0.100 s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("6 answered, 3 not answering"), std::string::npos) << r.err;

  const auto text = Poll({"sysName.0", "--text", "--interval", "0.01", "--count", "2", "-q",
                          "--tries", "1", "--retries", "0"});
  EXPECT_EQ(Count(text.out, Target(0) + ": ok ("), 2u) << text.out;
  EXPECT_NE(text.out.find("1 binding), cycle 2\n"), std::string::npos) << text.out;
}

// Ctrl-C in an endless run: the cycle it cuts still gives every target its
// whole line.
TEST_F(PollCommand, CtrlCEndsCyclesWithEveryLine) {
  Write(Target(0) + "\n" + Target(1) + "\n" + Target(2) + "\n");
  auto run = Start({"sysName.0", "--interval", "0.01", "-q"});
  ASSERT_TRUE(run->AwaitOut("\"cycle\":5,")) << run->Out();
  ASSERT_EQ(kill(run->pid(), SIGINT), 0);
  const int status = run->Wait();
  EXPECT_TRUE(status == 0 || status == 1) << status;
  const auto lines = testkit::Lines(run->Out());
  ASSERT_EQ(lines.size() % 3, 0u) << run->Out();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
  const std::string last = "\"cycle\":" + std::to_string(lines.size() / 3) + ",";
  EXPECT_EQ(Count(run->Out(), last), 3u) << run->Out();
}

}  // namespace
}  // namespace vsnmp
