// The transaction against a scripted loopback peer: sends, waits, matching
// of answers, statistics, and what a thrown-away datagram may not change.
#include "engine/transaction.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/agent_cache.h"
#include "engine/request_counter.h"
#include "frame/library.h"
#include "support/lock.h"
#include "support/tick.h"
#include "tests/common/loopback_peer.h"

namespace vsnmp {
namespace {

using testkit::AnswerFor;
using testkit::ClientLink;
using testkit::Clock;
using testkit::Datagram;
using testkit::MsBetween;
using testkit::ScriptedAgent;
using testkit::SessionGuard;
using testkit::UdpEndpoint;

const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";
const char* const kSysName = "1.3.6.1.2.1.1.5.0";

std::unique_ptr<SnmpPdu> Request(uint32_t pduType,
                                 std::vector<const char*> names = {kSysDescr}) {
  auto pdu = testkit::NewPdu();
  pdu->pduType = pduType;
  std::strcpy(pdu->community, "public");
  testkit::NameBindings(pdu.get(), names);
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    pdu->varBinds[i].valueType = SNMP_TYPE_NULL;
  }
  return pdu;
}

// Answers every request at once.
void AnswerAll(ScriptedAgent& self, const Datagram& in, const SnmpPdu& req,
               int) {
  self.Reply(in, AnswerFor(req));
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, session_.get());
    AgentCacheClearForTest();
  }
  void TearDown() override {
    OSTickClearFake();
    AgentCacheClearForTest();
  }
  void SetWaits(int32_t tries, int32_t retries, uint32_t shortMs,
                uint32_t longMs) {
    session_->tries = tries;
    session_->retries = retries;
    session_->shortTimeoutMs = shortMs;
    session_->longTimeoutMs = longMs;
  }

  SessionGuard session_;
};

TEST_F(TransactionTest, AnsweredRequestFillsRecordAndStatistics) {
  ScriptedAgent agent(AnswerAll);
  ClientLink link(agent.port(), "agent", 3);
  auto pdu = Request(SNMP_PDU_GET, {kSysDescr, kSysName});
  link.addr.unresponsive = 1;  // an accepted answer clears the mark
  session_->quickFail = 0;

  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(SNMP_PDU_RESPONSE, pdu->pduType);
  EXPECT_STREQ("public3", pdu->community);  // completed, then echoed back
  ASSERT_EQ(2, pdu->varBindCount);
  EXPECT_EQ(SNMP_TYPE_INTEGER, pdu->varBinds[1].valueType);
  EXPECT_EQ(101u, pdu->varBinds[1].intValue);
  EXPECT_EQ(SNMP_OK, pdu->varBinds[1].status);
  EXPECT_EQ(SNMP_VB_UNANSWERED, pdu->varBinds[2].status);
  EXPECT_EQ(1, agent.Count());
  EXPECT_EQ(agent.RequestIds()[0], pdu->requestId);
  EXPECT_EQ(1, session_->sentCount);
  EXPECT_EQ(1, session_->answeredCount);
  EXPECT_EQ(0, session_->lastRetries);
  EXPECT_EQ(SNMP_OK, session_->lastStatus);
  EXPECT_EQ(0, link.addr.unresponsive);
}

