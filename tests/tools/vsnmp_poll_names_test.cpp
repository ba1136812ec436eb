// vsnmp poll with host names in its targets, resolved through a name
// server of the test's own: a loopback UDP responder answering A and AAAA
// questions from a table, NXDOMAIN for any other name, or nothing at all.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/promtool.h"
#include "tests/common/run_program.h"
#include "tools/agent/agent.h"

#ifndef VSNMP_PROGRAM
#error "VSNMP_PROGRAM must name the built vsnmp"
#endif

namespace vsnmp {
namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;

// The fixture's name server. Owns its socket and its thread.
class DnsResponder {
 public:
  struct Record {
    std::string a;     // dotted IPv4, or empty
    std::string aaaa;  // IPv6 text, or empty
    uint32_t ttl = 300;
    std::string later;  // the A answer after the first, when not empty
  };

  DnsResponder(std::map<std::string, Record> table, bool silent)
      : table_(std::move(table)), silent_(silent) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DnsResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  uint16_t Port() const { return port_; }
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Questions asked for name of type, answered or not.
  int Asked(const std::string& name, uint16_t type) {
    std::lock_guard<std::mutex> hold(lock_);
    return asked_[name + "/" + std::to_string(type)];
  }

 private:
  void Serve() {
    uint8_t q[512];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t got =
          recvfrom(fd_, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 12) continue;
      // The question: labels from byte 12, then its type and class.
      std::string name;
      size_t at = 12;
      while (at < static_cast<size_t>(got) && q[at] != 0) {
        const size_t length = q[at];
        if (at + 1 + length > static_cast<size_t>(got)) break;
        if (!name.empty()) name += '.';
        for (size_t i = 0; i < length; ++i) {
          name += static_cast<char>(std::tolower(q[at + 1 + i]));
        }
        at += 1 + length;
      }
      if (at + 5 > static_cast<size_t>(got)) continue;
      const uint16_t type = static_cast<uint16_t>(q[at + 1] << 8 | q[at + 2]);
      const size_t questionEnd = at + 5;
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++asked_[name + "/" + std::to_string(type)];
      }
      if (silent_) continue;
      std::vector<uint8_t> r(q, q + questionEnd);
      r[2] = 0x81;  // an answer, recursion desired
      r[3] = 0x80;  // recursion available, no error
      r[6] = r[7] = r[8] = r[9] = r[10] = r[11] = 0;
      const auto it = table_.find(name);
      if (it == table_.end()) {
        r[3] |= 3;  // NXDOMAIN
      } else {
        uint8_t bytes[16];
        size_t length = 0;
        int askedA = 0;
        {
          std::lock_guard<std::mutex> hold(lock_);
          askedA = asked_[name + "/" + std::to_string(kTypeA)];
        }
        const std::string& a =
            askedA > 1 && !it->second.later.empty() ? it->second.later : it->second.a;
        if (type == kTypeA && !a.empty() && inet_pton(AF_INET, a.c_str(), bytes) == 1) {
          length = 4;
        } else if (type == kTypeAaaa && !it->second.aaaa.empty() &&
                   inet_pton(AF_INET6, it->second.aaaa.c_str(), bytes) == 1) {
          length = 16;
        }
        if (length != 0) {
          r[7] = 1;
          // The question's name by pointer, the type, class IN, the TTL.
          const uint32_t ttl = it->second.ttl;
          const uint8_t head[] = {0xC0,
                                  0x0C,
                                  0,
                                  static_cast<uint8_t>(type),
                                  0,
                                  1,
                                  static_cast<uint8_t>(ttl >> 24),
                                  static_cast<uint8_t>(ttl >> 16),
                                  static_cast<uint8_t>(ttl >> 8),
                                  static_cast<uint8_t>(ttl),
                                  0,
                                  static_cast<uint8_t>(length)};
          r.insert(r.end(), head, head + sizeof head);
          r.insert(r.end(), bytes, bytes + length);
        }
      }
      sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
  }

  std::map<std::string, Record> table_;
  bool silent_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::map<std::string, int> asked_;
  std::thread thread_;
};

