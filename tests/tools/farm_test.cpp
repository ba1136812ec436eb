// The agent farm, driven by raw UDP and the library's codec.
#include "tools/agent/farm.h"
#include "tools/agent/ber_append.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vsnmp::agent::Farm;
using vsnmp::agent::FarmInShare;
using vsnmp::agent::FarmOptions;
using vsnmp::agent::MibTable;
using Clock = std::chrono::steady_clock;

const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";
// The farm gives each agent its own "address:port" as the value of this object, so tests read it
// to learn which agent answered.
const char* const kSysName = "1.3.6.1.2.1.1.5.0";

// Each test takes addresses of its own, so that farms of tests run side by
// side never meet.
std::string TestAddress(int block) { return "127.91." + std::to_string(block) + ".1"; }

// Takes exactly valueLen bytes, so the result does not depend on a closing zero in valueText.
std::string Text(const SnmpVarBind& vb) { return std::string(vb.valueText, vb.valueLen); }

// Builds "address:port", the same form the tests put together from farm.Address and farm.Port, so
// that a sender can be compared as a string.
std::string Name(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// One UDP socket that asks any agent of the farm and tells the answers
// apart by their sender.
class Client {
 public:
  // The port stays 0, so the kernel picks a free one and tests running at once do not compete for
  // it.
  Client() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Client() { close(fd_); }
  // The destructor closes fd_, so a copy would close the same descriptor a second time.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // A failed ASSERT in here ends only Send, not the test that called it; the test goes on and then
  // usually fails in Receive for want of an answer.
  void Send(const Farm& farm, int agent, uint32_t pduType,
            const std::vector<const char*>& names, uint16_t requestId,
            const char* community = "public") {
    auto pdu = std::make_unique<SnmpPdu>();
    pdu->pduType = pduType;
    pdu->requestId = requestId;
    std::snprintf(pdu->community, sizeof pdu->community, "%s", community);
    for (const char* name : names) {
      SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
      ASSERT_TRUE(vsnmp::agent::ParseDottedOid(name, &vb.name));
      // Every name carries the one-byte string "x", whatever the PDU type. Of the requests in
      // these tests only the SET is about a value.
      vb.valueType = SNMP_TYPE_OCTETSTRING;
      vb.valueLen = 1;
      vb.valueText[0] = 'x';
    }
    uint8_t buffer[SNMP_MAX_MESSAGE];
    uint8_t* start = nullptr;
    uint16_t length = 0;
    // The encoder hands back where the message begins and how long it is, so start must be sent
    // and not buffer.
    ASSERT_EQ(SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length), SNMP_OK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(farm.Port(agent));
    inet_pton(AF_INET, farm.Address(agent).c_str(), &to.sin_addr);
    ASSERT_EQ(sendto(fd_, start, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(length));
  }

  // The next answer within timeoutMs, decoded into *answer, with its
  // sender; false when none came.
  bool Receive(SnmpPdu* answer, std::string* sender, int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    // A timeout (0) and a failed poll (-1) both count as no answer.
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    uint8_t buffer[4096];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) return false;
    *sender = Name(from);
    // An error response counts as received even if SnmpDecode does not return SNMP_OK, so that
    // tests can look at its errorStatus. A datagram that fails to decode and leaves errorStatus at
    // 0 is reported like a timeout.
    return SnmpDecode(buffer, static_cast<uint16_t>(got), answer, 1, 0) == SNMP_OK ||
           answer->errorStatus != 0;
  }

 private:
  int fd_ = -1;
};

// Leaves the port at its default, so tests must ask farm.Port() for the one in use. Tests that
// depend on the number of threads set it again after this call.
FarmOptions Options(int agents, int block) {
  FarmOptions o;
  o.agents = agents;
  o.address = TestAddress(block);
  o.threads = 2;
  return o;
}

// Every agent answers from its own address and port, with a sysName.0 of
// its own and the shared table's other values, whether the agents sit on
// consecutive addresses or on consecutive ports of one.
TEST(Farm, AgentsAnswerFromTheirOwnAddressWithTheirOwnData) {
  struct Case {
    const char* label;
    bool consecutivePorts;
  } cases[] = {{"addresses", false}, {"ports", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Farm farm;
    FarmOptions o = Options(12, 1);
    o.consecutivePorts = c.consecutivePorts;
    // Twelve agents on three threads make at least one thread serve several agents, so an answer
    // sent through the wrong agent's socket would show up as a wrong sender.
    o.threads = 3;
    std::string error;
    ASSERT_TRUE(farm.Start(o, &error)) << error;
    ASSERT_EQ(farm.agents(), 12);
    for (int i = 1; i < farm.agents(); ++i) {
      if (c.consecutivePorts) {
        EXPECT_EQ(farm.Address(i), farm.Address(0));
      } else {
        EXPECT_EQ(farm.Address(i), "127.91.1." + std::to_string(1 + i));
      }
    }
    Client client;
    for (int i = 0; i < farm.agents(); ++i) {
      // The request id carries the agent's index, because answers may come back in any order: id
      // 107 belongs to agent 7.
      client.Send(farm, i, SNMP_PDU_GET, {kSysName, kSysDescr}, uint16_t(100 + i));
    }
    std::map<std::string, int> seen;
    auto answer = std::make_unique<SnmpPdu>();
    std::string sender;
    for (int n = 0; n < farm.agents(); ++n) {
      ASSERT_TRUE(client.Receive(answer.get(), &sender, 2000)) << n;
      const int i = answer->requestId - 100;
      ASSERT_GE(i, 0);
      ASSERT_LT(i, farm.agents());
      const std::string own = farm.Address(i) + ":" + std::to_string(farm.Port(i));
      EXPECT_EQ(sender, own);
      ASSERT_EQ(answer->varBindCount, 2);
      EXPECT_EQ(Text(answer->varBinds[0]), own);
      EXPECT_EQ(Text(answer->varBinds[1]), "vsnmp-agent SNMPv1 test agent");
      ++seen[own];
    }
    // Twelve answers under twelve different keys mean that each agent answered once, and none
    // twice in place of another.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(farm.ReceivedCount(), 12u);
    EXPECT_EQ(farm.AnsweredCount(), 12u);
  }
}

// GetNext walks the shared table through the agent's own sysName.0; Set
// is refused, since the agents share one table.
TEST(Farm, WalksTheMibFileAndRefusesSets) {
  const std::string path = testing::TempDir() + "farm_table.txt";
  {
    // The inner block ends the stream's life, which flushes and closes the file before LoadFile
    // reads it.
    std::ofstream out(path);
    // The value "shared" must never come back, since each agent puts its own name in that row. The
    // row of eth0 is marked rw, so the refusal of the SET below cannot stem from a read-only row.
    out << "1.3.6.1.2.1.1.5.0 string shared\n"
           "1.3.6.1.2.1.2.2.1.2.1 string eth0 rw\n"
           "1.3.6.1.2.1.2.2.1.2.2 string eth1\n";
  }
  MibTable table;
  ASSERT_TRUE(table.LoadFile(path));
  Farm farm(std::move(table));
  ASSERT_TRUE(farm.Start(Options(2, 2)));
  const std::string own = farm.Address(1) + ":" + std::to_string(farm.Port(1));
  Client client;
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  // The order of the steps matters to the reader only: each GETNEXT asks for the name that the one
  // before it should have reached, until the last row has no successor. The value is compared only
  // where errorStatus is 0.
  struct Step {
    uint32_t pduType;
    const char* asked;
    int32_t errorStatus;
    std::string value;
  } steps[] = {
      {SNMP_PDU_GETNEXT, "1.3.6.1.2.1.1", 0, own},
      {SNMP_PDU_GETNEXT, kSysName, 0, "eth0"},
      {SNMP_PDU_GETNEXT, "1.3.6.1.2.1.2.2.1.2.1", 0, "eth1"},
      {SNMP_PDU_GETNEXT, "1.3.6.1.2.1.2.2.1.2.2", 2, ""},  // noSuchName
      {SNMP_PDU_SET, "1.3.6.1.2.1.2.2.1.2.1", 4, ""},      // readOnly
  };
  uint16_t id = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.asked);
    client.Send(farm, 1, s.pduType, {s.asked}, id);
    ASSERT_TRUE(client.Receive(answer.get(), &sender, 2000));
    // Compares first and increments afterwards, so an answer left over from an earlier step would
    // fail here by its lower id.
    EXPECT_EQ(answer->requestId, id++);
    EXPECT_EQ(answer->errorStatus, s.errorStatus);
    if (s.errorStatus == 0) {
      EXPECT_EQ(Text(answer->varBinds[0]), s.value);
    }
  }
}

