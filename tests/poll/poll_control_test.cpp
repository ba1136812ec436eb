// What a caller controls beyond starting operations: cancelling one, the
// bounds of a walk, the waits it may give; and the loop's order, which
// decides whether an answer that came in time is counted in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "poll/poller.h"
#include "poll/request_ids.h"
#include "poll/vantsnmp_poll.h"
#include "support/tick.h"
#include "tests/common/loopback_peer.h"
#include "tests/poll/poll_fixture.h"

namespace vsnmp::polltest {
namespace {

constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

VsnmpPollAddress Loopback(uint16_t port) {
  VsnmpPollAddress a{};
  EXPECT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(port)).c_str(), 161, &a),
            SNMP_OK);
  return a;
}

// An agent whose next name is always the one asked with a 0 appended:
// inside the subtree for ever (until the record's 64 arcs).
testkit::ScriptedAgent::Script Endless() {
  return [](testkit::ScriptedAgent& self, const testkit::Datagram& in, const SnmpPdu& request,
            int) { self.Reply(in, testkit::WithRequestIdOf(testkit::AnswerNext(request), in.bytes)); };
}

// Waits for the agent to have seen count datagrams, in real time.
void AwaitCount(const testkit::ScriptedAgent& agent, int count) {
  for (int i = 0; i < 2000 && agent.Count() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(agent.Count(), count);
}

class FakeTick {
 public:
  FakeTick() { OSTickSetFake(1000); }
  ~FakeTick() { OSTickClearFake(); }
};

TEST(PollControl, WalkStopsAtEachOfItsLimits) {
  struct Case {
    const char* what;
    VsnmpPollWalkLimits limits;
    int requests;         // the agent sees
    uint32_t bindings;    // handed out in all
  } const cases[] = {
      {"requests", {5, 0, 0, 0}, 5, 5},
      {"bindings", {0, 3, 0, 0}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScriptedAgent agent(Endless());
    PollerHarness p;
    p.Add(Loopback(agent.port()));
    const auto root = Arcs("1.3.6.1.4.1.9");
    const VsnmpPollName name{root.data(), static_cast<uint32_t>(root.size()), 0};
    uint32_t op = 0;
    ASSERT_EQ(VsnmpPollDefineWalk(p.get(), &name, 1, &c.limits, &op), SNMP_OK);
    ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
    p.RunAll();
    ASSERT_FALSE(p.results().empty());
    const Result& last = p.results().back();
    EXPECT_EQ(last.status, VSNMP_POLL_LIMIT);
    EXPECT_EQ(last.flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
    uint32_t bindings = 0;
    for (const Result& r : p.results()) bindings += static_cast<uint32_t>(r.bindings.size());
    EXPECT_EQ(bindings, c.bindings);
    EXPECT_EQ(agent.Count(), c.requests);
  }
}

TEST(PollControl, WalkStopsAtItsDeadline) {
  FakeTick tick;
  testkit::ScriptedAgent agent(Endless());
  PollerHarness p;
  p.Add(Loopback(agent.port()));
  const auto root = Arcs("1.3.6.1.4.1.9");
  const VsnmpPollName name{root.data(), static_cast<uint32_t>(root.size()), 0};
  const VsnmpPollWalkLimits limits{0, 0, 1000, 0};
  uint32_t op = 0;
  ASSERT_EQ(VsnmpPollDefineWalk(p.get(), &name, 1, &limits, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
  VsnmpPollResult r{};
  ASSERT_EQ(VsnmpPollNext(p.get(), VSNMP_POLL_DEFAULT, &r), SNMP_OK);
  EXPECT_EQ(r.flags & VSNMP_POLL_FINAL, 0u);
  OSTickAdvanceFake(999);
  ASSERT_EQ(VsnmpPollNext(p.get(), VSNMP_POLL_DEFAULT, &r), SNMP_OK);
  EXPECT_EQ(r.flags & VSNMP_POLL_FINAL, 0u);
  OSTickAdvanceFake(1);  // 1000 ms since the walk began
  ASSERT_EQ(VsnmpPollNext(p.get(), VSNMP_POLL_DEFAULT, &r), SNMP_OK);
  EXPECT_EQ(r.status, VSNMP_POLL_LIMIT);
  EXPECT_EQ(r.flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
  EXPECT_EQ(r.bindingCount, 1u);
  EXPECT_EQ(agent.Count(), 3);
}

// Cancelled while waiting for a slot and while in flight: each ends with a
// final result of its own, the target can start again once it is out, and
// the answer to the cancelled request counts as late.
TEST(PollControl, CancelEndsWaitingAndRunningOperations) {
  FakeTick tick;
  // Answers come after the cancel, however slow the machine.
  testkit::ScriptedAgent agent([](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                  const SnmpPdu& request, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    self.Reply(in, testkit::WithRequestIdOf(testkit::AnswerFor(request), in.bytes));
  });
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.maxInFlight = 1;  // the second target waits for the first's slot
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  p.Add(Loopback(agent.port()));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollCancel(p.get(), 0), VSNMP_POLL_IDLE);
  ASSERT_EQ(VsnmpPollCancel(p.get(), 7), SNMP_ERR_BADARG);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 1, get), SNMP_OK);
  VsnmpPollResult r{};
  ASSERT_EQ(VsnmpPollNext(p.get(), 0, &r), SNMP_ERR_NODATA);  // target 0 sent
  AwaitCount(agent, 1);
  ASSERT_EQ(VsnmpPollCancel(p.get(), 1), SNMP_OK);  // waiting
  ASSERT_EQ(VsnmpPollCancel(p.get(), 0), SNMP_OK);  // in flight
  ASSERT_EQ(VsnmpPollCancel(p.get(), 0), VSNMP_POLL_IDLE);
  // Ended but not handed out: no new start yet.
  EXPECT_EQ(VsnmpPollStart(p.get(), 1, get), VSNMP_POLL_BUSY);
  std::set<uint32_t> cancelled;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(VsnmpPollNext(p.get(), 0, &r), SNMP_OK);
    EXPECT_EQ(r.status, VSNMP_POLL_CANCELLED);
    EXPECT_EQ(r.flags, VSNMP_POLL_FINAL);
    cancelled.insert(r.target);
  }
  EXPECT_EQ(cancelled, (std::set<uint32_t>{0, 1}));
  // Started again, the second target gets its answer; the first's answer,
  // which came after its cancel, is late.
  ASSERT_EQ(VsnmpPollStart(p.get(), 1, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].target, 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_EQ(p.Stats().late, 1u);
}

// An answer already in the socket when its deadline passes is the answer,
// not a request unanswered: the loop reads before it expires anything.
TEST(PollControl, AnswerWaitingInTheSocketBeatsItsDeadline) {
  FakeTick tick;
  std::atomic<bool> replied{false};
  // The answer is held back until the poller's first call has surely
  // returned, so that it is read by the second one.
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu& request, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    self.Reply(in, testkit::WithRequestIdOf(testkit::AnswerFor(request), in.bytes));
    replied = true;
  });
  PollerHarness p;
  const VsnmpPollWaits once{1, 0, 100, 100};
  p.Add(Loopback(agent.port()), &once);
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  VsnmpPollResult r{};
  ASSERT_EQ(VsnmpPollNext(p.get(), 0, &r), SNMP_ERR_NODATA);
  for (int i = 0; i < 2000 && !replied; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(replied);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the answer's way back
  OSTickAdvanceFake(5000);
  ASSERT_EQ(VsnmpPollNext(p.get(), VSNMP_POLL_DEFAULT, &r), SNMP_OK);
  EXPECT_EQ(r.status, SNMP_OK);
  EXPECT_EQ(r.attempts, 1u);
  EXPECT_EQ(p.Stats().noResponse, 0u);
}

TEST(PollControl, WaitsTheTickCannotCompareAreRefused) {
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits.longWaitMs = 0x80000000u;
  VsnmpPoller* poller = nullptr;
  EXPECT_EQ(VsnmpPollCreate(&c, &poller), SNMP_ERR_BADARG);
  c.waits.longWaitMs = 0x7FFFFFFFu;
  ASSERT_EQ(VsnmpPollCreate(&c, &poller), SNMP_OK);
  VsnmpPollTarget t{};
  ASSERT_EQ(VsnmpPollParseAddress("127.0.0.1:9", 161, &t.address), SNMP_OK);
  t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, 0x80000000u,
                           VSNMP_POLL_DEFAULT};
  uint32_t index = 0;
  EXPECT_EQ(VsnmpPollAddTarget(poller, &t, &index), SNMP_ERR_BADARG);
  const auto root = Arcs("1.3.6.1");
  const VsnmpPollName name{root.data(), static_cast<uint32_t>(root.size()), 0};
  const VsnmpPollWalkLimits limits{0, 0, 0x80000000u, 0};
  uint32_t op = 0;
  EXPECT_EQ(VsnmpPollDefineWalk(poller, &name, 1, &limits, &op), SNMP_ERR_BADARG);
  VsnmpPollStats stats{};
  ASSERT_EQ(VsnmpPollGetStats(poller, &stats), SNMP_OK);
  EXPECT_GT(stats.receiveBufferBytes, 0u);
  VsnmpPollDestroy(poller);
}

TEST(RequestIds, APermutationOfThePositiveIds) {
  poll::RequestIds::Key key{};
  ASSERT_TRUE(poll::RequestIds::DrawKey(&key));
  const uint32_t bits = 6;
  const poll::RequestIds ids(key, bits);
  std::set<uint32_t> seen;
  for (uint32_t slot = 0; slot < (1u << bits); ++slot) {
    for (uint32_t generation = 1; generation < 200; ++generation) {
      const uint32_t id = ids.Make(slot, generation);
      ASSERT_GE(id, 1u);
      ASSERT_LE(id, 0x7FFFFFFFu);
      ASSERT_EQ(ids.SlotOf(id), slot);
      seen.insert(id);
    }
  }
  EXPECT_EQ(seen.size(), (1u << bits) * 199u);
  // The ids of a run spread over the range rather than clustering by slot:
  // of 12,736 ids, some land in every eighth of it.
  std::set<uint32_t> eighths;
  for (const uint32_t id : seen) eighths.insert(id >> 28);
  EXPECT_EQ(eighths.size(), 8u);
  EXPECT_EQ(ids.SlotOf(0), 0xFFFFFFFFu);
  EXPECT_EQ(ids.SlotOf(0x80000000u), 0xFFFFFFFFu);
}

// Two pollers over the same target, as two runs would be: their first
// requests carry different ids.
TEST(RequestIds, TwoRunsSendDifferentIds) {
  uint32_t first[2] = {};
  for (uint32_t& id : first) {
    std::unique_ptr<poll::Poller> p;
    VsnmpPollConfig c;
    VsnmpPollConfigInit(&c);
    ASSERT_EQ(poll::Poller::Create(c, &p), SNMP_OK);
    VsnmpPollTarget t{};
    ASSERT_EQ(VsnmpPollParseAddress("127.0.0.1:9", 161, &t.address), SNMP_OK);
    t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                             VSNMP_POLL_DEFAULT};
    uint32_t index = 0, op = 0;
    ASSERT_EQ(p->AddTarget(t, &index), SNMP_OK);
    const auto arcs = Arcs(kSysName);
    const VsnmpPollName name{arcs.data(), static_cast<uint32_t>(arcs.size()), 0};
    ASSERT_EQ(p->Define(VSNMP_POLL_GET, &name, 1, nullptr, &op), SNMP_OK);
    ASSERT_EQ(p->Start(index, op), SNMP_OK);
    VsnmpPollResult r{};
    ASSERT_EQ(p->Next(0, &r), SNMP_ERR_NODATA);
    poll::NameView names[VSNMP_POLL_MAX_COLUMNS];
    ASSERT_EQ(p->InFlight(index, &id, names), 1u);
  }
  EXPECT_NE(first[0], first[1]);
}

}  // namespace
}  // namespace vsnmp::polltest

