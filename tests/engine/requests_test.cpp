// The seven request operations end to end against the loopback test agent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/agent_cache.h"
#include "engine/communities.h"
#include "frame/vantsnmp.h"
#include "support/tick.h"
#include "tests/common/loopback_peer.h"
#include "tools/agent/agent.h"

namespace vsnmp {
namespace {

using testkit::ClientLink;
using testkit::Clock;
using testkit::MsBetween;
using testkit::SessionGuard;

// Byte-arc identifiers of the agent's system group.
const uint8_t kSysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const uint8_t kSysContact[] = {1, 3, 6, 1, 2, 1, 1, 4, 0};
const uint8_t kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const uint8_t kSysLocation[] = {1, 3, 6, 1, 2, 1, 1, 6, 0};
// The agent has no variable here, so a Get that includes it draws noSuchName.
const uint8_t kMissing[] = {1, 3, 6, 1, 2, 1, 1, 99, 0};

// The sysDescr.0 value the agent is expected to return; several tests compare against it to prove
// that binding 0 was really answered.
const char* const kDescrText = "vsnmp-agent SNMPv1 test agent";

// Builds the parallel identifier and length arrays that the multi-variable operations take. The
// lengths come from the array types, so kSysDescr gives 9. Only pointers are stored: the arc
// arrays must outlive the list, which the constants above do.
struct OidList {
  std::vector<const uint8_t*> oids;
  std::vector<uint8_t> lengths;
  template <size_t... N>
  explicit OidList(const uint8_t (&... arcs)[N]) {
    (oids.push_back(arcs), ...);
    (lengths.push_back(static_cast<uint8_t>(N)), ...);
  }
  uint16_t count() const { return static_cast<uint16_t>(oids.size()); }
};

// Looks at the whole array and not just at varBindCount entries, because a failure outside the
// agent class is written to the unused bindings too.
void ExpectAllStatuses(const SnmpPdu& pdu, int32_t status) {
  for (int i = 0; i < SNMP_MAX_VARBINDS; ++i) {
    EXPECT_EQ(status, pdu.varBinds[i].status) << "binding " << i;
  }
}

// The length decides, not a terminator, so a value with wrong trailing bytes or an embedded zero
// does not compare equal by accident.
std::string Text(const SnmpVarBind& b) {
  return std::string(b.valueText, b.valueLen);
}

// Gives each test a new session, a running agent and an address that points at it. The agent cache
// is the one piece of state here that outlives a test, so it is emptied on both sides.
class RequestsTest : public ::testing::Test {
 protected:
  // The order counts: the agent must have started before its port can go into the link. The cache
  // is cleared because an entry left for the name "agent" would have a Get refused without being
  // sent.
  void SetUp() override {
    ASSERT_NE(nullptr, session_.get());
    ASSERT_TRUE(agent_.Start());
    link_ = std::make_unique<ClientLink>(agent_.Port(), "agent", 0);
    AgentCacheClearForTest();
  }
  void TearDown() override {
    OSTickClearFake();
    AgentCacheClearForTest();
  }
  agent::Faults& faults() { return agent_.faults(); }
  XportAddr* addr() { return &link_->addr; }

