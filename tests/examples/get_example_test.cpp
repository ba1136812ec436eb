// The example C program, run as a user runs it, against the test agent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/common/loopback_peer.h"
#include "tools/agent/agent.h"

namespace {

using vsnmp::agent::Agent;
using vsnmp::agent::Variable;
using vsnmp::testkit::Oid;

// Runs the example program as a child process and checks its exit code and what it wrote to stdout
// and stderr. The fixture starts an agent inside the test process, Put loads values into it, and
// Get builds a command line that RunExample executes. The last test swaps the agent for a scripted
// peer that replies with BER bytes assembled by Tlv and Join. An exitCode of -1 means that a pipe
// or the fork failed or the child did not exit normally, so it cannot be mistaken for a code the
// tests expect.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the example with args and collects what it writes to each stream.
Outcome RunExample(const std::vector<std::string>& args) {
  int outPipe[2], errPipe[2];
  Outcome result;
  if (pipe(outPipe) != 0) return result;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VANTSNMP_GET_EXAMPLE));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTSNMP_GET_EXAMPLE, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, and no test expects 127.
    _exit(127);
  }
  // The parent must drop its own write ends, or read would not report end of file once the child
  // is gone. After a failed fork this also ends both streams at once.
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together, because a child blocked on a full stderr pipe would never
  // finish the stdout that the parent was waiting for. The ten seconds apply to each wait, not to
  // the whole run.
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      // Events other than POLLIN go on to the read too: a closed pipe may show POLLHUP alone, and
      // the read returning 0 is what retires the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll passes over a negative descriptor, so the other stream keeps its slot and its
        // matching sink.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  // A child killed by a signal fails WIFEXITED and leaves -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

class GetExample : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.SetCommunity("public");
    ASSERT_TRUE(agent_.Start());
    port_ = std::to_string(agent_.Port());
  }
  // An empty oid is left off the command line, which selects the example's own default name. An
  // empty community is still passed, since it holds the third position.
  Outcome Get(const std::string& oid, const std::string& community = "public") {
    std::vector<std::string> args = {"127.0.0.1", port_, community};
    if (!oid.empty()) args.push_back(oid);
    return RunExample(args);
  }
  void Put(const char* dotted, uint8_t type, uint32_t number, std::string bytes = {}) {
    Variable v;
    v.name = Oid(dotted);
    v.type = type;
    v.intValue = number;
    v.bytes = std::move(bytes);
    if (type == SNMP_TYPE_IPADDRESS) {
      const uint8_t ip[4] = {10, 0, 0, 1};
      std::copy(ip, ip + 4, v.ip);
    }
    agent_.Put(v);
  }
  Agent agent_;
  std::string port_;
};