namespace vsnmp::polltest {
namespace {

// An agent error lands on the binding the error-index names, and those
// after it are unanswered, as the library's decoder has them.
TEST(PollAnswer, AgentErrorMarksItsBindingAndThoseAfter) {
  testkit::ScriptedAgent agent([](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                  const SnmpPdu& request, int) {
    self.Reply(in, testkit::WithRequestIdOf(testkit::AnswerFor(request, 5, 2), in.bytes));
  });
  PollerHarness p;
  p.Add(Loopback(agent.port()));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {"1.3.6.1.2.1.1.1.0", kSysName, "1.3.6.1.2.1.1.6.0"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  const Result& r = p.results()[0];
  EXPECT_EQ(r.status, SNMP_AGENT_ERR_BASE + 5);
  ASSERT_EQ(r.bindings.size(), 3u);
  EXPECT_EQ(r.bindings[0].status, SNMP_OK);
  EXPECT_EQ(r.bindings[1].status, SNMP_AGENT_ERR_BASE + 5);
  EXPECT_EQ(r.bindings[2].status, SNMP_VB_UNANSWERED);
}

}  // namespace
}  // namespace vsnmp::polltest

namespace vsnmp::polltest {
namespace {

// The calls an event loop drives the poller with: the timeout says when a
// call is due (at once while there is work, the request's deadline while it
// waits, never once nothing runs), and a processing call never waits.
TEST(PollEventLoop, TimeoutTracksTheWorkAndProcessNeverWaits) {
  FakeTick tick;
  PollerHarness p;
  intptr_t socket = -1;
  ASSERT_EQ(VsnmpPollSocket(p.get(), &socket), SNMP_OK);
  EXPECT_GE(socket, 0);
  uint32_t events = 0;
  ASSERT_EQ(VsnmpPollEvents(p.get(), &events), SNMP_OK);
  EXPECT_EQ(events, VSNMP_POLL_READABLE);
  const VsnmpPollWaits once{1, 0, 250, 250};
  p.Add(Loopback(9), &once);  // nothing listens there
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  uint32_t ms = 0;
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, VSNMP_POLL_DEFAULT);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, 0u);  // a target to admit
  int results = 0;
  auto count = [](void* context, const VsnmpPollResult* r) {
    ++*static_cast<int*>(context);
    EXPECT_EQ(r->status, SNMP_ERR_NORESPONSE);
  };
  ASSERT_EQ(VsnmpPollProcess(p.get(), count, &results), SNMP_OK);
  EXPECT_EQ(results, 0);
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, 250u);  // sent: its wait
  OSTickAdvanceFake(249);
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, 1u);
  OSTickAdvanceFake(1);
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(VsnmpPollProcess(p.get(), count, &results), VSNMP_POLL_IDLE);
  EXPECT_EQ(results, 1);
  ASSERT_EQ(VsnmpPollTimeout(p.get(), &ms), SNMP_OK);
  EXPECT_EQ(ms, VSNMP_POLL_DEFAULT);
}