  SessionGuard session_;
  agent::Agent agent_;
  // Held by pointer because it can only be built once the agent's port is known.
  std::unique_ptr<ClientLink> link_;
};

// The record names five bindings, yet passing an identifier replaces them: the count drops from 5
// to 1, and the agent sees only sysName.
TEST_F(RequestsTest, GetWithIdentifierSendsOneBindingWhateverTheRecordHeld) {
  auto pdu = testkit::NewPdu();
  testkit::NameBindings(pdu.get(), {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0",
                                    "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.4.0",
                                    "1.3.6.1.2.1.1.5.0"});
  EXPECT_EQ(SNMP_OK,
            SNMPGet(session_.get(), addr(), kSysName, sizeof kSysName,
                    pdu.get()));
  EXPECT_EQ(1, pdu->varBindCount);
  EXPECT_EQ("vsnmp-agent", Text(pdu->varBinds[0]));
  const auto got = agent_.Received();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(SNMP_PDU_GET, got[0].pduType);
  EXPECT_EQ(1, got[0].varBindCount);
  EXPECT_EQ("vesperly", got[0].community);  // IP default, instance 0
  EXPECT_EQ(SNMP_OK, session_->lastStatus);
}

// A null identifier with length 0 means that the record's own bindings are to be sent. SNMPGet
// does not consult multiMode, so even split mode gives one reception and leaves splitCount at 0.
TEST_F(RequestsTest, PreparedBindingsGoInOneRequestWhateverTheMode) {
  session_->multiMode = SNMP_MULTI_SPLIT;
  auto pdu = testkit::NewPdu();
  testkit::NameBindings(pdu.get(), {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0",
                                    "1.3.6.1.2.1.1.6.0"});
  EXPECT_EQ(SNMP_OK, SNMPGet(session_.get(), addr(), nullptr, 0, pdu.get()));
  EXPECT_EQ(1u, agent_.ReceivedCount());
  EXPECT_EQ(3, pdu->varBindCount);
  EXPECT_EQ("loopback", Text(pdu->varBinds[2]));
  EXPECT_EQ(0, session_->splitCount);
}

TEST_F(RequestsTest, GetNextWalksToTheNextVariable) {
  auto pdu = testkit::NewPdu();
  EXPECT_EQ(SNMP_OK, SNMPGetNext(session_.get(), addr(), kSysDescr,
                                 sizeof kSysDescr, pdu.get()));
  // The variable after sysDescr.0 in the agent is sysObjectID.0. The comparison covers the whole
  // SnmpOid, including the part beyond its count, so unused arcs must be equal as well.
  const SnmpOid objectId = testkit::Oid("1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(0, std::memcmp(&objectId, &pdu->varBinds[0].name, sizeof objectId));
  EXPECT_EQ(SNMP_PDU_GETNEXT, agent_.Received()[0].pduType);
}

// Each refused call must report the same status in three places: its result, the session's
// lastStatus and all the binding statuses. None of them may reach the network, which the two
// counts after the loop confirm.
TEST_F(RequestsTest, ArgumentChecks) {
  // The first arc of an object identifier can only be 0, 1 or 2, so one that starts with 7 has no
  // valid form.
  const uint8_t badArcs[] = {7, 3, 6};
  const uint8_t* withNull[] = {kSysDescr, nullptr};
  const uint8_t* good[] = {kSysDescr, kSysName};
  const uint8_t* withBad[] = {kSysDescr, badArcs};
  const uint8_t lengths[] = {sizeof kSysDescr, sizeof kSysName};
  const uint8_t zeroLength[] = {sizeof kSysDescr, 0};
  const uint8_t badLengths[] = {sizeof kSysDescr, sizeof badArcs};
  struct Case {
    const char* what;
    std::function<int32_t(SnmpSession*, XportAddr*, SnmpPdu*)> call;
    // Goes into varBindCount before the call. It matters to the rows that pass no identifier; in
    // the others it is a marker that shows whether the count was replaced.
    uint8_t preparedCount;
    int32_t status;
    int32_t varBindCountAfter;  // -1: not looked at
  } cases[] = {
      {"get, no address",
       [&](auto s, auto, auto p) { return SNMPGet(s, nullptr, kSysDescr, 9, p); },
       1, SNMP_ERR_BADARG, -1},
      {"get, prepared count 0",
       [&](auto s, auto a, auto p) { return SNMPGet(s, a, nullptr, 0, p); },
       0, SNMP_ERR_BADCOUNT, -1},
      {"getnext, prepared count 21",
       [&](auto s, auto a, auto p) { return SNMPGetNext(s, a, nullptr, 0, p); },
       21, SNMP_ERR_BADCOUNT, -1},
      {"set, identifier that does not convert",
       [&](auto s, auto a, auto p) { return SNMPSet(s, a, badArcs, 3, p); },
       5, SNMP_ERR_BADARG, 1},
      {"get, identifier of length 0",
       [&](auto s, auto a, auto p) { return SNMPGet(s, a, kSysDescr, 0, p); },
       5, SNMP_ERR_BADARG, 1},
      {"getmulti, prepared count 21",
       [&](auto s, auto a, auto p) {
         return SNMPGetMulti(s, a, nullptr, nullptr, 0, p);
       },
       21, SNMP_ERR_BADCOUNT, -1},
      {"getmulti, count 0",
       [&](auto s, auto a, auto p) {
         return SNMPGetMulti(s, a, good, lengths, 0, p);
       },
       1, SNMP_ERR_BADCOUNT, -1},
      {"getmulti, count 21",
       [&](auto s, auto a, auto p) {
         return SNMPGetMulti(s, a, good, lengths, 21, p);
       },
       1, SNMP_ERR_BADCOUNT, -1},
      {"getnextmulti, no lengths",
       [&](auto s, auto a, auto p) {
         return SNMPGetNextMulti(s, a, good, nullptr, 2, p);
       },
       1, SNMP_ERR_BADARG, -1},
      {"setmulti, null identifier at 1",
       [&](auto s, auto a, auto p) {
         return SNMPSetMulti(s, a, withNull, lengths, 2, p);
       },
       7, SNMP_ERR_BADARG, 2},
      {"getmulti, length 0 at 1",
       [&](auto s, auto a, auto p) {
         return SNMPGetMulti(s, a, good, zeroLength, 2, p);
       },
       7, SNMP_ERR_BADARG, 2},
      {"getmulti, identifier at 1 does not convert",
       [&](auto s, auto a, auto p) {
         return SNMPGetMulti(s, a, withBad, badLengths, 2, p);
       },
       7, SNMP_ERR_BADARG, 2},
      {"getmulti, no address",
       [&](auto s, auto, auto p) {
         return SNMPGetMulti(s, nullptr, good, lengths, 2, p);
       },
       1, SNMP_ERR_BADARG, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pdu = testkit::NewPdu();
    pdu->varBindCount = c.preparedCount;
    // A value that no row expects, so a call that forgot to store its status would be noticed.
    session_->lastStatus = 12345;
    EXPECT_EQ(c.status, c.call(session_.get(), addr(), pdu.get()));
    EXPECT_EQ(c.status, session_->lastStatus);
    ExpectAllStatuses(*pdu, c.status);
    if (c.varBindCountAfter >= 0) {
      // The count now follows the identifiers passed, 1 or 2, in place of the prepared 5 or 7,
      // although the conversion failed.
      EXPECT_EQ(c.varBindCountAfter, pdu->varBindCount);
    }
    // A failure at binding 1 leaves binding 0 converted.
    if (c.varBindCountAfter == 2) {
      // sysDescr.0 has nine arcs, but the record joins the first two into one (1 * 40 + 3 = 43),
      // which leaves 8.
      EXPECT_EQ(8, pdu->varBinds[0].name.count);
    }
    // A null session or record: refused without a crash.
    EXPECT_EQ(SNMP_ERR_BADARG, c.call(nullptr, addr(), pdu.get()));
    // A missing record outranks the row's own error: "getmulti, count 0" gives SNMP_ERR_BADCOUNT
    // above and SNMP_ERR_BADARG here.
    EXPECT_EQ(SNMP_ERR_BADARG, c.call(session_.get(), addr(), nullptr));
  }
  // Checked once for the whole table, as both counters start at 0 and no row may move them.
  EXPECT_EQ(0u, agent_.ReceivedCount());
  EXPECT_EQ(0, session_->sentCount);
}

TEST_F(RequestsTest, NullAddressStillSetsTypeAndWriteCommunity) {
  auto pdu = testkit::NewPdu();
  // The type and the write community are filled in before the address is refused, so even a failed
  // call changes the record. The two checks below fix that order.
  EXPECT_EQ(SNMP_ERR_BADARG,
            SNMPSet(session_.get(), nullptr, kSysName, sizeof kSysName,
                    pdu.get()));
  EXPECT_EQ(SNMP_PDU_SET, pdu->pduType);
  // Compared without printing: the default may be a user's credential.
  EXPECT_TRUE(std::strcmp(defaultWriteCommunity(), pdu->community) == 0);
}

TEST_F(RequestsTest, CommandMultiArgumentChecks) {
  auto pdu = testkit::NewPdu();
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPCommandMulti(nullptr, addr(), pdu.get()));
  // The marker shows that a null record is still reported through the session, which exists in
  // this call.
  session_->lastStatus = 99;
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPCommandMulti(session_.get(), addr(), nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, session_->lastStatus);
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPCommandMulti(session_.get(), nullptr, pdu.get()));
  // More bindings than the record holds are refused, never read.
  for (int32_t mode : {SNMP_MULTI_WHOLE, SNMP_MULTI_FALLBACK, SNMP_MULTI_SPLIT}) {
    // The count is refused with the same status in the three modes, so it must be checked on the
    // split path as well as on the path that sends the record whole.
    session_->multiMode = mode;
    pdu->varBindCount = 21;
    pdu->pduType = SNMP_PDU_GET;
    EXPECT_EQ(SNMP_ERR_BADCOUNT,
              SNMPCommandMulti(session_.get(), addr(), pdu.get()));
    EXPECT_EQ(SNMP_ERR_BADCOUNT, session_->lastStatus);
  }
  EXPECT_EQ(0u, agent_.ReceivedCount());
}

// SNMPCommandMulti reports a failure in its result alone: the per-binding
// statuses stay as the caller or the decoder left them.
TEST_F(RequestsTest, CommandMultiFailuresLeaveStatusesAlone) {
  faults().silent = true;
  // A new session sends twice, first with the short wait and then with the long one, so a silent
  // request costs about 20 + 40 = 60 ms here instead of 1100.
  session_->shortTimeoutMs = 20;
  session_->longTimeoutMs = 40;
  struct Case {
    const char* what;
    bool nullAddress;
    uint8_t count;
    int32_t mode;
    int32_t status;
  } cases[] = {
      {"null address", true, 2, SNMP_MULTI_FALLBACK, SNMP_ERR_BADARG},
      {"count 21", false, 21, SNMP_MULTI_SPLIT, SNMP_ERR_BADCOUNT},
      {"silent, whole", false, 2, SNMP_MULTI_WHOLE, SNMP_ERR_NORESPONSE},
      {"silent, split", false, 2, SNMP_MULTI_SPLIT, SNMP_ERR_NORESPONSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cache is shared by all calls in the process, so an entry made by one row would otherwise
    // reach the next.
    AgentCacheClearForTest();
    session_->multiMode = c.mode;
    auto pdu = testkit::NewPdu();
    pdu->pduType = SNMP_PDU_GETNEXT;
    testkit::NameBindings(pdu.get(), {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"});
    // Replaces the count that NameBindings set. It must come after that call, or the row with 21
    // would run with 2.
    pdu->varBindCount = c.count;
    for (int i = 0; i < SNMP_MAX_VARBINDS; ++i) {
      pdu->varBinds[i].valueType = SNMP_TYPE_NULL;
      // A different value for each binding, so a status that was moved to another binding shows up
      // as well as one that was overwritten.
      pdu->varBinds[i].status = 0x1234 + i;
    }
    EXPECT_EQ(c.status, SNMPCommandMulti(session_.get(),
                                         c.nullAddress ? nullptr : addr(),
                                         pdu.get()));
    EXPECT_EQ(c.status, session_->lastStatus);
    for (int i = 0; i < SNMP_MAX_VARBINDS; ++i) {
      EXPECT_EQ(0x1234 + i, pdu->varBinds[i].status) << "binding " << i;
    }
  }
}

// A split whose request is refused by the cache leaves the private copy as
// the caller's record had it: the header copied back is the caller's own,
// and errorIndex keeps the failed position because the caller's own
// errorStatus is not 0.
TEST_F(RequestsTest, SplitRefusedByTheCacheCopiesBackTheCallersHeader) {
  // Silence is a backstop: if the cache let a request through, the agent would still count it, and
  // the check for 0 receptions would fail.
  faults().silent = true;
  session_->multiMode = SNMP_MULTI_SPLIT;
  // The entry is made from name and node. The second link below has the same name but instance 5,
  // so its refusal shows that the instance is not part of the key.
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(addr()->name, addr()->node));
  ClientLink other(agent_.Port(), "agent", 5);  // same agent, another record
  auto pdu = testkit::NewPdu();
  pdu->pduType = SNMP_PDU_GET;
  testkit::NameBindings(pdu.get(), {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0",
                                    "1.3.6.1.2.1.1.6.0"});
  // These header values differ from what a new request or an answer would carry, so finding them
  // afterwards proves that they came from this record.
  pdu->version = 3;
  pdu->requestId = 321;
  pdu->errorStatus = 4;
  pdu->errorIndex = 9;
  std::strcpy(pdu->community, "ops");
  pdu->varBinds[0].valueType = SNMP_TYPE_NULL;
  pdu->varBinds[0].status = 0x4321;
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPCommandMulti(session_.get(), &other.addr, pdu.get()));
  EXPECT_EQ(0u, agent_.ReceivedCount());
  EXPECT_EQ(3, pdu->version);
  EXPECT_EQ(321, pdu->requestId);
  EXPECT_EQ(4, pdu->errorStatus);
  // The position is counted from 1, so binding 0 gives 1; the 9 put in above has been replaced.
  EXPECT_EQ(1, pdu->errorIndex);
  EXPECT_STREQ("ops", pdu->community);  // never completed
  EXPECT_EQ(SNMP_PDU_GET, pdu->pduType);
  EXPECT_EQ(3, pdu->varBindCount);
  EXPECT_EQ(0x4321, pdu->varBinds[0].status);
  // The split is counted when it begins, even though the cache then refuses its first request and
  // nothing is sent.
  EXPECT_EQ(1, session_->splitCount);
  EXPECT_EQ(0, session_->sentCount);
}

// IP records filled with no name and no node are told apart by their
// destination, so a silent one does not refuse Gets to a live one; named
// records keep the key of name and node whatever their destination.
TEST_F(RequestsTest, SilentUnnamedAgentDoesNotBlockAnother) {
  // Tells what a Get to the live agent gives after one to a silent agent with the same name has
  // failed. Only the row with a real name expects the live agent to be refused too.
  struct Case {
    const char* name;
    int32_t liveResult;
    size_t liveReceived;
  } const cases[] = {
      {nullptr, SNMP_OK, 1},
      {"", SNMP_OK, 1},
      {"agent", SNMP_ERR_NORESPONSE, 0},
  };
  session_->shortTimeoutMs = 10;
  session_->longTimeoutMs = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "null name" : c.name);
    AgentCacheClearForTest();
    agent_.ClearReceived();
    // A socket that nothing reads or answers from, so requests to its port run through both waits.
    testkit::UdpEndpoint silent;
    ClientLink dead(silent.port(), c.name);
    ClientLink live(agent_.Port(), c.name);
    auto pdu = testkit::NewPdu();
    // This silence enters the dead agent in the cache. Its key is the destination when the name is
    // null or empty, and otherwise the name and node, which the live link below shares in the
    // "agent" row.
    EXPECT_EQ(SNMP_ERR_NORESPONSE, SNMPGet(session_.get(), &dead.addr,
                                           kSysName, sizeof kSysName,
                                           pdu.get()));
    EXPECT_EQ(c.liveResult, SNMPGet(session_.get(), &live.addr, kSysName,
                                    sizeof kSysName, pdu.get()));
    EXPECT_EQ(c.liveReceived, agent_.ReceivedCount());
    // The dead agent itself is still refused at once.
    const int32_t sent = session_->sentCount;
    EXPECT_EQ(SNMP_ERR_NORESPONSE, SNMPGet(session_.get(), &dead.addr,
                                           kSysName, sizeof kSysName,
                                           pdu.get()));
    // No change in sentCount tells a refusal by the cache from another timeout, since both return
    // SNMP_ERR_NORESPONSE.
    EXPECT_EQ(sent, session_->sentCount);
  }
}

// The write default applies to SNMPSet alone; SNMPSetMulti takes the
// family's default through community completion.
TEST_F(RequestsTest, DefaultCommunitiesBySetAndFamily) {
  // The defaults are read from the environment once and kept, so the new values count only after
  // the reload.
  setenv("VANTSNMP_WRITE_COMMUNITY", "writer", 1);
  setenv("VANTSNMP_OTHER_COMMUNITY", "otherco", 1);
  CommunityReloadForTest();
  // Instance 3 adds a digit to the community and instance 0 below adds none, so the three expected
  // strings also show which link was used.
  ClientLink ip(agent_.Port(), "agent", 3, XPORT_FAMILY_IP);
  ClientLink ipx(agent_.Port(), "agent", 0, XPORT_FAMILY_IPX);
  // Family 6 on a loopback IP socket: any sender is taken, so the agent's
  // answers still arrive.
  testkit::FillLoopbackSockAddr(&ipx.addr, agent_.Port());

  auto pdu = testkit::NewPdu();
  pdu->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  std::strcpy(pdu->varBinds[0].valueText, "here");
  pdu->varBinds[0].valueLen = 4;
  const OidList list(kSysLocation);
  EXPECT_EQ(SNMP_OK, SNMPSet(session_.get(), &ip.addr, kSysLocation,
                             sizeof kSysLocation, pdu.get()));
  // The call before left its completed community, "writer3", in the record. Only an empty field
  // makes the next operation choose a default, so it has to be cleared here and again below.
  pdu->community[0] = '\0';
  EXPECT_EQ(SNMP_OK, SNMPSetMulti(session_.get(), &ipx.addr, list.oids.data(),
                                  list.lengths.data(), 1, pdu.get()));
  pdu->community[0] = '\0';
  EXPECT_EQ(SNMP_OK, SNMPSetMulti(session_.get(), &ip.addr, list.oids.data(),
                                  list.lengths.data(), 1, pdu.get()));
  const auto got = agent_.Received();
  ASSERT_EQ(3u, got.size());
  // SNMPSet took "writer" and appended instance 3. The last request uses the same link through
  // SNMPSetMulti and carries "vesperly3", so the write override did not reach it.
  EXPECT_EQ("writer3", got[0].community);
  EXPECT_EQ("otherco", got[1].community);
  EXPECT_EQ("vesperly3", got[2].community);
  for (const auto& r : got) EXPECT_EQ(SNMP_PDU_SET, r.pduType);

  // The fixture's TearDown does not touch the environment, so the built-in defaults are put back
  // here for the tests that follow.
  unsetenv("VANTSNMP_WRITE_COMMUNITY");
  unsetenv("VANTSNMP_OTHER_COMMUNITY");
  CommunityReloadForTest();
}

// What goes on the wire: NULL values for Get and GetNext, whatever the
// record held; the caller's values for Set.
TEST_F(RequestsTest, ValuesSentByRequestType) {
  // Filled by the peer's handler and read by the test, hence the lock below. The records are kept
  // as copies because the handler only has a reference to the request.
  std::vector<std::unique_ptr<SnmpPdu>> seen;
  std::mutex seenLock;
  testkit::ScriptedAgent peer([&](testkit::ScriptedAgent& self,
                                  const testkit::Datagram& in,
                                  const SnmpPdu& req, int) {
    {
      std::lock_guard<std::mutex> hold(seenLock);
      // Stored before the reply goes out, so once a call has returned with an answer its request
      // is already in the list.
      seen.push_back(std::make_unique<SnmpPdu>(req));
    }
    // A GetNext answer has to name a later variable. Echoing the name asked would be taken for a
    // stray, and the call would time out.
    self.Reply(in, req.pduType == SNMP_PDU_GETNEXT ? testkit::AnswerNext(req)
                                                   : testkit::AnswerFor(req));
  });
  ClientLink link(peer.port());
  const OidList list(kSysContact, kSysName);
  auto prepare = [] {
    auto pdu = testkit::NewPdu();
    for (int i = 0; i < 2; ++i) {
      // Real values in the record, so that a Get which passed them on would be caught by the
      // checks for NULL below.
      pdu->varBinds[i].valueType = SNMP_TYPE_INTEGER;
      pdu->varBinds[i].intValue = 55 + i;
    }
    return pdu;
  };
  auto a = prepare();
  ASSERT_EQ(SNMP_OK, SNMPGetMulti(session_.get(), &link.addr, list.oids.data(),
                                  list.lengths.data(), 2, a.get()));
  auto b = prepare();
  ASSERT_EQ(SNMP_OK, SNMPGetNext(session_.get(), &link.addr, kSysName,
                                 sizeof kSysName, b.get()));
  auto c = prepare();
  ASSERT_EQ(SNMP_OK, SNMPSetMulti(session_.get(), &link.addr, list.oids.data(),
                                  list.lengths.data(), 2, c.get()));
  std::lock_guard<std::mutex> hold(seenLock);
  // One request for each of the three calls, in order: the indexes 0, 1 and 2 below rely on there
  // being no retransmission.
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(2, seen[0]->varBindCount);
  EXPECT_EQ(SNMP_TYPE_NULL, seen[0]->varBinds[0].valueType);
  EXPECT_EQ(SNMP_TYPE_NULL, seen[0]->varBinds[1].valueType);
  EXPECT_EQ(SNMP_TYPE_NULL, seen[1]->varBinds[0].valueType);
  EXPECT_EQ(SNMP_PDU_SET, seen[2]->pduType);
  EXPECT_EQ(SNMP_TYPE_INTEGER, seen[2]->varBinds[0].valueType);
  // The caller's own numbers, 55 and 56, arrive unchanged and in order, so the Set did not replace
  // them with NULL as the Gets did.
  EXPECT_EQ(55u, seen[2]->varBinds[0].intValue);
  EXPECT_EQ(56u, seen[2]->varBinds[1].intValue);
}

TEST_F(RequestsTest, SetReachesTheAgentAndReadOnlyIsAnAgentError) {
  auto pdu = testkit::NewPdu();
  pdu->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  std::strcpy(pdu->varBinds[0].valueText, "renamed");
  pdu->varBinds[0].valueLen = 7;
  ASSERT_EQ(SNMP_OK, SNMPSet(session_.get(), addr(), kSysName, sizeof kSysName,
                             pdu.get()));
  // A separate record, so the text compared below can only come from the agent and not from the
  // value just set.
  auto check = testkit::NewPdu();
  ASSERT_EQ(SNMP_OK, SNMPGet(session_.get(), addr(), kSysName, sizeof kSysName,
                             check.get()));
  EXPECT_EQ("renamed", Text(check->varBinds[0]));

  auto readOnly = testkit::NewPdu();
  readOnly->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  readOnly->varBinds[0].valueLen = 1;
  readOnly->varBinds[0].valueText[0] = 'x';
  EXPECT_EQ(SNMP_AGENT_ERR_READONLY,
            SNMPSet(session_.get(), addr(), kSysDescr, sizeof kSysDescr,
                    readOnly.get()));
  // Agent-class: the decoder's statuses stay.
  EXPECT_EQ(SNMP_AGENT_ERR_READONLY, readOnly->varBinds[0].status);
  // The request had one binding. The entries beyond it are marked as unanswered instead of taking
  // the agent's error, which is how an agent error differs from a local failure.
  EXPECT_EQ(SNMP_VB_UNANSWERED, readOnly->varBinds[1].status);
  EXPECT_EQ(SNMP_AGENT_ERR_READONLY, session_->lastStatus);
}

// ---- Multi-variable modes ----

TEST_F(RequestsTest, WholeModeTooBigWithoutBindingsStaysAgentTooBig) {
  // The handler builds its refusal by hand, so the lengths must add up. The PDU holds 4 + 3 + 3 =
  // 10 octets, and the message holds 3 + 3 for version and community plus 2 + 10 for the PDU,
  // which is 18. The request id is copied in, high octet first, or the answer would be dropped as
  // a stray.
  testkit::ScriptedAgent peer([](testkit::ScriptedAgent& self,
                                 const testkit::Datagram& in,
                                 const SnmpPdu& req, int) {
    // A GetResponse with no variable-bindings element at all; an empty
    // one would not decode.
    const std::vector<uint8_t> message = {
        0x30, 18,                                   // message
        0x02, 0x01, 0x00, 0x04, 0x01, 'p',          // version, community
        0xA2, 10,                                   // GetResponse
        0x02, 0x02, static_cast<uint8_t>(req.requestId >> 8),
        static_cast<uint8_t>(req.requestId & 0xFF),  // request-id
        0x02, 0x01, 0x01,                           // error-status tooBig
        0x02, 0x01, 0x00};                          // error-index
    self.Reply(in, message);
  });
  ClientLink link(peer.port());
  session_->multiMode = SNMP_MULTI_WHOLE;
  const OidList list(kSysDescr, kSysName, kSysLocation);
  auto pdu = testkit::NewPdu();
  // With no bindings in the refusal the agent's own code is returned. When the agent echoes the
  // bindings, whole mode reports SNMP_ERR_MULTITOOBIG instead, as a row of MultiModes shows.
  EXPECT_EQ(SNMP_AGENT_ERR_TOOBIG,
            SNMPGetMulti(session_.get(), &link.addr, list.oids.data(),
                         list.lengths.data(), 3, pdu.get()));
  // The record now holds the decoded answer, so the caller's count of 3 is gone and must be set
  // again before the record is reused.
  EXPECT_EQ(0, pdu->varBindCount);
}

// Every multi-variable strategy against the agent: what each mode makes of
// an agent that answers, refuses the whole request as too big, reports an
// agent error, or stays silent. Each row also checks what the caller's
// record holds afterwards.
TEST_F(RequestsTest, MultiModes) {
  enum class Op { kGet, kGetNext, kSet };
  // The first three are behaviours of the agent. The last is set up in the caller's record, and
  // the request fails before anything is sent.
  enum class Fault { kNone, kTooBigAboveOne, kSilent, kTooLargeToEncode };
  using Check = std::function<void(const SnmpPdu& pdu,
                                   const std::vector<agent::Reception>& got,
                                   long tookMs, XportAddr* addr)>;
  const OidList one(kSysDescr);
  const OidList three(kSysDescr, kSysName, kSysLocation);
  // The unknown name stands in the middle, so a row can tell the binding before the error, the
  // failing one and the one after it apart.
  const OidList missing(kSysDescr, kMissing, kSysLocation);
  const OidList writable(kSysContact, kSysName, kSysLocation);
  const OidList two(kSysDescr, kSysName);
  const Check descrAnswered = [](const SnmpPdu& pdu, const auto&, long,
                                 XportAddr*) {
    EXPECT_EQ(kDescrText, Text(pdu.varBinds[0]));
  };
  // One row gives the mode, the operation and the fault, then what must come out. The sends are
  // compared both with the agent's receptions and with the session's counter, so they include
  // retransmissions.
  struct Case {
    const char* what;
    int32_t mode;
    Op op;
    Fault fault;
    const OidList& names;
    int32_t result;
    size_t sends;
    int32_t splits;
    Check check;
  } const cases[] = {
      // One binding is one request in every mode, and never a split.
      {"one binding, whole", SNMP_MULTI_WHOLE, Op::kGet, Fault::kNone, one,
       SNMP_OK, 1, 0, descrAnswered},
      {"one binding, fallback", SNMP_MULTI_FALLBACK, Op::kGet, Fault::kNone,
       one, SNMP_OK, 1, 0, descrAnswered},
      {"one binding, split", SNMP_MULTI_SPLIT, Op::kGet, Fault::kNone, one,
       SNMP_OK, 1, 0, descrAnswered},
      {"one binding, mode 0", 0, Op::kGet, Fault::kNone, one, SNMP_OK, 1, 0,
       descrAnswered},
      {"one binding, mode -7", -7, Op::kGet, Fault::kNone, one, SNMP_OK, 1, 0,
       descrAnswered},

      {"whole, agent's tooBig echoing the bindings", SNMP_MULTI_WHOLE,
       Op::kGet, Fault::kTooBigAboveOne, three, SNMP_ERR_MULTITOOBIG, 1, 0,
       [](const SnmpPdu& pdu, const auto&, long, XportAddr*) {
         EXPECT_EQ(SNMP_PDU_RESPONSE, pdu.pduType);  // the agent's answer
         EXPECT_EQ(1, pdu.errorStatus);
         EXPECT_EQ(3, pdu.varBindCount);
         // SNMP_ERR_MULTITOOBIG is not of the agent class, so it covers the statuses that the
         // decoder had set from the answer.
         ExpectAllStatuses(pdu, SNMP_ERR_MULTITOOBIG);
       }},
      {"whole, request too large to encode", SNMP_MULTI_WHOLE, Op::kSet,
       Fault::kTooLargeToEncode, writable, SNMP_ERR_MULTITOOBIG, 0, 0,
       nullptr},

      {"fallback, tooBig then each binding alone", SNMP_MULTI_FALLBACK,
       Op::kGet, Fault::kTooBigAboveOne, three, SNMP_OK, 4, 1,
       [](const SnmpPdu& pdu, const auto& got, long, XportAddr*) {
         // One whole request and three of a single binding make 4. The first is refused for having
         // more than one binding, and the other three pass the same limit.
         ASSERT_EQ(4u, got.size());
         EXPECT_EQ(3, got[0].varBindCount);
         for (int i = 1; i < 4; ++i) EXPECT_EQ(1, got[i].varBindCount);
         EXPECT_EQ(kDescrText, Text(pdu.varBinds[0]));
         EXPECT_EQ("vsnmp-agent", Text(pdu.varBinds[1]));
         EXPECT_EQ("loopback", Text(pdu.varBinds[2]));
         for (int i = 0; i < 3; ++i) EXPECT_EQ(SNMP_OK, pdu.varBinds[i].status);
         // The refusal carried error status 1. It must not remain in the header once the split has
         // answered every binding.
         EXPECT_EQ(0, pdu.errorStatus);
         EXPECT_EQ(0, pdu.errorIndex);
         EXPECT_EQ(SNMP_PDU_RESPONSE, pdu.pduType);
         EXPECT_EQ(7777, pdu.requestId);  // the caller's, not an answer's
         EXPECT_EQ(3, pdu.varBindCount);
       }},
      {"fallback keeps an agent error without splitting", SNMP_MULTI_FALLBACK,
       Op::kGet, Fault::kNone, missing, SNMP_AGENT_ERR_NOSUCHNAME, 1, 0,
       [](const SnmpPdu& pdu, const auto&, long, XportAddr*) {
         EXPECT_EQ(SNMP_PDU_RESPONSE, pdu.pduType);
         // The error index counts from 1, so 2 stands for varBinds[1], the unknown name.
         EXPECT_EQ(2, pdu.errorIndex);
         EXPECT_EQ(SNMP_OK, pdu.varBinds[0].status);
         EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, pdu.varBinds[1].status);
         EXPECT_EQ(SNMP_VB_UNANSWERED, pdu.varBinds[2].status);
       }},

      {"split stops at the first agent error", SNMP_MULTI_SPLIT, Op::kGet,
       Fault::kNone, missing, SNMP_AGENT_ERR_NOSUCHNAME, 2, 1,
       [](const SnmpPdu& pdu, const auto& got, long, XportAddr*) {
         ASSERT_EQ(2u, got.size());  // binding 2 was never sent
         EXPECT_EQ(1, got[0].varBindCount);
         // Each request of a split has its own id, so a late answer to binding 0 cannot be taken
         // for the answer to binding 1.
         EXPECT_NE(got[0].requestId, got[1].requestId);
         EXPECT_EQ(kDescrText, Text(pdu.varBinds[0]));
         EXPECT_EQ(SNMP_OK, pdu.varBinds[0].status);
         EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, pdu.varBinds[1].status);
         const SnmpOid name = testkit::Oid("1.3.6.1.2.1.1.99.0");
         EXPECT_EQ(0, std::memcmp(&name, &pdu.varBinds[1].name, sizeof name));
         // Binding 2 as the request operation left it.
         EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[2].valueType);
         EXPECT_EQ(0, pdu.varBinds[2].status);
         EXPECT_EQ(2, pdu.errorStatus);
         // The agent saw a request with a single binding, so an index of 2 can only be the
         // position in the caller's record.
         EXPECT_EQ(2, pdu.errorIndex);
         // The rest of the header is the error answer's: the type, and the
         // community as completed for binding 1 (the caller's was empty).
         EXPECT_EQ(SNMP_PDU_RESPONSE, pdu.pduType);
         EXPECT_NE('\0', pdu.community[0]);
         // Unlike the rest of the header, the id is the caller's own, because a split has several
         // ids and none of them stands for the whole.
         EXPECT_EQ(7777, pdu.requestId);
         EXPECT_EQ(3, pdu.varBindCount);
       }},
      {"split, every binding answered", SNMP_MULTI_SPLIT, Op::kGetNext,
       Fault::kNone, three, SNMP_OK, 3, 1,
       [](const SnmpPdu& pdu, const auto&, long, XportAddr*) {
         // With GetNext each request moves on by one variable from its own name, so the three
         // results are the successors of the names asked and not the values of those names.
         EXPECT_EQ(SNMP_TYPE_OID, pdu.varBinds[0].valueType);  // sysObjectID
         EXPECT_EQ("loopback", Text(pdu.varBinds[1]));         // after sysName
         EXPECT_EQ(SNMP_TYPE_INTEGER, pdu.varBinds[2].valueType);  // sysServices
       }},

      // A new session's waits: the whole request twice (100 ms, 1000 ms),
      // then binding 0 with all its attempts too, as the unanswered whole
      // request left the address unmarked: 100 ms, 1000 ms again.
      {"fallback, GetNext to a silent agent", SNMP_MULTI_FALLBACK,
       Op::kGetNext, Fault::kSilent, three, SNMP_ERR_NORESPONSE, 4, 1,
       [](const SnmpPdu& pdu, const auto& got, long tookMs, XportAddr* addr) {
         ASSERT_EQ(4u, got.size());
         EXPECT_EQ(3, got[0].varBindCount);
         EXPECT_EQ(3, got[1].varBindCount);
         EXPECT_EQ(1, got[2].varBindCount);
         EXPECT_EQ(1, got[3].varBindCount);
         // The second whole request is followed by the long wait of 1000 ms; 50 ms are allowed for
         // timer and thread delays.
         EXPECT_GE(MsBetween(got[1].when, got[2].when), 950);
         EXPECT_LT(MsBetween(got[2].when, got[3].when), 900);  // short wait
         // Four waits add up to 100 + 1000 + 100 + 1000 = 2200 ms, less 50 ms of tolerance. The
         // upper bound is wide because a loaded machine may be slow.
         EXPECT_GE(tookMs, 2150);
         EXPECT_LE(tookMs, 5000);
         EXPECT_EQ(0, pdu.errorStatus);
         EXPECT_EQ(0, pdu.errorIndex);
         EXPECT_EQ(SNMP_PDU_GETNEXT, pdu.pduType);
         // Binding 0 comes back as it was sent.
         EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[0].valueType);
         // The eight arcs of sysDescr.0 as the record stores them; an unanswered binding must not
         // lose its name.
         EXPECT_EQ(8, pdu.varBinds[0].name.count);
         ExpectAllStatuses(pdu, SNMP_ERR_NORESPONSE);
         // Binding 0's own silence marks the address.
         EXPECT_EQ(1, addr->unresponsive);
       }},
      // The whole GetRequest's silence does not put the agent in the cache:
      // binding 0 goes out with all its attempts, and only its silence
      // enters the agent.
      {"fallback, Get to a silent agent", SNMP_MULTI_FALLBACK, Op::kGet,
       Fault::kSilent, two, SNMP_ERR_NORESPONSE, 4, 1,
       [this](const SnmpPdu& pdu, const auto& got, long, XportAddr* addr) {
         ASSERT_EQ(4u, got.size());
         EXPECT_EQ(2, got[1].varBindCount);
         EXPECT_EQ(1, got[2].varBindCount);
         EXPECT_EQ(1, got[3].varBindCount);
         // The header copied back is binding 0's request: errorStatus 0,
         // hence errorIndex 0 as well.
         EXPECT_EQ(0, pdu.errorStatus);
         EXPECT_EQ(0, pdu.errorIndex);
         EXPECT_EQ(SNMP_PDU_GET, pdu.pduType);
         ExpectAllStatuses(pdu, SNMP_ERR_NORESPONSE);
         EXPECT_EQ(1, addr->unresponsive);
         // The entry was made by the silence of binding 0. Had the whole request made it, binding
         // 0 would have been refused, and only 2 receptions would have been counted.
         EXPECT_EQ(1, AgentCacheLookup(addr->name, addr->node));
         // And a plain SNMPGet within 4000 ms is refused at once.
         auto single = testkit::NewPdu();
         // Timed because the status alone proves nothing: a real timeout gives the same one but
         // would take about 1100 ms, far above the 300 allowed below.
         const Clock::time_point start = Clock::now();
         EXPECT_EQ(SNMP_ERR_NORESPONSE,
                   SNMPGet(session_.get(), addr, kSysDescr, sizeof kSysDescr,
                           single.get()));
         EXPECT_LE(MsBetween(start, Clock::now()), 300);
         ExpectAllStatuses(*single, SNMP_ERR_NORESPONSE);
         EXPECT_EQ(4u, agent_.ReceivedCount());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cache and the agent's receptions outlive a row, so both are emptied. Without that, a row
    // after a silent one could be refused unsent, and the expected number of sends would be wrong.
    AgentCacheClearForTest();
    agent_.ClearReceived();
    faults().silent = c.fault == Fault::kSilent;
    // A limit of 1 makes the agent refuse requests with two or more bindings, while 0 turns the
    // limit off.
    faults().tooBigAboveBindings = c.fault == Fault::kTooBigAboveOne ? 1 : 0;
    session_->multiMode = c.mode;
    // A new address for each row, as a silent row leaves its own marked unresponsive.
    ClientLink link(agent_.Port(), "agent", 0);
    auto pdu = testkit::NewPdu();
    // A marker the split rows look for afterwards, to show that the caller's id came back.
    pdu->requestId = 7777;
    if (c.fault == Fault::kTooLargeToEncode) {
      for (int i = 0; i < 3; ++i) {
        pdu->varBinds[i].valueType = SNMP_TYPE_OCTETSTRING;
        // Three values of 400 octets are 1200 before names and headers are added, which is more
        // than a request can hold. The row therefore expects no send at all.
        pdu->varBinds[i].valueLen = 400;
        std::memset(pdu->varBinds[i].valueText, 'v', 400);
      }
    }
    // The session serves all the rows, and its counters keep growing, so only the differences can
    // be compared.
    const int32_t sentBefore = session_->sentCount;
    const int32_t splitsBefore = session_->splitCount;
    // The three operations share one signature, which lets a single call below serve all of them.
    const auto run = c.op == Op::kGet       ? SNMPGetMulti
                     : c.op == Op::kGetNext ? SNMPGetNextMulti
                                            : SNMPSetMulti;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(c.result, run(session_.get(), &link.addr, c.names.oids.data(),
                            c.names.lengths.data(), c.names.count(),
                            pdu.get()));
    const long tookMs = MsBetween(start, Clock::now());
    EXPECT_EQ(c.result, session_->lastStatus);
    EXPECT_EQ(c.sends, agent_.ReceivedCount());
    EXPECT_EQ(static_cast<int32_t>(c.sends), session_->sentCount - sentBefore);
    EXPECT_EQ(c.splits, session_->splitCount - splitsBefore);
    // A row may give no check of its own; then the result and the counters above are all it tests.
    if (c.check) c.check(*pdu, agent_.Received(), tookMs, &link.addr);
  }
}