// One loop thread serves all four agents: the one with a long delay holds
// only its own answer, and the others answer at once.
TEST(Farm, ADelayedAgentDelaysNoOther) {
  Farm farm;
  FarmOptions o = Options(4, 3);
  // With more threads the delayed agent could have a thread without the others, and the test would
  // prove nothing.
  o.threads = 1;
  ASSERT_TRUE(farm.Start(o));
  farm.SetDelayMs(0, 600);
  EXPECT_EQ(farm.DelayMs(0), 600);
  Client client;
  const Clock::time_point start = Clock::now();
  // Agent 0 is asked first, so a loop that slept through its 600 ms would push the other three
  // answers past the limit of 0.3 s.
  for (int i = 0; i < 4; ++i) client.Send(farm, i, SNMP_PDU_GET, {kSysDescr}, uint16_t(i + 1));
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  std::vector<double> seconds(4, -1);
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(client.Receive(answer.get(), &sender, 3000));
    seconds[answer->requestId - 1] =
        std::chrono::duration<double>(Clock::now() - start).count();
  }
  // The clock starts before the requests are sent, so the measured time can only exceed the real
  // delay; the 10 ms below 0.6 s are slack for timer rounding.
  EXPECT_GE(seconds[0], 0.59);
  for (int i = 1; i < 4; ++i) EXPECT_LT(seconds[i], 0.3) << i;
}

