// The agent's hostile mode: each fault, drawn alone, shows at a raw client
// as what it names; draws follow the seed and the weights, and are counted.
#include "tools/agent/faults.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/agent/agent.h"

namespace {

using vsnmp::agent::Agent;
using vsnmp::agent::Emission;
using vsnmp::agent::Fault;
using vsnmp::agent::HostileFaults;
using vsnmp::agent::kFaultCount;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Several faults send the right bytes from the wrong place or at the wrong time, so the source and
// the delay are kept beside the payload.
struct Arrived {
  Bytes bytes;
  uint32_t address = 0;  // host order
  uint16_t port = 0;
  int afterMs = 0;       // since the request went out
};

// A raw client that sends one GetRequest and collects what comes back.
class RawClient {
 public:
  RawClient() {
    // The local port stays zero from the braces, so the system picks a free one and several
    // clients can exist side by side.
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  // The descriptor is closed here, which is why copying is deleted: a copy would close the same
  // descriptor a second time.
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // A GetRequest (or GetNext) for the names, request-id id.
  static Bytes Request(uint32_t pduType, const std::vector<const char*>& names,
                       uint16_t id) {
    // make_unique zeroes the record, so varBindCount starts at 0 and can serve below as both the
    // next free index and the running count. The names given must fit in varBinds.
    auto pdu = std::make_unique<SnmpPdu>();
    pdu->pduType = pduType;
    pdu->requestId = id;
    std::strcpy(pdu->community, "public");
    for (const char* name : names) {
      SnmpVarBind& vb = pdu->varBinds[pdu->varBindCount++];
      vsnmp::agent::ParseDottedOid(name, &vb.name);
      vb.valueType = SNMP_TYPE_NULL;
    }
    uint8_t buffer[SNMP_MAX_MESSAGE];
    uint8_t* start = nullptr;
    uint16_t length = 0;
    // The encoder reports where the message starts inside the buffer, so the bytes are copied from
    // start and not from buffer[0].
    EXPECT_EQ(SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length), SNMP_OK);
    return Bytes(start, start + length);
  }

  std::vector<Arrived> Exchange(uint16_t port, const Bytes& request, int windowMs) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // The clock is read before sendto, so afterMs cannot come out shorter than the delay the agent
    // really kept. The lower bounds of the delay checks depend on that.
    const Clock::time_point sent = Clock::now();
    sendto(fd_, request.data(), request.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<Arrived> all;
    const Clock::time_point end = sent + std::chrono::milliseconds(windowMs);
    for (;;) {
      // The time left is worked out again from a fixed end, so an arrival does not lengthen the
      // window. The loop goes on after the first datagram, because duplicates and stray extras
      // must be seen too; an empty result means silence for the whole window.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd entry{fd_, POLLIN, 0};
      // The check of left comes first because poll treats a negative timeout as no timeout at all.
      if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) break;
      uint8_t buffer[4096];
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 0) break;
      Arrived a;
      a.bytes.assign(buffer, buffer + got);
      a.address = ntohl(from.sin_addr.s_addr);
      a.port = ntohs(from.sin_port);
      a.afterMs = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
      all.push_back(a);
    }
    return all;
  }

 private:
  int fd_ = -1;
};

constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
// This id is a positive two-byte INTEGER, 02 02 12 34, so a wider id or a changed one can be told
// from it.
constexpr uint16_t kId = 0x1234;

// The request-id of a message as a whole number, from its element.
int64_t RequestIdOf(const Bytes& m) {
  // 30 L 02 01 00 04 n community PDU L 02 n id...; short lengths only.
  size_t pos = 2 + 3;
  // With the community "public", pos goes from 5 to 13, the PDU tag, and then to 15, the tag of
  // the request-id. Its length is at 16 and its content starts at 17.
  pos += 2 + m.at(pos + 1);
  pos += 2;
  const size_t n = m.at(pos + 1);
  // BER integers are signed, so a set top bit in the first content byte starts u as all ones. The
  // bytes 12 34 give 0x1234, while a single FF gives -1.
  uint64_t u = (m.at(pos + 2) & 0x80) ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < n; ++i) u = (u << 8) | m.at(pos + 2 + i);
  return static_cast<int64_t>(u);
}