// Fallback sends the whole request from the caller's own record and, when
// the agent refuses it as too big, splits from that record as it was. The
// refusal here carries no bindings, so a split that started from the
// refusal would have no names to send; and each binding's request
// completes the caller's community afresh: with instance 0 a completion
// takes off one trailing digit 1 to 9, so completing an already completed
// community would send "public" instead of "public1".
TEST_F(RequestsTest, FallbackSplitStartsFromTheCallersRecord) {
  // Records the community of each request as it arrived, so the completion can be checked for the
  // whole request and for each single one.
  std::vector<std::string> communities;
  testkit::ScriptedAgent peer([&communities](testkit::ScriptedAgent& self,
                                             const testkit::Datagram& in,
                                             const SnmpPdu& req, int) {
    communities.emplace_back(req.community);
    // A single binding gets a proper answer. A larger request falls through to the refusal below,
    // which has no bindings.
    if (req.varBindCount == 1) {
      self.Reply(in, testkit::AnswerFor(req));
      return;
    }
    const std::vector<uint8_t> tooBig = {
        0x30, 18, 0x02, 0x01, 0x00, 0x04, 0x01, 'p', 0xA2, 10,
        0x02, 0x02, static_cast<uint8_t>(req.requestId >> 8),
        static_cast<uint8_t>(req.requestId & 0xFF),
        0x02, 0x01, 0x01, 0x02, 0x01, 0x00};
    self.Reply(in, tooBig);
  });
  ClientLink link(peer.port(), "agent", 0);
  session_->multiMode = SNMP_MULTI_FALLBACK;
  const OidList three(kSysDescr, kSysName, kSysLocation);
  auto pdu = testkit::NewPdu();
  pdu->requestId = 4321;
  // Completed with instance 0 this loses its last digit and becomes "public1". Completed a second
  // time it would lose the 1 as well.
  std::strcpy(pdu->community, "public12");
  EXPECT_EQ(SNMP_OK, SNMPGetMulti(session_.get(), &link.addr, three.oids.data(),
                                  three.lengths.data(), 3, pdu.get()));
  // Four equal entries: the whole request and the three of the split, each completed once from
  // "public12".
  EXPECT_EQ(std::vector<std::string>(4, "public1"), communities);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SNMP_TYPE_INTEGER, pdu->varBinds[i].valueType) << i;
    EXPECT_EQ(100u, pdu->varBinds[i].intValue) << i;  // binding 0 of its answer
  }
  // The last name is looked at because the refusal held no names: it can only have survived in the
  // caller's record.
  const SnmpOid name = testkit::Oid("1.3.6.1.2.1.1.6.0");
  EXPECT_EQ(0, std::memcmp(&name, &pdu->varBinds[2].name, sizeof name));
  EXPECT_EQ(4321, pdu->requestId);
  EXPECT_EQ(3, pdu->varBindCount);
}