// The shares pick their agents by index: silent ones receive and never
// answer, slow ones answer after their delay, and the rest at once.
TEST(Farm, SharesOfSilentAndSlowAgents) {
  Farm farm;
  FarmOptions o = Options(40, 4);
  // Of 40 agents, 0.25 gives 10 silent ones and 0.1 gives 4 slow ones. An agent chosen by both
  // shares must not report the slow delay, which is why the count of slow ones below has a lower
  // bound only.
  o.silentShare = 0.25;
  o.slowShare = 0.1;
  o.slowDelayMs = 400;
  ASSERT_TRUE(farm.Start(o));
  int silent = 0, slow = 0;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(farm.IsSilent(i), FarmInShare(i, 0.25, 0)) << i;
    silent += farm.IsSilent(i);
    slow += farm.DelayMs(i) == 400;
    EXPECT_FALSE(farm.IsSilent(i) && farm.DelayMs(i) == 400) << i;
  }
  EXPECT_EQ(silent, 10);
  EXPECT_GE(slow, 3);  // 4 chosen, less any that were silent too
  Client client;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 40; ++i) client.Send(farm, i, SNMP_PDU_GET, {kSysDescr}, uint16_t(i + 1));
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  std::vector<double> seconds(40, -1);
  // Ends after a full second without an answer. That wait has to stay longer than the 400 ms of
  // the slow agents, or their answers would be missed.
  while (client.Receive(answer.get(), &sender, 1000)) {
    seconds[answer->requestId - 1] =
        std::chrono::duration<double>(Clock::now() - start).count();
  }
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(farm.ReceivedCount(i), 1u);
    if (farm.IsSilent(i)) {
      // Still at its initial -1, so no answer came from this agent.
      EXPECT_LT(seconds[i], 0);
    } else if (farm.DelayMs(i) == 400) {
      EXPECT_GE(seconds[i], 0.39);
    } else {
      EXPECT_GE(seconds[i], 0);
      EXPECT_LT(seconds[i], 0.3);
    }
  }
  // 40 agents less the 10 silent ones; the slow ones count as answered.
  EXPECT_EQ(farm.AnsweredCount(), 30u);

  farm.SetSilent(0, false);
  farm.SetSilent(1, true);
  // Needs an agent that was silent from the start, and takes 7 should 3 not be one. Swapping roles
  // on the running farm must then let request 77 through and leave 78, sent to the newly silenced
  // agent 1, without an answer.
  const int wasSilent = farm.IsSilent(3) ? 3 : 7;
  farm.SetSilent(wasSilent, false);
  client.Send(farm, wasSilent, SNMP_PDU_GET, {kSysDescr}, 77);
  client.Send(farm, 1, SNMP_PDU_GET, {kSysDescr}, 78);
  ASSERT_TRUE(client.Receive(answer.get(), &sender, 1000));
  EXPECT_EQ(answer->requestId, 77);
  EXPECT_FALSE(client.Receive(answer.get(), &sender, 300));
}