size_t Count(const Bytes& haystack, const Bytes& needle) {
  size_t n = 0;
  for (auto it = haystack.begin();
       (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
       ++it) {
    ++n;
  }
  return n;
}

// The record lives on the heap, so a Decoded can be moved out of Decode but not copied.
struct Decoded {
  int32_t status = 0;
  std::unique_ptr<SnmpPdu> pdu = std::make_unique<SnmpPdu>();
};

Decoded Decode(const Bytes& b) {
  Decoded d;
  d.status = SnmpDecode(b.data(), static_cast<uint16_t>(b.size()), d.pdu.get(), 1, 0);
  return d;
}

// Counts are compared first, so memcmp looks just at sub-identifiers in use. Each takes two bytes,
// hence the factor.
bool HasName(const SnmpVarBind& vb, const char* dotted) {
  SnmpOid oid{};
  vsnmp::agent::ParseDottedOid(dotted, &oid);
  return vb.name.count == oid.count &&
         std::memcmp(vb.name.subIds, oid.subIds, oid.count * 2) == 0;
}

// Members are destroyed in reverse order, so hostile, declared first, outlives the agent that
// holds a pointer to it.
class HostileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The checks below lean on these numbers: a long delay shows at 40 ms or later, a delay past
    // the limit at 100 ms or later, and a plain answer before 40 ms. The upper end, 110 ms, still
    // falls inside the 160 ms that Get waits.
    hostile.SetDelays(40, 50, 100, 110);
    agent.faults().hostile.store(&hostile);
    ASSERT_TRUE(agent.Start());
  }
  // Only `fault` is drawn from now on.
  void Only(Fault fault) {
    // Clearing all weights first leaves the given fault as the sole one with a chance, whatever an
    // earlier call had set.
    for (size_t i = 0; i < kFaultCount; ++i) hostile.SetWeight(static_cast<Fault>(i), 0);
    hostile.SetWeight(fault, 1);
  }
  std::vector<Arrived> Get(const std::vector<const char*>& names, int windowMs = 160,
                           uint16_t id = kId) {
    return client.Exchange(agent.Port(), RawClient::Request(SNMP_PDU_GET, names, id),
                           windowMs);
  }
  HostileFaults hostile{7};
  Agent agent;
  RawClient client;
};