class PollNames : public ::testing::Test {
 protected:
  void SetUp() override {
    agent::Variable v;
    agent::ParseDottedOid("1.3.6.1.2.1.1.5.0", &v.name);
    v.type = SNMP_TYPE_OCTETSTRING;
    v.bytes = "named";
    agent_.Put(v);
    ASSERT_TRUE(agent_.Start(0));
    file_ = ::testing::TempDir() + "vsnmp_poll_names_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override { std::remove(file_.c_str()); }

  std::string Port() const { return std::to_string(agent_.Port()); }
  testkit::ProgramResult Poll(const std::string& targets, const DnsResponder& dns,
                              std::vector<std::string> more = {}) {
    std::ofstream(file_) << targets;
    std::vector<std::string> args = {VSNMP_PROGRAM, "poll", "-f", file_, "-q", "--short-wait",
                                     "200", "--long-wait", "200"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("sysName.0");
    return testkit::RunProgram(args, {{"VSNMP_DNS_SERVER", dns.Server()}});
  }
  // The output line of a target, or empty.
  static std::string LineOf(const std::string& out, const std::string& target) {
    for (const std::string& line : testkit::Lines(out)) {
      if (line.find("\"target\":\"" + target + "\"") != std::string::npos) return line;
    }
    return "";
  }
  static bool WithoutResolver(const testkit::ProgramResult& r) {
    return r.out.find("built without a name resolver") != std::string::npos;
  }

  agent::Agent agent_;
  std::string file_;
};

// Names and addresses side by side: each name is asked once however many
// lines give it, a name not found gets its own line, and the rest are
// polled.
TEST_F(PollNames, NamesResolvedOnceAndMissingOnesReported) {
  DnsResponder dns({{"agent-a.test", {"127.0.0.1", "", 300, ""}},
                    {"both.test", {"127.0.0.1", "::1", 300, ""}}},
                   false);
  ASSERT_NE(dns.Port(), 0);
  const std::string a = "agent-a.test:" + Port();
  const std::string upper = "Agent-A.test:" + Port();
  const std::string both = "both.test:" + Port();
  const std::string numeric = "127.0.0.1:" + Port();
  const std::string missing = "no-such-agent.test:" + Port();
  const auto r = Poll(a + "\n" + upper + " public v1\n" + both + "\n" + numeric + "\n" +
                          missing + " s3cretWord\n",
                      dns);
  if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(testkit::Lines(r.out).size(), 5u) << r.out;
  struct Case {
    std::string target;
    const char* status;
  } const cases[] = {
      {a, "\"status\":\"ok\""},
      {upper, "\"status\":\"ok\""},
      // IPv4 preferred: the agent listens on 127.0.0.1 alone.
      {both, "\"status\":\"ok\""},
      {numeric, "\"status\":\"ok\""},
      {missing, "\"status\":\"name not resolved\",\"reason\":\"Domain name not found\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string line = LineOf(r.out, c.target);
    EXPECT_NE(line.find(c.status), std::string::npos) << r.out;
  }
  EXPECT_EQ(dns.Asked("agent-a.test", kTypeA), 1);
  EXPECT_EQ((r.out + r.err).find("s3cretWord"), std::string::npos);
  EXPECT_NE(r.err.find("4 answered, 0 not answering, 1 errors (1 names not resolved)"),
            std::string::npos)
      << r.err;
}

// A name with only an IPv6 address is polled over IPv6: the datagram
// reaches a socket on ::1.
TEST_F(PollNames, OnlyIpv6PolledOverIpv6) {
  const int six = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 at{};
  at.sin6_family = AF_INET6;
  at.sin6_addr = in6addr_loopback;
  socklen_t size = sizeof at;
  if (six < 0 || bind(six, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
      getsockname(six, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    if (six >= 0) close(six);
    GTEST_SKIP() << "no ::1 on this machine";
  }
  DnsResponder dns({{"six.test", {"", "::1", 300, ""}}}, false);
  const std::string target = "six.test:" + std::to_string(ntohs(at.sin6_port));
  const auto r = Poll(target + "\n", dns);
  uint8_t datagram[1500];
  const ssize_t got = recv(six, datagram, sizeof datagram, MSG_DONTWAIT);
  close(six);
  if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
  EXPECT_GT(got, 0) << r.out << r.err;
  // Nothing answers there: the target was polled, and not answered.
  EXPECT_NE(LineOf(r.out, target).find("\"status\":\"no response\""), std::string::npos)
      << r.out;
  EXPECT_EQ(r.exitCode, 1);
}

// A server that never answers costs the resolver's bounded wait, and the
// name gets its line; the numeric target is polled all the same.
TEST_F(PollNames, SilentServerEndsTheName) {
  DnsResponder dns({}, true);
  const std::string named = "agent-a.test:" + Port();
  const std::string numeric = "127.0.0.1:" + Port();
  const auto r = Poll(named + "\n" + numeric + "\n", dns);
  if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(LineOf(r.out, named).find("\"status\":\"name not resolved\""), std::string::npos)
      << r.out;
  EXPECT_NE(LineOf(r.out, numeric).find("\"status\":\"ok\""), std::string::npos) << r.out;
  EXPECT_GE(dns.Asked("agent-a.test", kTypeA), 1);
}

// Across cycles a name is asked again when its time to live ends before
// the next cycle, and its target follows the new address; a name whose
// answer lasts is asked once. The moved name's new address has no agent.
TEST_F(PollNames, NamesFollowTheirTimeToLiveAcrossCycles) {
  DnsResponder dns({{"moving.test", {"127.0.0.1", "", 1, "127.0.0.3"}},
                    {"steady.test", {"127.0.0.1", "", 300, ""}}},
                   false);
  const std::string moving = "moving.test:" + Port();
  const std::string steady = "steady.test:" + Port();
  const auto r = Poll(moving + "\n" + steady + "\n", dns, {"--interval", "1", "--count", "3"});
  if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::map<std::string, std::string> status;  // "target cycle" to the line
  for (const std::string& line : testkit::Lines(r.out)) {
    for (const std::string& t : {moving, steady}) {
      if (line.find("\"target\":\"" + t + "\"") == std::string::npos) continue;
      const size_t at = line.find("\"cycle\":");
      ASSERT_NE(at, std::string::npos) << line;
      status[t + " " + line.substr(at + 8, 1)] = line;
    }
  }
  ASSERT_EQ(status.size(), 6u) << r.out;
  for (const char* cycle : {"1", "2", "3"}) {
    SCOPED_TRACE(cycle);
    EXPECT_NE(status[steady + " " + cycle].find("\"status\":\"ok\""), std::string::npos);
    const bool first = std::string(cycle) == "1";
    EXPECT_EQ(status[moving + " " + cycle].find("\"status\":\"ok\"") != std::string::npos,
              first)
        << status[moving + " " + cycle];
  }
  EXPECT_EQ(dns.Asked("steady.test", kTypeA), 1);
  EXPECT_GE(dns.Asked("moving.test", kTypeA), 2);
}

// A Prometheus document each cycle over names and addresses, one name
// not found: every document has every target, the missing one down, and
// passes promtool.
TEST_F(PollNames, PrometheusEachCycleWithANameNotFound) {
  DnsResponder dns({{"agent-a.test", {"127.0.0.1", "", 300, ""}}}, false);
  const std::string named = "agent-a.test:" + Port();
  const std::string numeric = "127.0.0.1:" + Port();
  const std::string missing = "no-such-agent.test:" + Port();
  const auto r = Poll(named + "\n" + numeric + "\n" + missing + "\n", dns,
                      {"--format", "prometheus", "--interval", "0.2", "--count", "5"});
  if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // A document ends with the last target's duration.
  std::vector<std::string> documents(1);
  int durations = 0;
  for (const std::string& line : testkit::Lines(r.out)) {
    documents.back() += line + "\n";
    if (line.rfind("vsnmp_poll_duration_seconds{", 0) == 0 && ++durations % 3 == 0) {
      documents.emplace_back();
    }
  }
  documents.pop_back();
  ASSERT_EQ(documents.size(), 5u) << r.out;
  for (const std::string& document : documents) {
    EXPECT_NE(document.find("vsnmp_up{target=\"" + named + "\"} 1\n"), std::string::npos)
        << document;
    EXPECT_NE(document.find("vsnmp_up{target=\"" + numeric + "\"} 1\n"), std::string::npos);
    EXPECT_NE(document.find("vsnmp_up{target=\"" + missing + "\"} 0\n"), std::string::npos);
    EXPECT_NE(document.find("sys_name_info{target=\"" + named + "\",sys_name=\"named\"} 1\n"),
              std::string::npos)
        << document;
    if (!testkit::PromtoolFound()) continue;
    const auto check = testkit::PromtoolCheck(document);
    EXPECT_EQ(check.exitCode, 0) << check.out << document;
  }
}

// What a targets line takes as a name, and what stays a bad line.
TEST_F(PollNames, NameSpelling) {
  DnsResponder dns({}, false);
  const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'c') + "." + std::string(61, 'd');
  struct Case {
    std::string host;
    int exitCode;  // 1: taken, not found; 3: a bad line
  } const cases[] = {
      {"router-7", 1},
      {"router-7:161", 1},
      {"_snmp.core.test.", 1},
      {longest, 1},
      {longest + "d", 3},
      {std::string(64, 'a') + ".test", 3},
      {"a..test", 3},
      {".test", 3},
      {"router-7:0", 3},
      {"router-7:65536", 3},
      {"router-7:", 3},
      {"10.0.0.256", 3},
      {"router!7", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto r = Poll(c.host + "\n", dns);
    if (WithoutResolver(r)) GTEST_SKIP() << "vsnmp built without c-ares";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  }
}

}  // namespace
}  // namespace vsnmp