// The number of members is agents times share, rounded down: 7 * 0.25 = 1.75 gives 1, and 999 *
// 0.001 = 0.999 gives 0.
TEST(Farm, ShareMembersAreSpreadEvenly) {
  struct Case {
    double share;
    double phase;
    int agents;
    int members;
  } cases[] = {
      {0.05, 0, 1000, 50}, {0.05, 0.5, 1000, 50}, {0, 0, 100, 0},
      {1, 0, 100, 100},    {0.25, 0, 7, 1},       {0.001, 0, 999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.share << " at " << c.phase);
    int members = 0, longestGap = 0, gap = 0;
    for (int i = 0; i < c.agents; ++i) {
      const bool in = FarmInShare(i, c.share, c.phase);
      members += in;
      // Counts the agents passed since the last member, including the run after the final one. For
      // a share of 0.05 the longest run may be 20; clustered members would leave a longer one.
      gap = in ? 0 : gap + 1;
      longestGap = std::max(longestGap, gap);
    }
    EXPECT_EQ(members, c.members);
    if (c.share > 0 && c.members > 1) {
      EXPECT_LE(longestGap, int(1 / c.share));
    }
  }
  EXPECT_TRUE(FarmInShare(3, 0.25, 0));
  EXPECT_FALSE(FarmInShare(0, 0.25, 0));
  // Different phases pick different agents.
  int both = 0;
  for (int i = 0; i < 1000; ++i) both += FarmInShare(i, 0.05, 0) && FarmInShare(i, 0.1, 0.5);
  EXPECT_EQ(both, 0);
}

// An idle farm sleeps: its threads use next to no processor time while no
// datagram comes, and none while answers are held back for a while.
TEST(Farm, IdleFarmSleeps) {
  Farm farm;
  FarmOptions o = Options(500, 5);
  o.threads = 4;
  ASSERT_TRUE(farm.Start(o));
  // The answer falls due after 400 ms, beyond the 300 ms being measured, so the threads are
  // watched while they hold an answer back. The last line of the test checks that it still
  // arrives.
  farm.SetDelayMs(0, 400);
  Client client;
  client.Send(farm, 0, SNMP_PDU_GET, {kSysDescr}, 1);
  // This clock adds up the processor time of all threads in the process, so it covers the farm's
  // loops, while time spent asleep does not count.
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  // Read only after Start, so that opening 500 sockets is not charged to the idle period.
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double used = cpuSeconds() - before;
  // A polling loop would burn some 1.2 s of processor time here.
  EXPECT_LT(used, 0.05);
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  EXPECT_TRUE(client.Receive(answer.get(), &sender, 1000));
}