// An agent that drops every answer above a size, as some do instead of
// answering tooBig: the whole request goes unanswered, and the one-binding
// requests that follow are sent with their attempts and answered. The
// agent is neither marked nor cached, since it answered.
TEST_F(RequestsTest, FallbackSplitsWhenTheWholeAnswerIsDropped) {
  // Lies between the sizes of an answer with one binding and one with three. The expected 5
  // requests and 3 answers would change if either fell on the other side.
  constexpr size_t kLargestAnswer = 64;
  testkit::ScriptedAgent peer([](testkit::ScriptedAgent& self,
                                 const testkit::Datagram& in,
                                 const SnmpPdu& req, int) {
    const std::vector<uint8_t> answer = testkit::AnswerFor(req);
    // Nothing is sent in place of a large answer, so to the caller it looks the same as an agent
    // that is down.
    if (answer.size() <= kLargestAnswer) self.Reply(in, answer);
  });
  ClientLink link(peer.port(), "agent", 0);
  session_->multiMode = SNMP_MULTI_FALLBACK;
  // Only the whole request runs out of time, so the test waits about 30 + 60 = 90 ms.
  session_->shortTimeoutMs = 30;
  session_->longTimeoutMs = 60;
  const OidList three(kSysDescr, kSysName, kSysLocation);
  auto pdu = testkit::NewPdu();
  pdu->requestId = 4321;
  EXPECT_EQ(SNMP_OK, SNMPGetMulti(session_.get(), &link.addr, three.oids.data(),
                                  three.lengths.data(), 3, pdu.get()));
  EXPECT_EQ(5, peer.Count());  // the whole request twice, each binding once
  EXPECT_EQ(5, session_->sentCount);
  // Only the single requests were answered: 5 sends less the 2 of the whole request.
  EXPECT_EQ(3, session_->answeredCount);
  EXPECT_EQ(1, session_->splitCount);
  const char* const names[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0",
                               "1.3.6.1.2.1.1.6.0"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SnmpOid name = testkit::Oid(names[i]);
    EXPECT_EQ(0, std::memcmp(&name, &pdu->varBinds[i].name, sizeof name));
    EXPECT_EQ(SNMP_TYPE_INTEGER, pdu->varBinds[i].valueType);
    EXPECT_EQ(100u, pdu->varBinds[i].intValue);  // binding 0 of its answer
    // The whole request's timeout must not remain in the statuses once the split has succeeded.
    EXPECT_EQ(SNMP_OK, pdu->varBinds[i].status);
  }
  EXPECT_EQ(0, pdu->errorStatus);
  EXPECT_EQ(0, pdu->errorIndex);
  EXPECT_EQ(SNMP_PDU_RESPONSE, pdu->pduType);
  EXPECT_EQ(4321, pdu->requestId);
  EXPECT_EQ(3, pdu->varBindCount);
  EXPECT_EQ(0, link.addr.unresponsive);
  EXPECT_EQ(0, AgentCacheLookup(link.addr.name, link.addr.node));
}