TEST_F(HostileTest, EachFaultShowsAsItsName) {
  struct Case {
    Fault fault;
    std::function<void(const std::vector<Arrived>&, uint16_t agentPort)> check;
  };
  const auto proper = [](const Arrived& a) {
    Decoded d = Decode(a.bytes);
    return d.status == SNMP_OK && d.pdu->pduType == SNMP_PDU_RESPONSE &&
           d.pdu->requestId == kId && d.pdu->varBindCount == 2 &&
           HasName(d.pdu->varBinds[0], kSysDescr) && HasName(d.pdu->varBinds[1], kSysName);
  };
  const auto one = [](const std::vector<Arrived>& all) {
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Arrived{} : all[0];
  };
  const Case cases[] = {
      {Fault::kAnswer, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_TRUE(proper(a));
         EXPECT_EQ(a.port, port);
         EXPECT_LT(a.afterMs, 40);
       }},
      {Fault::kDrop, [&](auto& all, uint16_t) { EXPECT_TRUE(all.empty()); }},
      {Fault::kDelayLong, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         EXPECT_TRUE(proper(a));
         EXPECT_GE(a.afterMs, 40);
       }},
      {Fault::kDelayPast, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         EXPECT_TRUE(proper(a));
         EXPECT_GE(a.afterMs, 100);
       }},
      {Fault::kDuplicate, [&](auto& all, uint16_t) {
         ASSERT_EQ(all.size(), 2u);
         EXPECT_TRUE(proper(all[0]));
         EXPECT_EQ(all[0].bytes, all[1].bytes);
       }},
      {Fault::kWrongId, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         Decoded d = Decode(a.bytes);
         EXPECT_EQ(d.status, SNMP_OK);
         EXPECT_NE(RequestIdOf(a.bytes), kId);
         EXPECT_LT(RequestIdOf(a.bytes), 0x8000);
       }},
      {Fault::kOtherPort, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_TRUE(proper(a));
         EXPECT_NE(a.port, port);
         EXPECT_EQ(a.address, 0x7F000001u);
       }},
      {Fault::kOtherAddress, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_TRUE(proper(a));
         EXPECT_EQ(a.address, 0x7F000002u);
         EXPECT_EQ(a.port, port);
       }},
      {Fault::kGarbage, [&](auto& all, uint16_t) {
         EXPECT_NE(Decode(one(all).bytes).status, SNMP_OK);
       }},
      {Fault::kTruncated, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         const Decoded d = Decode(a.bytes);
         EXPECT_TRUE(d.status != SNMP_OK && !SNMP_IS_AGENT_CLASS(d.status));
       }},
      {Fault::kOversized, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_GT(a.bytes.size(), 1024u);
         EXPECT_EQ(a.port, port);
       }},
      {Fault::kOversizedOther, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_GT(a.bytes.size(), 1024u);
         EXPECT_NE(a.port, port);
       }},
      {Fault::kTooBigList, [&](auto& all, uint16_t) {
         Decoded d = Decode(one(all).bytes);
         EXPECT_EQ(d.status, SNMP_AGENT_ERR_TOOBIG);
         EXPECT_EQ(d.pdu->varBindCount, 2);
       }},
      {Fault::kTooBigNoList, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         // The PDU ends after its three INTEGERs.
         EXPECT_EQ(a.bytes.back(), 0x00);
         EXPECT_EQ(a.bytes[a.bytes.size() - 3], 0x02);
         EXPECT_EQ(a.bytes[a.bytes.size() - 4], 0x01);  // error-status tooBig
       }},
      {Fault::kOtherPdu, [&](auto& all, uint16_t) {
         Decoded d = Decode(one(all).bytes);
         EXPECT_NE(d.pdu->pduType, SNMP_PDU_RESPONSE);
       }},
      {Fault::kAgentError, [&](auto& all, uint16_t) {
         Decoded d = Decode(one(all).bytes);
         EXPECT_TRUE(d.pdu->errorStatus == 2 || d.pdu->errorStatus == 3 ||
                     d.pdu->errorStatus == 5);
         EXPECT_GE(d.pdu->errorIndex, 1);
         EXPECT_LE(d.pdu->errorIndex, 2);
       }},
      {Fault::kPartial, [&](auto& all, uint16_t) {
         Decoded d = Decode(one(all).bytes);
         EXPECT_EQ(d.status, SNMP_OK);
         EXPECT_EQ(d.pdu->varBindCount, 1);
       }},
      {Fault::kWideId, [&](auto& all, uint16_t) {
         const Arrived a = one(all);
         const int64_t id = RequestIdOf(a.bytes);
         EXPECT_NE(id, kId);
         EXPECT_EQ(id & 0xFFFF, kId);
         Decoded d = Decode(a.bytes);
         EXPECT_EQ(std::string(d.pdu->varBinds[0].valueText), "wide-id");
       }},
      {Fault::kTwentyOneBindings, [&](auto& all, uint16_t) {
         EXPECT_EQ(Decode(one(all).bytes).status, SNMP_ERR_OVERRUN);
       }},
      {Fault::kWideArc, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_EQ(a.port, port);
         EXPECT_EQ(RequestIdOf(a.bytes), kId);
         // One name ends in 2^32 (..., 5, 2^32 for sysName.0), and the
         // values are marked.
         EXPECT_EQ(Count(a.bytes, {0x01, 0x05, 0x90, 0x80, 0x80, 0x80, 0x00}) +
                       Count(a.bytes, {0x01, 0x01, 0x90, 0x80, 0x80, 0x80, 0x00}),
                   1u);
         EXPECT_EQ(Count(a.bytes, {'w', 'i', 'd', 'e', '-', 'a', 'r', 'c'}), 2u);
       }},
      {Fault::kEmptyOid, [&](auto& all, uint16_t port) {
         const Arrived a = one(all);
         EXPECT_EQ(a.port, port);
         EXPECT_EQ(RequestIdOf(a.bytes), kId);
         // As a binding's name (30 L 06 00) or its value (... 06 00 30 or
         // at the end).
         EXPECT_EQ(Count(a.bytes, {0x06, 0x00}), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vsnmp::agent::FaultName(c.fault));
    Only(c.fault);
    const uint64_t before = hostile.Count(c.fault);
    const auto all = Get({kSysDescr, kSysName});
    c.check(all, agent.Port());
    EXPECT_EQ(hostile.Count(c.fault), before + 1);
  }
}