// More agents than the limit of open files allows at first: the farm
// raises it.
TEST(Farm, RaisesTheLimitOfOpenFiles) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // A process without privileges can raise its soft limit only as far as the hard one. 3000 leaves
  // room for 2000 agent sockets and whatever else the process has open.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 3000) {
    GTEST_SKIP() << "the hard limit of open files is " << limit.rlim_max;
  }
  rlimit low = limit;
  // Fewer than the 2000 agents, so Start can succeed only by raising the limit itself.
  low.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  Farm farm;
  FarmOptions o = Options(2000, 6);
  std::string error;
  ASSERT_TRUE(farm.Start(o, &error)) << error;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_GE(low.rlim_cur, 2000u);
  Client client;
  client.Send(farm, 1999, SNMP_PDU_GET, {kSysName}, 9);
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  ASSERT_TRUE(client.Receive(answer.get(), &sender, 2000));
  EXPECT_EQ(Text(answer->varBinds[0]), sender);
  farm.Stop();
  // The limit belongs to the whole process, so it is put back for the tests that run after this
  // one.
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(Farm, StartRefusesWhatItCannotServe) {
  struct Case {
    const char* label;
    FarmOptions options;
  } cases[] = {
      {"no agents", [] { FarmOptions o; o.agents = 0; return o; }()},
      {"no threads", [] { FarmOptions o; o.threads = 0; return o; }()},
      {"not loopback", [] { FarmOptions o; o.address = "192.0.2.1"; return o; }()},
      {"not an address", [] { FarmOptions o; o.address = "localhost"; return o; }()},
      {"past 127/8", [] { FarmOptions o; o.address = "127.255.255.250"; o.agents = 10; return o; }()},
      {"past port 65535", [] { FarmOptions o; o.consecutivePorts = true; o.port = 65530; o.agents = 10; return o; }()},
      {"share above 1", [] { FarmOptions o; o.silentShare = 1.5; return o; }()},
      {"negative delay", [] { FarmOptions o; o.delayMs = -1; return o; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Farm farm;
    std::string error;
    EXPECT_FALSE(farm.Start(c.options, &error));
    EXPECT_FALSE(error.empty());
  }
  // A port already taken fails the start and frees every socket bound so far.
  Farm first;
  FarmOptions o = Options(1, 7);
  ASSERT_TRUE(first.Start(o));
  EXPECT_FALSE(first.Start(o)) << "already running";
  Farm second;
  FarmOptions clash = Options(3, 7);
  clash.address = "127.91.7.0";
  clash.port = first.Port(0);
  std::string error;
  EXPECT_FALSE(second.Start(clash, &error));
  EXPECT_NE(error.find("127.91.7.1"), std::string::npos) << error;
  first.Stop();
  EXPECT_TRUE(second.Start(clash, &error)) << error;
}

TEST(Farm, OnlyTheFarmsCommunityIsAnswered) {
  Farm farm;
  FarmOptions o = Options(2, 10);
  o.community = "a-longer-community";
  ASSERT_TRUE(farm.Start(o));
  Client client;
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  // The wrong community goes first: were it answered, id 1 would arrive where id 2 is expected.
  // Both requests still count as received.
  client.Send(farm, 1, SNMP_PDU_GET, {kSysDescr}, 1, "public");
  client.Send(farm, 1, SNMP_PDU_GET, {kSysDescr}, 2, "a-longer-community");
  ASSERT_TRUE(client.Receive(answer.get(), &sender, 1000));
  EXPECT_EQ(answer->requestId, 2);
  EXPECT_FALSE(client.Receive(answer.get(), &sender, 200));
  EXPECT_EQ(farm.ReceivedCount(1), 2u);
}

// SNMPv2c by raw bytes, since the library's codec speaks SNMPv1 only: a
// GetBulk of sysContact.0 as non-repeater and ifHCInOctets repeated, then
// a Set, which the farm's shared table refuses as notWritable.
std::vector<uint8_t> V2cRequest(uint8_t pduType, int64_t id, int64_t n, int64_t m,
                                const std::vector<std::vector<uint8_t>>& names) {
  using vsnmp::agent::AppendSigned;
  using vsnmp::agent::AppendTlv;
  std::vector<uint8_t> list, pdu, message, whole;
  for (const auto& name : names) {
    std::vector<uint8_t> binding;
    AppendTlv(&binding, 0x06, name);
    AppendTlv(&binding, 0x04, {'x'});
    AppendTlv(&list, 0x30, binding);
  }
  AppendSigned(&pdu, 0x02, id);
  AppendSigned(&pdu, 0x02, n);
  AppendSigned(&pdu, 0x02, m);
  AppendTlv(&pdu, 0x30, list);
  AppendSigned(&message, 0x02, 1);
  AppendTlv(&message, 0x04, {'p', 'u', 'b', 'l', 'i', 'c'});
  AppendTlv(&message, pduType, pdu);
  AppendTlv(&whole, 0x30, message);
  return whole;
}

bool Contains(const std::vector<uint8_t>& d, const std::vector<uint8_t>& part) {
  return std::search(d.begin(), d.end(), part.begin(), part.end()) != d.end();
}

TEST(Farm, AgentsAnswerV2cGetBulkWithTheirOwnSysName) {
  Farm farm(MibTable::Interfaces());
  ASSERT_TRUE(farm.Start(Options(3, 18)));
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const std::vector<uint8_t> sysContact{43, 6, 1, 2, 1, 1, 4, 0};
  const std::vector<uint8_t> hcIn{43, 6, 1, 2, 1, 31, 1, 1, 1, 6};
  const std::vector<uint8_t> sysName{43, 6, 1, 2, 1, 1, 5, 0};
  auto ask = [&](int agent, const std::vector<uint8_t>& request) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(farm.Port(agent));
    inet_pton(AF_INET, farm.Address(agent).c_str(), &to.sin_addr);
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    std::vector<uint8_t> d(65536);
    if (poll(&p, 1, 2000) != 1) return std::vector<uint8_t>{};
    d.resize(static_cast<size_t>(std::max<ssize_t>(0, recv(fd, d.data(), d.size(), 0))));
    return d;
  };
  for (int i = 0; i < farm.agents(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> d =
        ask(i, V2cRequest(0xA5, 0x55667788, 1, 4, {sysContact, hcIn}));
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(d[4], 1) << "version";
    const std::string own = farm.Address(i) + ":" + std::to_string(farm.Port(i));
    EXPECT_TRUE(Contains(d, std::vector<uint8_t>(own.begin(), own.end())));
    EXPECT_TRUE(Contains(d, {0x02, 0x04, 0x55, 0x66, 0x77, 0x88}));
    // ifHCInOctets.1 and .4 (5000000000 + 1000 * row) whole.
    for (const std::vector<uint8_t>& value :
         {std::vector<uint8_t>{0x46, 5, 0x01, 0x2a, 0x05, 0xf5, 0xe8},
          std::vector<uint8_t>{0x46, 5, 0x01, 0x2a, 0x06, 0x01, 0xa0}}) {
      EXPECT_TRUE(Contains(d, value));
    }
    const std::vector<uint8_t> refused = ask(i, V2cRequest(0xA3, 9, 0, 0, {sysName}));
    // error-status notWritable, error-index 1
    EXPECT_TRUE(Contains(refused, {0x02, 0x01, 0x09, 0x02, 0x01, 17, 0x02, 0x01, 0x01}));
  }
  close(fd);
}

// The answer-shaping knobs reach every agent; a loss share of 1 drops all.
TEST(Farm, FaultsShapeEveryAgentsAnswers) {
  Farm farm;
  FarmOptions o = Options(3, 8);
  ASSERT_TRUE(farm.Start(o));
  // Set after Start, so the knob has to take effect on agents that are already running.
  farm.faults().answerTwice = true;
  Client client;
  for (int i = 0; i < 3; ++i) client.Send(farm, i, SNMP_PDU_GET, {kSysDescr}, uint16_t(i + 1));
  auto answer = std::make_unique<SnmpPdu>();
  std::string sender;
  std::map<int, int> copies;
  while (client.Receive(answer.get(), &sender, 300)) ++copies[answer->requestId];
  EXPECT_EQ(copies, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}}));

  Farm lossy;
  FarmOptions l = Options(3, 9);
  l.lossShare = 1;
  ASSERT_TRUE(lossy.Start(l));
  // The client is used again, which is sound because the loop above read until 300 ms passed in
  // silence. The requests may share one id, since no answer is expected.
  for (int i = 0; i < 3; ++i) client.Send(lossy, i, SNMP_PDU_GET, {kSysDescr}, 1);
  EXPECT_FALSE(client.Receive(answer.get(), &sender, 300));
  EXPECT_EQ(lossy.ReceivedCount(), 3u);
  EXPECT_EQ(lossy.AnsweredCount(), 0u);
}