TEST_F(GetExample, PrintsEachValueTypeOnOneLine) {
  Put("1.3.6.1.4.1.99.1.0", SNMP_TYPE_INTEGER, static_cast<uint32_t>(-5));
  Put("1.3.6.1.4.1.99.2.0", SNMP_TYPE_COUNTER, 4000000000u);
  Put("1.3.6.1.4.1.99.3.0", SNMP_TYPE_GAUGE, 7);
  Put("1.3.6.1.4.1.99.4.0", SNMP_TYPE_IPADDRESS, 0);
  // Timeticks count hundredths of a second: 9006101 is 90061.01 s, which is 86400 + 3600 + 60 +
  // 1.01, one of each unit.
  Put("1.3.6.1.4.1.99.5.0", SNMP_TYPE_TIMETICKS, 9006101);
  // The length is explicit because the literal starts with a zero byte and would otherwise make an
  // empty string.
  Put("1.3.6.1.4.1.99.6.0", SNMP_TYPE_OCTETSTRING, 0, std::string("\x00\x1a\x2b", 3));
  Put("1.3.6.1.4.1.99.7.0", SNMP_TYPE_OCTETSTRING, 0, "");
  const struct {
    const char* oid;
    const char* line;
  } cases[] = {
      // No identifier: sysDescr.0.
      {"", ".1.3.6.1.2.1.1.1.0 = STRING: \"vsnmp-agent SNMPv1 test agent\"\n"},
      // The leading dot is optional; the first two arcs come back apart.
      {".1.3.6.1.2.1.1.2.0", ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.32473.1\n"},
      {"1.3.6.1.2.1.1.7.0", ".1.3.6.1.2.1.1.7.0 = INTEGER: 72\n"},
      {"1.3.6.1.4.1.99.1.0", ".1.3.6.1.4.1.99.1.0 = INTEGER: -5\n"},
      {"1.3.6.1.4.1.99.2.0", ".1.3.6.1.4.1.99.2.0 = Counter32: 4000000000\n"},
      {"1.3.6.1.4.1.99.3.0", ".1.3.6.1.4.1.99.3.0 = Gauge32: 7\n"},
      {"1.3.6.1.4.1.99.4.0", ".1.3.6.1.4.1.99.4.0 = IpAddress: 10.0.0.1\n"},
      {"1.3.6.1.4.1.99.5.0",
       ".1.3.6.1.4.1.99.5.0 = Timeticks: (9006101) 1 day, 1 hour, 1 minute, 1.01 seconds\n"},
      // A zero byte makes a string binary.
      {"1.3.6.1.4.1.99.6.0", ".1.3.6.1.4.1.99.6.0 = Hex-STRING: 00 1A 2B\n"},
      {"1.3.6.1.4.1.99.7.0", ".1.3.6.1.4.1.99.7.0 = STRING: \"\"\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = Get(c.oid);
    EXPECT_EQ(r.exitCode, 0) << c.oid << ": " << r.err;
    EXPECT_EQ(r.out, c.line) << c.oid;
    EXPECT_EQ(r.err, "") << c.oid;
  }
}

// Exit 1 stands for a refusal by the agent, apart from 2 for no usable answer and 3 for arguments
// that were turned down.
TEST_F(GetExample, AgentErrorInWordsAndExitOne) {
  const Outcome r = Get("1.3.6.1.2.1.1.99.0");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("noSuchName"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0x1002"), std::string::npos) << r.err;
}

// The library's completion would cut the last digit of "ops2024" for an
// agent of instance 0; the example must send the community as typed.
TEST_F(GetExample, CommunityEndingInDigitGoesOutAsTyped) {
  for (const char* community : {"ops2024", "*star", "a9"}) {
    agent_.SetCommunity(community);
    // Emptied each round, or the count of one below would fail from the second community on.
    agent_.ClearReceived();
    const Outcome r = Get("1.3.6.1.2.1.1.7.0", community);
    EXPECT_EQ(r.exitCode, 0) << community << ": " << r.err;
    EXPECT_EQ(r.out, ".1.3.6.1.2.1.1.7.0 = INTEGER: 72\n") << community;
    const auto received = agent_.Received();
    ASSERT_EQ(received.size(), 1u) << community;
    EXPECT_EQ(received[0].community, community);
  }
}

// The agent was set to "public", which the default community does not match, so it stays silent
// but still counts the requests.
TEST_F(GetExample, EmptyCommunityUnansweredSaysTheDefaultWasSent) {
  const Outcome r = Get("", "");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no response"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("default community"), std::string::npos) << r.err;
  // Two sends with a new session's settings, none answered.
  EXPECT_EQ(agent_.ReceivedCount(), 2u);
}

TEST_F(GetExample, BadArgumentsRefusedBeforeAnythingIsSent) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"127.0.0.1", port_},
      {"127.0.0.1", port_, "public", "1.3.6.1", "extra"},
      {"127.0.0.1", "0", "public"},
      {"127.0.0.1", "65536", "public"},
      {"127.0.0.1", "16x", "public"},
      {"127.0.0.1", port_, "public", "1.3.6.1.2.1.1.256"},  // arc above a byte
      {"127.0.0.1", port_, "public", "1..3"},
      {"127.0.0.1", port_, "public", "1.3."},
      {"127.0.0.1", port_, "public", "sysDescr.0"},
      {"127.0.0.1", port_, "public", "1"},
      {"127.0.0.1", port_, std::string(28, 'c') + "9"},  // too long once marked
      {"no-such-host.invalid", port_, "public"},
  };
  for (const auto& args : cases) {
    const Outcome r = RunExample(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.exitCode, 3) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err, "") << shown;
  }
  // Checked once after the loop, so a packet sent by any of the cases shows up here.
  EXPECT_EQ(agent_.ReceivedCount(), 0u);
}

// BER element: tag, short or one-byte long length, contents.
std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& contents) {
  std::vector<uint8_t> out = {tag};
  // Sizes up to 127 are their own length byte; 0x81 announces one further length byte, which holds
  // at most 255. The whole answer built below is 49 bytes, well within the short form.
  if (contents.size() > 127) out.push_back(0x81);
  out.push_back(static_cast<uint8_t>(contents.size()));
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

// Sets finished elements end to end without a header, ready for Tlv to wrap as the contents of an
// outer element.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An agent's answer whose OBJECT IDENTIFIER value ends in the arc 70000,
// which a 16-bit sub-identifier cannot hold: kept to its low 16 bits it
// would print as .1.3.6.1.4.1.4464, another enterprise.
TEST(GetExampleWideArcs, IdentifierValueTooWideIsReportedNotPrinted) {
  vsnmp::testkit::ScriptedAgent peer(
      [](vsnmp::testkit::ScriptedAgent& self, const vsnmp::testkit::Datagram& in,
         const SnmpPdu& request, int) {
        // The reply must carry the request's own id, high byte first, to be matched with it.
        const uint16_t id = request.requestId;
        // From the outside in: version 0 and community, then the response with id, error-status 0
        // and error-index 0, then a list of one binding. The last arc is base 128 with the top bit
        // marking continuation: 0x84 0xA2 0x70 is 4 * 16384 + 34 * 128 + 112 = 70000.
        const auto answer = Tlv(0x30, Join({
            Tlv(0x02, {0x00}), Tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}),
            Tlv(0xA2, Join({
                Tlv(0x02, {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}),
                Tlv(0x02, {0x00}), Tlv(0x02, {0x00}),
                Tlv(0x30, Tlv(0x30, Join({
                    Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 2, 0}),
                    Tlv(0x06, {0x2B, 6, 1, 4, 1, 0x84, 0xA2, 0x70}),
                }))),
            })),
        }));
        self.Reply(in, answer);
      });
  const Outcome r = RunExample(
      {"127.0.0.1", std::to_string(peer.port()), "public", "1.3.6.1.2.1.1.2.0"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("above 65535"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("4464"), std::string::npos) << r.err;
  // One request only: the unusable answer ends the Get, where silence would have brought a second
  // send.
  EXPECT_EQ(peer.Count(), 1);
}

}  // namespace