// The multi-variable fallback's way of sending: an agent's tooBig answer is
// accepted and counted, but the record keeps the request as it was encoded;
// every other answer is copied in as usual.
TEST_F(TransactionTest, TooBigAnswerCanBeKeptOutOfTheRecord) {
  // Read by the agent's thread: the datagrams between the two threads are
  // no synchronisation the compiler or ThreadSanitizer knows of.
  std::atomic<uint8_t> errorStatus{1};
  ScriptedAgent agent([&errorStatus](ScriptedAgent& self, const Datagram& in,
                                     const SnmpPdu& req, int) {
    self.Reply(in, AnswerFor(req, errorStatus.load()));
  });
  ClientLink link(agent.port(), "agent", 0);
  auto pdu = Request(SNMP_PDU_GET, {kSysDescr, kSysName});
  link.addr.unresponsive = 1;
  session_->quickFail = 0;
  EXPECT_EQ(SNMP_AGENT_ERR_TOOBIG,
            SNMPTransact(session_.get(), &link.addr, pdu.get(),
                         AnswerCopy::kAllButAgentTooBig));
  auto sent = Request(SNMP_PDU_GET, {kSysDescr, kSysName});
  sent->requestId = agent.RequestIds()[0];
  EXPECT_EQ(0, std::memcmp(sent.get(), pdu.get(), sizeof(SnmpPdu)));
  EXPECT_EQ(1, session_->answeredCount);
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(SNMP_AGENT_ERR_TOOBIG, session_->lastStatus);

  errorStatus = 2;  // noSuchName: copied in like any answer
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME,
            SNMPTransact(session_.get(), &link.addr, pdu.get(),
                         AnswerCopy::kAllButAgentTooBig));
  EXPECT_EQ(SNMP_PDU_RESPONSE, pdu->pduType);
  EXPECT_EQ(2, pdu->errorStatus);
}

// The multi-variable fallback's whole request: its silence is reported but
// leaves the address unmarked and the agent out of the cache.
TEST_F(TransactionTest, UnansweredRequestCanLeaveTheAgentUnmarked) {
  ScriptedAgent agent;
  ClientLink link(agent.port());
  SetWaits(1, 1, 20, 40);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get(),
                         AnswerCopy::kAll, Unanswered::kLeaveAgentUnmarked));
  EXPECT_EQ(2, session_->sentCount);
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(0, AgentCacheLookup(link.addr.name, link.addr.node));
  EXPECT_EQ(SNMP_ERR_NORESPONSE, session_->lastStatus);
}

TEST_F(TransactionTest, SilentAgentThenQuickFailThenCacheRefusal) {
  ScriptedAgent agent;
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET);

  // A new session's settings: two sends, 100 ms then 1000 ms.
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  const long total = MsBetween(start, Clock::now());
  std::vector<Clock::time_point> sends = agent.Arrivals();
  ASSERT_EQ(2u, sends.size());
  const long firstWait = MsBetween(sends[0], sends[1]);
  EXPECT_GE(firstWait, 80);
  EXPECT_LE(firstWait, 600);
  EXPECT_GE(total, 1050);
  EXPECT_LE(total, 2500);
  EXPECT_EQ(2, session_->sentCount);
  EXPECT_EQ(1, link.addr.unresponsive);
  EXPECT_EQ(1, AgentCacheLookup(link.addr.name, link.addr.node));
  EXPECT_EQ(SNMP_ERR_NORESPONSE, session_->lastStatus);

  // A GetNextRequest on the marked record makes one send with the long wait.
  auto next = Request(SNMP_PDU_GETNEXT);
  const Clock::time_point nextStart = Clock::now();
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, next.get()));
  const long nextTotal = MsBetween(nextStart, Clock::now());
  EXPECT_EQ(3, agent.Count());
  EXPECT_GE(nextTotal, 950);
  EXPECT_LE(nextTotal, 2000);

  // A GetRequest while the agent is cached: refused before anything moves.
  auto again = Request(SNMP_PDU_GET);
  again->requestId = 4242;
  const uint16_t counter = RequestCounterValueForTest();
  const int32_t sent = session_->sentCount;
  const Clock::time_point refusedAt = Clock::now();
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, again.get()));
  EXPECT_LE(MsBetween(refusedAt, Clock::now()), 300);
  EXPECT_EQ(counter, RequestCounterValueForTest());
  EXPECT_EQ(sent, session_->sentCount);
  EXPECT_EQ(4242, again->requestId);
  EXPECT_STREQ("public", again->community);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(3, agent.Count());
}