TEST_F(HostileTest, LateAnswerIsAnEarlierRequestsUnderThisId) {
  Only(Fault::kLateEarlier);
  // Nothing earlier to send yet: the proper answer, counted as such.
  auto first = Get({kSysDescr}, 100, 11);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(hostile.Count(Fault::kAnswer), 1u);
  auto second = Get({kSysName}, 100, 12);
  ASSERT_EQ(second.size(), 1u);
  Decoded d = Decode(second[0].bytes);
  // The id is right and the message decodes; the name in the binding alone shows that it answers
  // another request.
  EXPECT_EQ(d.pdu->requestId, 12);
  EXPECT_TRUE(HasName(d.pdu->varBinds[0], kSysDescr));
  // The same name again: the earlier answer of that name would be a right
  // answer by chance, so the other one is sent.
  auto third = Get({kSysName}, 100, 13);
  ASSERT_EQ(third.size(), 1u);
  d = Decode(third[0].bytes);
  EXPECT_EQ(d.pdu->requestId, 13);
  EXPECT_TRUE(HasName(d.pdu->varBinds[0], kSysDescr));
  // The second and third requests got late answers. The first is not among them, since it was
  // counted under kAnswer.
  EXPECT_EQ(hostile.Count(Fault::kLateEarlier), 2u);
}

// A single agent has no sibling to answer from: the fault is never drawn,
// whatever its weight, and the new faults parse by name.
TEST_F(HostileTest, NoSiblingOutsideAFarm) {
  EXPECT_TRUE(hostile.ParseWeights("all=0,answer=0,sibling=5"));
  const auto all = Get({kSysName});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].port, agent.Port());
  EXPECT_EQ(hostile.Count(Fault::kSibling), 0u);
  EXPECT_EQ(hostile.Count(Fault::kAnswer), 1u);
  EXPECT_TRUE(hostile.ParseWeights("wide-arc=1,empty-oid=2"));
}

TEST(HostileFaults, SeedDecidesAndWeightsParse) {
  const Bytes request = RawClient::Request(SNMP_PDU_GET, {kSysDescr}, 5);
  // Any well-formed answer will do for the plan.
  Bytes answer = request;
  // Offset 13 follows 30 L, the three version bytes and the eight of the community. It holds the
  // PDU tag, which changes from GetRequest, 0xA0, to GetResponse, 0xA2.
  answer[13] = 0xA2;
  auto plans = [&](uint64_t seed) {
    HostileFaults h(seed);
    std::vector<Bytes> out;
    std::vector<Emission> plan;
    for (int i = 0; i < 200; ++i) {
      h.Plan(request.data(), request.size(), answer, &plan);
      for (const Emission& e : plan) out.push_back(e.bytes);
      // An empty entry closes each round, so a dropped answer leaves a trace and the same
      // datagrams grouped differently do not compare equal.
      out.push_back({});
    }
    uint64_t total = 0;
    for (size_t i = 0; i < kFaultCount; ++i) total += h.Count(static_cast<Fault>(i));
    // Two hundred rounds must give a total of 200: a plan is counted once, under one fault, even
    // when it sends nothing or two datagrams.
    EXPECT_EQ(total, 200u);
    return out;
  };
  EXPECT_EQ(plans(1), plans(1));
  EXPECT_NE(plans(1), plans(2));

  HostileFaults h(1);
  // all=0 comes first and the named weights follow, so drop and answer are left as the two
  // possible draws.
  EXPECT_TRUE(h.ParseWeights("all=0,drop=5,answer=1"));
  EXPECT_FALSE(h.ParseWeights("drop=5,nonsense=1"));
  EXPECT_FALSE(h.ParseWeights("drop=-1"));
  EXPECT_FALSE(h.ParseWeights("drop"));
  std::vector<Emission> plan;
  for (int i = 0; i < 300; ++i) h.Plan(request.data(), request.size(), answer, &plan);
  // This also covers the refused strings above: none of them may have given another fault a
  // weight.
  EXPECT_EQ(h.Count(Fault::kDrop) + h.Count(Fault::kAnswer), 300u);
  // At weights 5 to 1, about 250 of the 300 draws should be drops, far enough from half for a
  // plain comparison.
  EXPECT_GT(h.Count(Fault::kDrop), h.Count(Fault::kAnswer));
  // The line break is part of the search, so a count of 25 would not be found inside 250.
  EXPECT_NE(h.Report().find("drop " + std::to_string(h.Count(Fault::kDrop)) + "\n"),
            std::string::npos);
}

}  // namespace