// The hostile mode: each agent draws its own faults, and the faults that
// only a farm has come from where they name. One fault alone per case, on
// three agents of consecutive addresses.
TEST(Farm, HostileAgentsAnswerFromWhereTheirFaultSays) {
  struct Case {
    const char* weights;
    // The sender of agent 1's one answer: its own, a sibling's, or the
    // address past the farm's last with agent 1's port.
    enum { kOwn, kSibling, kPastTheFarm } from;
    const char* value;  // sysName.0's value as read, or null for the agent's own
  } cases[] = {
      {"all=0,answer=1", Case::kOwn, nullptr},
      {"all=0,answer=0,sibling=1", Case::kSibling, "sibling"},
      {"all=0,answer=0,other-address=1", Case::kPastTheFarm, nullptr},
  };
  int block = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights);
    Farm farm;
    FarmOptions o = Options(3, block++);
    o.hostile = true;
    o.hostileSeed = 5;
    o.hostileWeights = c.weights;
    std::string error;
    ASSERT_TRUE(farm.Start(o, &error)) << error;
    Client client;
    client.Send(farm, 1, SNMP_PDU_GET, {kSysName}, 7);
    auto answer = std::make_unique<SnmpPdu>();
    std::string sender;
    ASSERT_TRUE(client.Receive(answer.get(), &sender, 1000));
    const std::string own = farm.Address(1) + ":" + std::to_string(farm.Port(1));
    EXPECT_EQ(answer->requestId, 7);
    ASSERT_EQ(answer->varBindCount, 1);
    EXPECT_EQ(Text(answer->varBinds[0]), c.value != nullptr ? c.value : own);
    switch (c.from) {
      case Case::kOwn: EXPECT_EQ(sender, own); break;
      case Case::kSibling:
        EXPECT_TRUE(sender == farm.Address(0) + ":" + std::to_string(farm.Port(0)) ||
                    sender == farm.Address(2) + ":" + std::to_string(farm.Port(2)))
            << sender;
        break;
      case Case::kPastTheFarm:
        EXPECT_EQ(sender, "127.91." + std::to_string(block - 1) + ".4:" +
                              std::to_string(farm.Port(1)));
        break;
    }
  }
}