TEST_F(RequestsTest, LateAnswerAndWrongIdThroughTheAgent) {
  // The agent ignores the first request, so the answer comes to the second one, and lastRetries
  // must be 1.
  faults().dropFirst = 1;
  auto pdu = testkit::NewPdu();
  EXPECT_EQ(SNMP_OK, SNMPGet(session_.get(), addr(), kSysDescr,
                             sizeof kSysDescr, pdu.get()));
  EXPECT_EQ(1, session_->lastRetries);
  faults().dropFirst = 0;
  // The agent now sends a wrong id ahead of the right answer. That stray has to be passed over
  // within the same wait, without a second send.
  faults().wrongIdFirst = true;
  faults().answerTwice = true;
  auto again = testkit::NewPdu();
  EXPECT_EQ(SNMP_OK, SNMPGet(session_.get(), addr(), kSysName, sizeof kSysName,
                             again.get()));
  EXPECT_EQ("vsnmp-agent", Text(again->varBinds[0]));
  // Zero shows that the stray neither ended the wait nor counted as an attempt.
  EXPECT_EQ(0, session_->lastRetries);
  // The duplicate answer left on the socket is drained by the next request.
  faults().wrongIdFirst = false;
  faults().answerTwice = false;
  auto third = testkit::NewPdu();
  EXPECT_EQ(SNMP_OK, SNMPGet(session_.get(), addr(), kSysLocation,
                             sizeof kSysLocation, third.get()));
  // Had the leftover duplicate been accepted, the text would be "vsnmp-agent", the answer to the
  // request before.
  EXPECT_EQ("loopback", Text(third->varBinds[0]));
}