TEST_F(TransactionTest, ShortWaitsWhileMoreThanRetriesSendsRemain) {
  ScriptedAgent agent;
  ClientLink link(agent.port());
  SetWaits(3, 2, 40, 400);
  auto pdu = Request(SNMP_PDU_GETNEXT);
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  std::vector<Clock::time_point> sends = agent.Arrivals();
  ASSERT_EQ(5u, sends.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(MsBetween(sends[i], sends[i + 1]), 300);  // short
  }
  EXPECT_GE(MsBetween(sends[3], sends[4]), 380);  // long
  EXPECT_EQ(5, session_->sentCount);
  // Every send carries the same request identifier.
  for (uint16_t id : agent.RequestIds()) EXPECT_EQ(pdu->requestId, id);
}

TEST_F(TransactionTest, AttemptCountsNeverLoop) {
  struct Case {
    int32_t tries, retries;
    uint8_t marked, quickFail;
    uint32_t pduType;
    int sends;
  } cases[] = {
      {-1, 2, 0, 1, SNMP_PDU_GET, 2},
      {2, -1, 0, 1, SNMP_PDU_GET, 2},
      {-5, -5, 0, 1, SNMP_PDU_GET, 0},
      {0, 0, 0, 1, SNMP_PDU_GET, 0},
      {INT32_MIN, 1, 0, 1, SNMP_PDU_GET, 1},
      {1, INT32_MIN, 0, 1, SNMP_PDU_GET, 1},
      // A marked record makes only tries sends, and only with quickFail.
      {2, 3, 1, 1, SNMP_PDU_GET, 2},
      {2, 3, 1, 0, SNMP_PDU_GET, 5},
      {0, 3, 1, 1, SNMP_PDU_GET, 0},
      // Only a GetRequest puts the agent in the cache.
      {1, 1, 0, 1, SNMP_PDU_GETNEXT, 2},
      {0, 0, 0, 1, SNMP_PDU_SET, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.tries << " + " << c.retries << " marked "
                 << int{c.marked} << " quickFail " << int{c.quickFail}
                 << " type " << std::hex << c.pduType);
    AgentCacheClearForTest();
    ScriptedAgent agent;
    ClientLink link(agent.port());
    link.addr.unresponsive = c.marked;
    session_->quickFail = c.quickFail;
    SetWaits(c.tries, c.retries, 10, 10);
    session_->sentCount = 0;
    auto pdu = Request(c.pduType);
    EXPECT_EQ(SNMP_ERR_NORESPONSE,
              SNMPTransact(session_.get(), &link.addr, pdu.get()));
    EXPECT_EQ(c.sends, session_->sentCount);
    // Marked, and for a GetRequest cached, even when nothing was sent.
    EXPECT_EQ(1, link.addr.unresponsive);
    EXPECT_EQ(c.pduType == SNMP_PDU_GET ? 1 : 0,
              AgentCacheLookup(link.addr.name, link.addr.node));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(c.sends, agent.Count());
  }
}