// A callback that breaks ends the run after its own result, the rest left
// for the next call.
TEST(PollEventLoop, BreakEndsTheRunAfterTheResultAtHand) {
  Fleet fleet(3);
  PollerHarness p;
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  struct Context {
    VsnmpPoller* poller;
    int results;
  } c{p.get(), 0};
  auto breakAfterOne = [](void* context, const VsnmpPollResult*) {
    auto* c = static_cast<Context*>(context);
    ++c->results;
    VsnmpPollBreak(c->poller);
  };
  EXPECT_EQ(VsnmpPollRun(p.get(), 10000, breakAfterOne, &c), SNMP_OK);
  EXPECT_EQ(c.results, 1);
  p.RunAll();
  EXPECT_EQ(p.results().size(), 2u);
}

}  // namespace
}  // namespace vsnmp::polltest

namespace vsnmp::polltest {
namespace {

// Targets over time: one changed to another agent and community, one
// removed and its index taken again, all started at once, and the counters
// zeroed between rounds.
TEST(PollTargets, ChangeRemoveStartAllAndReset) {
  Fleet fleet(3);
  fleet[2].SetCommunity("private");
  PollerHarness p;
  for (size_t i = 0; i < 2; ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  uint32_t started = 0;
  ASSERT_EQ(VsnmpPollStartAll(p.get(), get, &started), SNMP_OK);
  EXPECT_EQ(started, 2u);
  EXPECT_EQ(VsnmpPollStartAll(p.get(), 9, &started), SNMP_ERR_BADARG);
  // Busy until its result is out.
  VsnmpPollTarget t{};
  t.address = fleet.Address(2);
  t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                           VSNMP_POLL_DEFAULT};
  t.community = reinterpret_cast<const uint8_t*>("private");
  t.communityLength = 7;
  EXPECT_EQ(VsnmpPollUpdateTarget(p.get(), 0, &t), VSNMP_POLL_BUSY);
  EXPECT_EQ(VsnmpPollRemoveTarget(p.get(), 1), VSNMP_POLL_BUSY);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 2u);
  EXPECT_GT(p.Stats().answers, 0u);
  ASSERT_EQ(VsnmpPollResetStats(p.get()), SNMP_OK);
  EXPECT_EQ(p.Stats().answers, 0u);
  EXPECT_EQ(p.Stats().sent, 0u);
  EXPECT_GT(p.Stats().receiveBufferBytes, 0u);

  // Target 0 now asks the third agent with its community; target 1 goes.
  ASSERT_EQ(VsnmpPollUpdateTarget(p.get(), 0, &t), SNMP_OK);
  ASSERT_EQ(VsnmpPollRemoveTarget(p.get(), 1), SNMP_OK);
  EXPECT_EQ(VsnmpPollStart(p.get(), 1, get), SNMP_ERR_BADARG);
  EXPECT_EQ(VsnmpPollRemoveTarget(p.get(), 1), SNMP_ERR_BADARG);
  p.Clear();
  ASSERT_EQ(VsnmpPollStartAll(p.get(), get, &started), SNMP_OK);
  EXPECT_EQ(started, 1u);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].target, 0u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  ASSERT_EQ(p.results()[0].bindings.size(), 1u);
  EXPECT_EQ(p.results()[0].bindings[0].bytes, AgentName(2));
  // The removed index is the next added.
  uint32_t index = 0;
  t.address = fleet.Address(1);
  ASSERT_EQ(VsnmpPollAddTarget(p.get(), &t, &index), SNMP_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(p.Stats().sent, 1u);
}

}  // namespace
}  // namespace vsnmp::polltest