// Answers that do not decode are treated as silence. They neither end the call early nor cause
// extra sends, so the agent receives the two attempts a new session makes.
TEST_F(RequestsTest, GarbageAnswersAreNoAnswer) {
  faults().garbage = true;
  session_->shortTimeoutMs = 30;
  session_->longTimeoutMs = 60;
  auto pdu = testkit::NewPdu();
  EXPECT_EQ(SNMP_ERR_NORESPONSE, SNMPGetNext(session_.get(), addr(), kSysDescr,
                                             sizeof kSysDescr, pdu.get()));
  EXPECT_EQ(2u, agent_.ReceivedCount());
  // The type is still that of the request, so none of the garbage has replaced the header.
  EXPECT_EQ(SNMP_PDU_GETNEXT, pdu->pduType);
  ExpectAllStatuses(*pdu, SNMP_ERR_NORESPONSE);
}

// A binding left without an answer comes back as it was sent, even when a
// stray was received for it.
TEST_F(RequestsTest, SplitBindingWithoutAnswerComesBackAsSent) {
  testkit::ScriptedAgent peer([](testkit::ScriptedAgent& self,
                                 const testkit::Datagram& in,
                                 const SnmpPdu& req, int index) {
    // Only the first request gets a valid answer. Both attempts for binding 1 draw the stray built
    // below.
    if (index == 0) {
      self.Reply(in, testkit::AnswerNext(req));
      return;
    }
    auto other = std::make_unique<SnmpPdu>(req);
    // The cast keeps the id within 16 bits: 65500 + 100 wraps to 64, which still differs from the
    // id expected.
    other->requestId = static_cast<uint16_t>(req.requestId + 100);
    // A name found nowhere else in the test, so it would be recognised if the stray had leaked
    // into the caller's record.
    other->varBinds[0].name = testkit::Oid("1.3.6.1.9.9.9");
    self.Reply(in, testkit::AnswerFor(*other));
  });
  ClientLink link(peer.port(), "peer", 4);
  session_->multiMode = SNMP_MULTI_SPLIT;
  session_->shortTimeoutMs = 30;
  session_->longTimeoutMs = 60;
  const OidList list(kSysDescr, kSysName, kSysLocation);
  auto pdu = testkit::NewPdu();
  std::strcpy(pdu->community, "ops");
  EXPECT_EQ(SNMP_ERR_NORESPONSE,
            SNMPGetNextMulti(session_.get(), &link.addr, list.oids.data(),
                             list.lengths.data(), 3, pdu.get()));
  EXPECT_EQ(3, peer.Count());  // binding 0 once, binding 1 twice
  // The value the agent gave for binding 0 is kept, although the call as a whole fails on binding
  // 1.
  EXPECT_EQ(100u, pdu->varBinds[0].intValue);
  const SnmpOid sysName = testkit::Oid("1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(0, std::memcmp(&sysName, &pdu->varBinds[1].name, sizeof sysName));
  EXPECT_EQ(SNMP_TYPE_NULL, pdu->varBinds[1].valueType);
  // No answer means no agent error. With the status at 0 the index is 0 as well, so the record
  // does not tell which binding failed.
  EXPECT_EQ(0, pdu->errorStatus);
  EXPECT_EQ(0, pdu->errorIndex);
  EXPECT_EQ(SNMP_PDU_GETNEXT, pdu->pduType);
  EXPECT_STREQ("ops4", pdu->community);  // as completed for binding 1
  // Binding 0 was answered, yet its status is overwritten too. After a failure of this kind the
  // statuses do not show which values are usable.
  ExpectAllStatuses(*pdu, SNMP_ERR_NORESPONSE);
}

// A failure outside the agent class lands in all twenty statuses.
TEST_F(RequestsTest, FailuresSpreadOverEveryStatus) {
  // The agent answers with more than the receiver accepts. This ends the call with its own error
  // instead of being passed over like a stray.
  faults().oversized = true;
  auto big = testkit::NewPdu();
  EXPECT_EQ(SNMP_ERR_TOOBIG, SNMPGet(session_.get(), addr(), kSysDescr,
                                     sizeof kSysDescr, big.get()));
  ExpectAllStatuses(*big, SNMP_ERR_TOOBIG);
  // Turned off so that the second failure can only come from the value type.
  faults().oversized = false;

  auto opaque = testkit::NewPdu();
  // This type is refused for a Set before any answer is involved, so the error shows that local
  // failures spread in the same way.
  opaque->varBinds[0].valueType = SNMP_TYPE_OPAQUE;
  EXPECT_EQ(SNMP_ERR_BADTYPE, SNMPSet(session_.get(), addr(), kSysName,
                                      sizeof kSysName, opaque.get()));
  ExpectAllStatuses(*opaque, SNMP_ERR_BADTYPE);
  EXPECT_EQ(SNMP_ERR_BADTYPE, session_->lastStatus);
}

// A long-lived poller passes 2^31 requests: the statistics wrap around
// like the tick count instead of overflowing.
TEST_F(RequestsTest, StatisticsWrapAroundAtTheirLimit) {
  session_->multiMode = SNMP_MULTI_SPLIT;
  session_->sentCount = INT32_MAX;
  session_->answeredCount = INT32_MAX;
  session_->splitCount = INT32_MAX;
  const OidList list(kSysDescr, kSysName);
  auto pdu = testkit::NewPdu();
  ASSERT_EQ(SNMP_OK, SNMPGetMulti(session_.get(), addr(), list.oids.data(),
                                  list.lengths.data(), 2, pdu.get()));
  // Two bindings sent one by one add 2: from 2147483647 the count goes to -2147483648 and then to
  // -2147483647. The split itself is counted once and stops at the first of these.
  EXPECT_EQ(INT32_MIN + 1, session_->sentCount);
  EXPECT_EQ(INT32_MIN + 1, session_->answeredCount);
  EXPECT_EQ(INT32_MIN, session_->splitCount);
}

// Several sessions on their own threads and sockets, one agent.
TEST_F(RequestsTest, ParallelSessionsAgainstOneAgent) {
  constexpr int kThreads = 6;
  constexpr int kRequests = 150;
  // Atomic because the six threads share it. Failures are counted here and judged once by the
  // test's own thread.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Session, link and record belong to the thread. What the threads do share is the agent and
      // the process-wide cache.
      SessionGuard session;
      // Ten times a new session's short wait, so that a busy machine rarely causes a second send.
      session->shortTimeoutMs = 1000;
      // Six threads get the instances 0, 1, 2, 3, 0 and 1, so several completed communities are in
      // use at the same time.
      ClientLink link(agent_.Port(), "agent", t % 4);
      auto pdu = testkit::NewPdu();
      const OidList list(kSysDescr, kSysName);
      for (int i = 0; i < kRequests; ++i) {
        // The record is reused and still holds the completed community of the last round. Clearing
        // it makes each round start from the default again.
        pdu->community[0] = '\0';
        // Even rounds ask for one variable and odd rounds for two. Both put sysDescr first, so a
        // single check of binding 0 serves both.
        const int32_t status =
            (i % 2 == 0)
                ? SNMPGet(session.get(), &link.addr, kSysDescr,
                          sizeof kSysDescr, pdu.get())
                : SNMPGetMulti(session.get(), &link.addr, list.oids.data(),
                               list.lengths.data(), 2, pdu.get());
        if (status != SNMP_OK || Text(pdu->varBinds[0]) != kDescrText) {
          ++failures;
        }
      }
      // One answer for each call, so the requests with two bindings went out whole: a split would
      // have counted two.
      if (session->answeredCount != kRequests) ++failures;
    });
  }
  // The threads use locals of this function by reference, so they must have ended before the count
  // is read and the function returns.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  // A retransmission under heavy load adds a reception, never an answer.
  EXPECT_GE(agent_.ReceivedCount(), static_cast<size_t>(kThreads * kRequests));
}

}  // namespace
}  // namespace vsnmp