// Which statistics each way out of a transaction may touch: lastRetries is
// cleared only once sending starts, and only an accepted answer moves the
// round trip, the answered count or the waits.
TEST_F(TransactionTest, StatisticsLeftByEachFailure) {
  ScriptedAgent agent;  // silent
  struct Case {
    const char* what;
    int32_t instance;
    bool unnamedBinding;
    bool cached;
    bool badSocket;
    int32_t status;
    int32_t lastRetriesAfter;
    int32_t sentAfter;
  } cases[] = {
      {"cache refusal", 0, false, true, false, SNMP_ERR_NORESPONSE, 7, 0},
      {"community", 8, false, false, false, SNMP_ERR_BADARG, 7, 0},
      {"encoder", 0, true, false, false, SNMP_ERR_BADARG, 7, 0},
      {"send", 0, false, false, true, SNMP_ERR_BADARG, 0, 1},
      {"all attempts", 0, false, false, false, SNMP_ERR_NORESPONSE, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgentCacheClearForTest();
    ClientLink link(agent.port(), "agent", c.instance);
    if (c.badSocket) link.addr.socket = 0x7FFFFFF0u;
    if (c.cached) AgentCacheAdd(link.addr.name, link.addr.node);
    SetWaits(1, 1, 10, 20);
    session_->adaptiveTimeout = 1;
    session_->lastRetries = 7;
    session_->lastRoundTripMs = 99;
    session_->answeredCount = 5;
    session_->sentCount = 0;
    session_->lastStatus = 12345;
    auto pdu = Request(SNMP_PDU_GET);
    if (c.unnamedBinding) pdu->varBinds[0].name.count = 0;
    EXPECT_EQ(c.status, SNMPTransact(session_.get(), &link.addr, pdu.get()));
    EXPECT_EQ(c.status, session_->lastStatus);
    EXPECT_EQ(c.lastRetriesAfter, session_->lastRetries);
    EXPECT_EQ(c.sentAfter, session_->sentCount);
    EXPECT_EQ(99u, session_->lastRoundTripMs);
    EXPECT_EQ(5, session_->answeredCount);
    EXPECT_EQ(10u, session_->shortTimeoutMs);
    EXPECT_EQ(20u, session_->longTimeoutMs);
  }
}

TEST_F(TransactionTest, LateAnswerToFirstSendAcceptedWithOneRetry) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu& req, int index) {
    if (index != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(1, session_->lastRetries);
  EXPECT_EQ(2, session_->sentCount);
  EXPECT_GE(session_->lastRoundTripMs, 140u);
  EXPECT_LE(session_->lastRoundTripMs, 900u);
}

TEST_F(TransactionTest, AdaptiveWaitsFollowTheMeasuredRoundTrip) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu& req, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  session_->adaptiveTimeout = 1;
  SetWaits(1, 1, 500, 1000);
  auto pdu = Request(SNMP_PDU_GET);
  ASSERT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  const uint32_t rtt = session_->lastRoundTripMs;
  EXPECT_GE(rtt, 35u);
  EXPECT_LE(rtt, 450u);
  EXPECT_EQ(rtt + 1, session_->shortTimeoutMs);
  EXPECT_EQ(3 * (rtt + 1), session_->longTimeoutMs);
}

TEST_F(TransactionTest, AgentErrorIsAnAnswerLikeAnyOther) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu& req, int) {
    self.Reply(in, AnswerFor(req, 2, 1));
  });
  ClientLink link(agent.port());
  link.addr.unresponsive = 1;
  session_->quickFail = 0;
  session_->adaptiveTimeout = 1;
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, pdu->varBinds[0].status);
  EXPECT_EQ(2, pdu->errorStatus);
  EXPECT_EQ(1, session_->answeredCount);
  EXPECT_EQ(0, session_->lastRetries);
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(session_->lastRoundTripMs + 1, session_->shortTimeoutMs);
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, session_->lastStatus);
}

TEST_F(TransactionTest, WrongIdThenRightAnswer) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu& req, int) {
    auto other = std::make_unique<SnmpPdu>(req);
    other->requestId = static_cast<uint16_t>(req.requestId + 1);
    other->varBinds[0].name = testkit::Oid("1.3.6.1.9.9");
    self.Reply(in, AnswerFor(*other));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET);
  const SnmpOid asked = pdu->varBinds[0].name;
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(agent.RequestIds()[0], pdu->requestId);
  EXPECT_EQ(0, std::memcmp(&asked, &pdu->varBinds[0].name, sizeof asked));
  EXPECT_EQ(1, session_->sentCount);
  EXPECT_EQ(0, session_->lastRetries);
}

TEST_F(TransactionTest, RequestIdAfter32767IsZero) {
  ScriptedAgent agent(AnswerAll);
  ClientLink link(agent.port());
  // From a counter of 0, as the library is loaded, the first id is 1.
  RequestCounterSetForTest(0);
  auto first = Request(SNMP_PDU_GET);
  ASSERT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, first.get()));
  EXPECT_EQ(1, first->requestId);
  RequestCounterSetForTest(32766);
  auto pdu = Request(SNMP_PDU_GET);
  ASSERT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(32767, pdu->requestId);
  ASSERT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(0, pdu->requestId);
  const std::vector<uint16_t> ids = agent.RequestIds();
  ASSERT_EQ(3u, ids.size());
  EXPECT_EQ(1, ids[0]);
  EXPECT_EQ(32767, ids[1]);
  EXPECT_EQ(0, ids[2]);
}