// The same seed gives each agent the same faults again, and agents of one
// farm draw apart; bad weights are refused.
TEST(Farm, HostileFaultsFollowTheSeedPerAgent) {
  auto draws = [](int block, uint64_t seed) {
    Farm farm;
    FarmOptions o = Options(2, block);
    o.hostile = true;
    o.hostileSeed = seed;
    // Only faults that answer at once, so that no answer is left behind.
    o.hostileWeights = "all=0,answer=1,wrong-id=1,garbage=1,partial=1,wide-arc=1,empty-oid=1";
    EXPECT_TRUE(farm.Start(o));
    Client client;
    auto answer = std::make_unique<SnmpPdu>();
    std::string sender;
    for (int n = 0; n < 40; ++n) {
      for (int i = 0; i < 2; ++i) {
        client.Send(farm, i, SNMP_PDU_GET, {kSysDescr}, uint16_t(n));
        client.Receive(answer.get(), &sender, 1000);
      }
    }
    std::vector<std::vector<uint64_t>> counts(2);
    for (int i = 0; i < 2; ++i) {
      for (size_t f = 0; f < vsnmp::agent::kFaultCount; ++f) {
        counts[i].push_back(farm.FaultCount(i, static_cast<vsnmp::agent::Fault>(f)));
      }
    }
    return counts;
  };
  const auto first = draws(14, 9);
  EXPECT_EQ(first, draws(15, 9));
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first, draws(16, 10));

  Farm farm;
  FarmOptions o = Options(2, 17);
  o.hostile = true;
  o.hostileWeights = "nonsense=1";
  std::string error;
  EXPECT_FALSE(farm.Start(o, &error));
  EXPECT_NE(error.find("nonsense"), std::string::npos);
}

}  // namespace