// After 32767 the identifier sent is 0, which is also what a GetResponse
// without a request-id element decodes to. Such datagrams answer nothing:
// the agent's real answer, sent after them, is the one taken.
TEST_F(TransactionTest, AnswerWithoutRequestIdIsThrownAway) {
  const std::vector<std::vector<uint8_t>> idless = {
      // community "p", an empty GetResponse: no INTEGER at all
      {0x30, 0x07, 0x04, 0x01, 0x70, 0xA2, 0x02, 0x00, 0x00},
      // the version and nothing after it
      {0x30, 0x0A, 0x02, 0x01, 0x00, 0x04, 0x01, 0x70, 0xA2, 0x02, 0x00,
       0x00},
  };
  ScriptedAgent agent([&idless](ScriptedAgent& self, const Datagram& in,
                                const SnmpPdu& req, int) {
    for (const std::vector<uint8_t>& bytes : idless) self.Reply(in, bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  RequestCounterSetForTest(32767);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(0, pdu->requestId);
  ASSERT_EQ(1, pdu->varBindCount);
  EXPECT_EQ(100u, pdu->varBinds[0].intValue);
  EXPECT_EQ(1, session_->answeredCount);
  EXPECT_EQ(1, agent.Count());
}

// GetResponses to a Get of sysDescr sent with id 0 that each carry "hello":
// one lacking its request-id (version, error-status and error-index there,
// so error-status would be read as the id), one whose request-id has no
// contents octets, and one whose request-id is 65536, 0 in its low 16 bits.
// None is the answer: the agent's own, sent after them, is the one taken.
TEST_F(TransactionTest, AnswersWithoutTheWholeRequestIdAreThrownAway) {
  const std::vector<std::vector<uint8_t>> impostors = {
      {0x30, 0x28, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA2,
       0x1B, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x13, 0x30, 0x11, 0x06, 0x08, 0x2B,
       0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x04, 0x05, 0x68, 0x65, 0x6C, 0x6C, 0x6F},
      {0x30, 0x2A, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA2,
       0x1D, 0x02, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x13, 0x30, 0x11, 0x06,
       0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x04, 0x05, 0x68, 0x65, 0x6C,
       0x6C, 0x6F},
      {0x30, 0x2D, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA2,
       0x20, 0x02, 0x03, 0x01, 0x00, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x13,
       0x30, 0x11, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x04, 0x05,
       0x68, 0x65, 0x6C, 0x6C, 0x6F},
  };
  ASSERT_EQ(42u, impostors[0].size());
  ScriptedAgent agent([&impostors](ScriptedAgent& self, const Datagram& in,
                                   const SnmpPdu& req, int) {
    for (const std::vector<uint8_t>& bytes : impostors) self.Reply(in, bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  RequestCounterSetForTest(32767);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  ASSERT_EQ(1u, agent.RequestIds().size());
  EXPECT_EQ(0, agent.RequestIds()[0]);
  ASSERT_EQ(1, pdu->varBindCount);
  EXPECT_EQ(SNMP_TYPE_INTEGER, pdu->varBinds[0].valueType);
  EXPECT_EQ(100u, pdu->varBinds[0].intValue);
  EXPECT_EQ(1, session_->answeredCount);
}

// Ids are 15 bits, drawn process-wide. A GetNext of sysDescr goes
// unanswered in time; 32767 ids are drawn; a GetNext of sysName gets the
// same id, and the first request's late answer (named sysDescr.0, which
// does not come after sysName) arrives before the real one. It is a stray:
// the wait goes on and the real answer is taken.
TEST_F(TransactionTest, LateAnswerToAnEarlierRequestWithTheSameIdIsAStray) {
  std::mutex heldLock;
  std::vector<uint8_t> late;  // the first request's answer, held back
  ScriptedAgent agent([&](ScriptedAgent& self, const Datagram& in, const SnmpPdu& req,
                          int index) {
    if (index == 0) {
      std::lock_guard<std::mutex> hold(heldLock);
      late = testkit::AnswerNext(req);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(heldLock);
      self.Reply(in, late);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    self.Reply(in, testkit::AnswerNext(req));
  });
  ClientLink link(agent.port());
  SetWaits(1, 0, 50, 50);
  auto first = Request(SNMP_PDU_GETNEXT, {"1.3.6.1.2.1.1.1"});
  ASSERT_EQ(SNMP_ERR_NORESPONSE, SNMPTransact(session_.get(), &link.addr, first.get()));
  for (int i = 0; i < 32767; ++i) {
    OSLockGuard hold(libraryLock);
    RequestCounterNext();
  }
  SetWaits(1, 0, 1000, 1000);
  auto second = Request(SNMP_PDU_GETNEXT, {"1.3.6.1.2.1.1.5"});
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, second.get()));
  const std::vector<uint16_t> ids = agent.RequestIds();
  ASSERT_EQ(2u, ids.size());
  EXPECT_EQ(ids[0], ids[1]);
  const SnmpOid sysName = testkit::Oid("1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(1, second->varBindCount);
  EXPECT_EQ(0, std::memcmp(&sysName, &second->varBinds[0].name, sizeof sysName));
  EXPECT_EQ(1, session_->answeredCount);
}

// An identifier of 64 elements is sent whole, and so must its answer be
// read back whole.
TEST_F(TransactionTest, SixtyFourElementNameIsAnswered) {
  std::string dotted = "1.3";
  for (int i = 1; i <= 63; ++i) {
    dotted += '.';
    dotted += std::to_string(i);
  }
  ScriptedAgent agent(AnswerAll);
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET, {dotted.c_str()});
  ASSERT_EQ(SNMP_MAX_SUBIDS, pdu->varBinds[0].name.count);
  const SnmpOid asked = pdu->varBinds[0].name;
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(0, std::memcmp(&asked, &pdu->varBinds[0].name, sizeof asked));
  EXPECT_EQ(1, agent.Count());
  EXPECT_EQ(0, link.addr.unresponsive);
}

TEST_F(TransactionTest, OversizedDatagramFromTheAgentEndsTheRequest) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu&, int) {
    self.Reply(in, std::vector<uint8_t>(1500, 0x30));
  });
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_ERR_TOOBIG,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(1, agent.Count());  // remaining attempts abandoned
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(0, AgentCacheLookup(link.addr.name, link.addr.node));
  EXPECT_EQ(SNMP_ERR_TOOBIG, session_->lastStatus);
  EXPECT_EQ(SNMP_ERR_TOOBIG, *session_->transportStatus);
}

TEST_F(TransactionTest, CommunityOnlyDecodingNeverAccepts) {
  ScriptedAgent agent(AnswerAll);
  ClientLink link(agent.port());
  SetWaits(1, 1, 30, 60);
  session_->decodeFlags |= SNMP_DEC_COMMUNITYONLY;
  auto pdu = Request(SNMP_PDU_GETNEXT);
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(2, agent.Count());
  EXPECT_EQ(0, session_->answeredCount);
}

TEST_F(TransactionTest, FailuresBeforeTheNetwork) {
  ScriptedAgent agent(AnswerAll);
  // Instance 8: the identifier is drawn, nothing is sent.
  {
    ClientLink link(agent.port(), "agent", 8);
    auto pdu = Request(SNMP_PDU_GET);
    const uint16_t before = RequestCounterValueForTest();
    EXPECT_EQ(SNMP_ERR_BADARG,
              SNMPTransact(session_.get(), &link.addr, pdu.get()));
    EXPECT_EQ(static_cast<uint16_t>(before + 1), pdu->requestId);
    EXPECT_EQ(SNMP_ERR_BADARG, session_->lastStatus);
  }
  // A 29-character community cannot take a digit.
  {
    ClientLink link(agent.port(), "agent", 2);
    auto pdu = Request(SNMP_PDU_GET);
    std::memset(pdu->community, 'c', 29);
    pdu->community[29] = '\0';
    EXPECT_EQ(SNMP_ERR_BADARG,
              SNMPTransact(session_.get(), &link.addr, pdu.get()));
  }
  // A binding without a name does not encode.
  {
    ClientLink link(agent.port());
    auto pdu = Request(SNMP_PDU_GET);
    pdu->varBinds[0].name.count = 0;
    pdu->errorStatus = 7;
    EXPECT_EQ(SNMP_ERR_BADARG,
              SNMPTransact(session_.get(), &link.addr, pdu.get()));
    EXPECT_EQ(0, pdu->errorStatus);
    EXPECT_STREQ("public", pdu->community);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, agent.Count());
  EXPECT_EQ(0, session_->sentCount);
}

TEST_F(TransactionTest, SendFailureCountsTheSendAndDoesNotMark) {
  UdpEndpoint agent;
  ClientLink link(agent.port());
  link.addr.socket = 0x7FFFFFF0u;  // no such descriptor
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_ERR_BADARG,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(1, session_->sentCount);
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(0, AgentCacheLookup(link.addr.name, link.addr.node));
}

// ---- Datagrams the transaction throws away ----

// A forged answer, correct in every field but the sender, arrives first;
// the agent's own answer follows. Only the agent's is taken.
TEST_F(TransactionTest, AnswerFromAnotherSenderIsThrownAway) {
  UdpEndpoint stranger;
  ScriptedAgent agent([&stranger](ScriptedAgent& self, const Datagram& in,
                                  const SnmpPdu& req, int) {
    auto forged = std::make_unique<SnmpPdu>(req);
    forged->pduType = SNMP_PDU_RESPONSE;
    forged->varBinds[0].valueType = SNMP_TYPE_INTEGER;
    forged->varBinds[0].intValue = 666;
    stranger.SendTo(in.fromPort, testkit::Encode(*forged));
    stranger.SendTo(in.fromPort, std::vector<uint8_t>(1500, 0x30));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(100u, pdu->varBinds[0].intValue);
  EXPECT_EQ(1, agent.Count());
}

// Our own request echoed back decodes well and carries the right id, but
// it is not an answer.
TEST_F(TransactionTest, EchoedRequestIsNotAnAnswer) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu&, int) { self.Reply(in, in.bytes); });
  ClientLink link(agent.port());
  SetWaits(1, 1, 30, 60);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(2, agent.Count());
  EXPECT_EQ(0, session_->answeredCount);
}

// Whatever is thrown away, the record keeps the request as it was encoded,
// and the GetRequest still puts the silent agent in the cache.
TEST_F(TransactionTest, ThrownAwayDatagramsLeaveTheRecordAlone) {
  ScriptedAgent agent([](ScriptedAgent& self, const Datagram& in,
                         const SnmpPdu& req, int) {
    auto other = std::make_unique<SnmpPdu>(req);
    other->requestId = static_cast<uint16_t>(req.requestId ^ 0x4000);
    self.Reply(in, AnswerFor(*other));           // another request's answer
    self.Reply(in, {0x30, 0x03, 0x02, 0x01});    // truncated
    self.Reply(in, {0x05});                      // decodes, to nothing
  });
  ClientLink link(agent.port(), "agent", 2);
  SetWaits(1, 1, 30, 60);
  auto pdu = Request(SNMP_PDU_GET, {kSysDescr, kSysName});
  pdu->varBinds[1].intValue = 77;

  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(2, agent.Count());
  auto expected = Request(SNMP_PDU_GET, {kSysDescr, kSysName});
  expected->varBinds[1].intValue = 77;
  expected->requestId = agent.RequestIds()[0];
  std::strcpy(expected->community, "public2");
  EXPECT_EQ(0, std::memcmp(expected.get(), pdu.get(), sizeof(SnmpPdu)));
  EXPECT_EQ(1, AgentCacheLookup(link.addr.name, link.addr.node));
}

// A steady stream of strays, from the agent's own port and from a
// stranger, cannot stretch an attempt past its deadline.
TEST_F(TransactionTest, StrayStreamCannotHoldTheRequest) {
  std::atomic<bool> flooding{true};
  UdpEndpoint stranger;
  ScriptedAgent agent;
  ClientLink link(agent.port());
  std::thread flood([&] {
    std::vector<uint8_t> stray = {0x30, 0x03, 0x02, 0x01, 0x00};
    while (flooding.load()) {
      agent.socket().SendTo(link.socket.port(), stray);
      stranger.SendTo(link.socket.port(), stray);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  SetWaits(1, 1, 100, 200);
  auto pdu = Request(SNMP_PDU_GETNEXT);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPTransact(session_.get(), &link.addr, pdu.get()));
  const long took = MsBetween(start, Clock::now());
  flooding.store(false);
  flood.join();
  EXPECT_GE(took, 280);
  EXPECT_LE(took, 1500);
  EXPECT_EQ(2, agent.Count());
}

// An empty datagram answers nothing and must not cut the wait short.
TEST_F(TransactionTest, EmptyDatagramsDoNotEndTheWait) {
  UdpEndpoint stranger;
  ScriptedAgent agent([&stranger](ScriptedAgent& self, const Datagram& in,
                                  const SnmpPdu& req, int) {
    for (int i = 0; i < 20; ++i) {
      stranger.SendTo(in.fromPort, {});
      self.Reply(in, {});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    self.Reply(in, AnswerFor(req));
  });
  ClientLink link(agent.port());
  SetWaits(1, 0, 1000, 1000);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &link.addr, pdu.get()));
  EXPECT_EQ(1, agent.Count());
}

// Leftovers queued before the request are all drained, however their
// lengths vary, but the drain reads at most 64 of them.
TEST_F(TransactionTest, DrainTakesLeftoversUpTo64) {
  struct Case {
    std::vector<size_t> sizes;
    int left;
  } cases[] = {
      {{50, 900, 10}, 0},
      {{10, 1500, 20}, 0},
      {{10, 0, 0, 20}, 0},
      {std::vector<size_t>(70, 8), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes.size());
    UdpEndpoint agent;
    ClientLink link(agent.port());
    for (size_t size : c.sizes) {
      agent.SendTo(link.socket.port(), std::vector<uint8_t>(size, 0x42));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetWaits(0, 0, 0, 0);  // the drain alone
    auto pdu = Request(SNMP_PDU_GETNEXT);
    EXPECT_EQ(SNMP_ERR_NORESPONSE,
              SNMPTransact(session_.get(), &link.addr, pdu.get()));
    EXPECT_EQ(c.left, link.socket.DrainCount());
  }
}

// A caller's dual-stack IPv6 socket reaches an IPv4 agent; the answer
// arrives from the IPv4-mapped address and is the agent's own.
TEST_F(TransactionTest, DualStackSocketTakesTheIPv4AgentsAnswer) {
  const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) GTEST_SKIP() << "no IPv6 here";
  const int off = 0;
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
    close(fd);
    GTEST_SKIP() << "no dual-stack IPv6 socket here";
  }
  ScriptedAgent agent(AnswerAll);
  XportAddr addr{};
  XPORTFillAddrPts(0, &addr, "dual", nullptr, 0, static_cast<uint32_t>(fd), 0,
                   XPORT_FAMILY_IP);
  testkit::FillLoopbackSockAddr(&addr, agent.port());
  SetWaits(1, 1, 300, 300);
  auto pdu = Request(SNMP_PDU_GET);
  EXPECT_EQ(SNMP_OK, SNMPTransact(session_.get(), &addr, pdu.get()));
  EXPECT_EQ(1, agent.Count());
  EXPECT_EQ(0, addr.unresponsive);
  EXPECT_EQ(0, AgentCacheLookup(addr.name, addr.node));
  close(fd);
}

}  // namespace
}  // namespace vsnmp
