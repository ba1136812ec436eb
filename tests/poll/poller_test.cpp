// The poller against loopback agents, with the agents' fault knobs: every
// result lands on its own target with its own values, and each target's
// attempts are those it was given.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "poll/vantsnmp_poll.h"
#include "tests/common/loopback_peer.h"
#include "tests/poll/poll_fixture.h"

namespace vsnmp::polltest {
namespace {

// Both names are written without a leading dot, since the tests compare them with the output of
// Dotted().
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

VsnmpPollWaits Waits(uint32_t tries, uint32_t retries, uint32_t shortMs, uint32_t longMs) {
  return VsnmpPollWaits{tries, retries, shortMs, longMs};
}

TEST(Poller, EveryAnswerLandsOnItsOwnTarget) {
  Fleet fleet(12);
  PollerHarness p;
  // Adding in fleet order makes target i belong to agent i, which the checks below rely on.
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysDescr, kSysName});
  for (uint32_t i = 0; i < fleet.size(); ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), fleet.size());
  for (uint32_t i = 0; i < fleet.size(); ++i) {
    const auto r = p.Of(i);
    ASSERT_EQ(r.size(), 1u);
    // The user value and the target index are assigned separately, so agreement of both with the
    // agent's name rules out a mix-up of targets.
    EXPECT_EQ(r[0].user, 1000u + i);
    EXPECT_EQ(r[0].status, SNMP_OK);
    EXPECT_EQ(r[0].flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
    EXPECT_EQ(r[0].attempts, 1u);
    ASSERT_EQ(r[0].bindings.size(), 2u);
    EXPECT_EQ(Dotted(r[0].bindings[0].name), kSysDescr);
    EXPECT_EQ(r[0].bindings[0].bytes, "vsnmp-agent SNMPv1 test agent");
    EXPECT_EQ(Dotted(r[0].bindings[1].name), kSysName);
    EXPECT_EQ(r[0].bindings[1].bytes, AgentName(i));
    // One reception per agent shows that no retry went out behind a result that looks right.
    EXPECT_EQ(fleet[i].ReceivedCount(), 1u);
  }
  const VsnmpPollStats s = p.Stats();
  EXPECT_EQ(s.sent, fleet.size());
  EXPECT_EQ(s.answers, fleet.size());
  EXPECT_EQ(s.inFlight, 0u);
}

// Each agent has one fault and its target its own waits; the result and
// the agent's count of receptions say what happened.
TEST(Poller, FaultsAndWaitsPerTarget) {
  struct Case {
    const char* what;
    void (*fault)(agent::Faults&);
    VsnmpPollWaits waits;
    int32_t status;
    uint32_t attempts;
  };
  // With no answer taken, the sends are tries plus retries: "silent" makes 2 + 1 = 3, over 30 + 30
  // + 60 = 120 ms. A delay of 150 ms outlasts two waits of 40 and fails. A delay of 80 outlasts
  // the first wait of 40 but ends within the second of 400, so it succeeds after two sends.
  const Case cases[] = {
      {"clean", [](agent::Faults&) {}, Waits(1, 1, 200, 400), SNMP_OK, 1},
      {"first lost", [](agent::Faults& f) { f.dropFirst = 1; }, Waits(1, 1, 50, 400), SNMP_OK, 2},
      {"two lost, three tries", [](agent::Faults& f) { f.dropFirst = 2; }, Waits(3, 0, 50, 50),
       SNMP_OK, 3},
      {"silent", [](agent::Faults& f) { f.silent = true; }, Waits(2, 1, 30, 60),
       SNMP_ERR_NORESPONSE, 3},
      {"silent, long waits only", [](agent::Faults& f) { f.silent = true; }, Waits(0, 2, 1, 40),
       SNMP_ERR_NORESPONSE, 2},
      {"answers twice", [](agent::Faults& f) { f.answerTwice = true; }, Waits(1, 1, 300, 300),
       SNMP_OK, 1},
      {"wrong id first", [](agent::Faults& f) { f.wrongIdFirst = true; }, Waits(1, 1, 300, 300),
       SNMP_OK, 1},
      {"garbage", [](agent::Faults& f) { f.garbage = true; }, Waits(1, 1, 40, 40),
       SNMP_ERR_NORESPONSE, 2},
      {"delay past the waits", [](agent::Faults& f) { f.delayMs = 150; }, Waits(2, 0, 40, 40),
       SNMP_ERR_NORESPONSE, 2},
      {"delay past the first wait", [](agent::Faults& f) { f.delayMs = 80; }, Waits(1, 1, 40, 400),
       SNMP_OK, 2},
      {"echo", [](agent::Faults& f) { f.echo = true; }, Waits(1, 0, 40, 40),
       SNMP_ERR_NORESPONSE, 1},
  };
  const size_t n = sizeof cases / sizeof cases[0];
  Fleet fleet(n);
  PollerHarness p;
  for (size_t i = 0; i < n; ++i) {
    // The fault is set before any request is started, so it applies from the first datagram on.
    cases[i].fault(fleet[i].faults());
    p.Add(fleet.Address(i), &cases[i].waits);
  }
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  // All the cases are in flight together, so a fault on one target must not disturb the others.
  p.RunAll();
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto r = p.Of(i);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].user, 1000u + i);
    EXPECT_EQ(r[0].status, cases[i].status);
    EXPECT_EQ(r[0].attempts, cases[i].attempts);
    if (cases[i].status == SNMP_OK) {
      ASSERT_EQ(r[0].bindings.size(), 1u);
      EXPECT_EQ(r[0].bindings[0].bytes, AgentName(i));
    } else {
      EXPECT_TRUE(r[0].bindings.empty());
    }
    // The agent also counts the datagrams it drops on purpose, so its count must equal the sends.
    EXPECT_EQ(fleet[i].ReceivedCount(), cases[i].attempts);
  }
  // The counters are totals over the whole poller. Most are checked as lower bounds, since several
  // cases may add to the same one.
  const VsnmpPollStats s = p.Stats();
  EXPECT_GE(s.duplicates, 1u);   // answers twice
  EXPECT_GE(s.foreign + s.late, 1u);  // wrong id first
  EXPECT_GE(s.undecodable, 2u);  // garbage, echo
  EXPECT_EQ(s.inFlight, 0u);
}

// The waits come from the target, then the poller, then the session's
// defaults; a retry goes out only after its attempt's wait.
TEST(Poller, WaitsSpaceTheAttempts) {
  Fleet fleet(1);
  fleet[0].faults().silent = true;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = Waits(2, 1, 60, 150);
  PollerHarness p(&c);
  // No waits are passed, so the target takes those of the poller's configuration.
  p.Add(fleet.Address(0));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  const auto start = testkit::Clock::now();
  p.RunAll();
  const long spent = testkit::MsBetween(start, testkit::Clock::now());
  const auto got = fleet[0].Received();
  ASSERT_EQ(got.size(), 3u);
  // Loose lower bounds only: 60, 60 and 150 ms.
  EXPECT_GE(testkit::MsBetween(got[0].when, got[1].when), 50);
  EXPECT_GE(testkit::MsBetween(got[1].when, got[2].when), 50);
  // The three waits add up to 60 + 60 + 150 = 270 ms. The last one counts as well: the failure may
  // be reported only once it has passed.
  EXPECT_GE(spent, 250);
  EXPECT_EQ(p.results()[0].status, SNMP_ERR_NORESPONSE);
}

TEST(Poller, HeldTargetGetsOneAttempt) {
  Fleet fleet(2);
  fleet[0].faults().silent = true;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = Waits(1, 2, 30, 30);
  // The hold is far longer than the test, so nothing but an answer can end it.
  c.holdMs = 60000;
  PollerHarness p(&c);
  p.Add(fleet.Address(0));
  p.Add(fleet.Address(1));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (int sweep = 0; sweep < 3; ++sweep) {
    // From the third sweep on the agent answers again, and the single attempt a held target gets
    // is enough to reach it.
    if (sweep == 2) fleet[0].faults().silent = false;
    p.Clear();
    ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
    ASSERT_EQ(VsnmpPollStart(p.get(), 1, get), SNMP_OK);
    p.RunAll();
    const auto dead = p.Of(0);
    const auto live = p.Of(1);
    ASSERT_EQ(dead.size(), 1u);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].status, SNMP_OK);
    // The live target is never held, which shows that a hold belongs to one target and not to the
    // poller.
    EXPECT_EQ(live[0].flags & VSNMP_POLL_HELD, 0u);
    if (sweep == 0) {
      EXPECT_EQ(dead[0].status, SNMP_ERR_NORESPONSE);
      EXPECT_EQ(dead[0].attempts, 3u);
      EXPECT_EQ(dead[0].flags & VSNMP_POLL_HELD, 0u);
    } else if (sweep == 1) {
      EXPECT_EQ(dead[0].status, SNMP_ERR_NORESPONSE);
      EXPECT_EQ(dead[0].attempts, 1u);
      EXPECT_EQ(dead[0].flags & VSNMP_POLL_HELD, VSNMP_POLL_HELD);
    } else {
      // Answering ends the hold: the next sweep has all attempts again.
      EXPECT_EQ(dead[0].status, SNMP_OK);
      EXPECT_EQ(dead[0].bindings[0].bytes, AgentName(0));
    }
  }
  // Three attempts in the first sweep, one while held and one that was answered make five.
  EXPECT_EQ(fleet[0].ReceivedCount(), 5u);
}

TEST(Poller, CapsRequestsInFlight) {
  Fleet fleet(9);
  // The delay keeps requests open long enough to pile up past the cap if it were not kept.
  for (size_t i = 0; i < fleet.size(); ++i) fleet[i].faults().delayMs = 20;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.maxInFlight = 2;
  PollerHarness p(&c);
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (uint32_t i = 0; i < fleet.size(); ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  // Target 0 already has an operation started, so a second start is refused even before RunAll has
  // run the poller.
  EXPECT_EQ(VsnmpPollStart(p.get(), 0, get), VSNMP_POLL_BUSY);
  p.RunAll();
  ASSERT_EQ(p.results().size(), fleet.size());
  for (const Result& r : p.results()) {
    EXPECT_EQ(r.status, SNMP_OK);
    EXPECT_EQ(r.bindings[0].bytes, AgentName(r.target));
  }
  // Exactly 2 shows both that the cap was reached and that it was not passed.
  EXPECT_EQ(p.Stats().peakInFlight, 2u);
}

TEST(Poller, SendRateSpacesTheSends) {
  Fleet fleet(1);
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  // 200 sends a second means one every 5 ms.
  c.ratePerSecond = 200;
  PollerHarness p(&c);
  // Many targets on the one agent: one request in flight per target, so
  // each target is its own request.
  for (int i = 0; i < 21; ++i) p.Add(fleet.Address(0));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (uint32_t i = 0; i < 21; ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  const auto start = testkit::Clock::now();
  p.RunAll();
  // 20 sends after the first at 5 ms each: about 100 ms; loosely bounded.
  EXPECT_GE(testkit::MsBetween(start, testkit::Clock::now()), 70);
  ASSERT_EQ(p.results().size(), 21u);
  for (const Result& r : p.results()) EXPECT_EQ(r.status, SNMP_OK);
}

// Another sender answers with the right id before the agent does: its
// answer is counted foreign and the agent's is taken.
TEST(Poller, AnswerFromAnotherSenderIsDiscarded) {
  // Declared before the agent, whose handler uses it by reference. Destruction runs in reverse
  // order, so the agent goes first.
  testkit::UdpEndpoint stranger;
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    // The request made into its own answer: GetResponse, NULL values.
    std::vector<uint8_t> answer = in.bytes;
    // Finds the PDU's tag: 2 bytes of message header, 3 of version, 2 of community header, then
    // the community, whose length is byte 6. For "public" that is 2 + 3 + 2 + 6 = 13. The sum
    // holds only while the message length fits in one byte.
    const size_t pduAt = 2 + 3 + 2 + answer[6];
    answer[pduAt] = SNMP_PDU_RESPONSE;
    stranger.SendTo(in.fromPort, answer);
    // The pause sets the two answers apart in time. A round trip of at least 15 ms below then
    // proves that the later one was taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    self.Reply(in, answer);
  });
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(agent.port())).c_str(), 161, &a),
            SNMP_OK);
  // A single attempt with a long wait keeps retries out of the counts.
  const VsnmpPollWaits waits = Waits(1, 0, 1000, 1000);
  p.Add(a, &waits);
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_GE(p.results()[0].roundTripMs, 15u);
  EXPECT_EQ(p.Stats().foreign, 1u);
  EXPECT_EQ(p.Stats().answers, 1u);
}

// An answer with the right id and sender but other names is no answer.
TEST(Poller, AnswerWithOtherNamesIsDiscarded) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    std::vector<uint8_t> answer = in.bytes;
    const size_t pduAt = 2 + 3 + 2 + answer[6];
    answer[pduAt] = SNMP_PDU_RESPONSE;
    std::vector<uint8_t> wrong = answer;
    // The message ends with the NULL value's two bytes, so the third byte from the end is the
    // name's last arc, which turns from 0 into 1. The length stays the same, so the message
    // remains well formed.
    wrong[wrong.size() - 3] ^= 1;  // the name's last arc
    // The wrong answer goes out first, so the request must still be open when the right one
    // arrives.
    self.Reply(in, wrong);
    self.Reply(in, answer);
  });
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(agent.port())).c_str(), 161, &a),
            SNMP_OK);
  p.Add(a);
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_EQ(Dotted(p.results()[0].bindings[0].name), kSysName);
  EXPECT_EQ(p.Stats().mismatched, 1u);
}

// An answer without error must carry every name asked: one with fewer
// bindings is no answer.
TEST(Poller, AnswerWithFewerBindingsIsDiscarded) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu& request, int) {
    auto answer = testkit::NewPdu();
    *answer = request;
    answer->pduType = SNMP_PDU_RESPONSE;
    answer->varBindCount = 1;
    self.Reply(in, testkit::WithRequestIdOf(testkit::Encode(*answer), in.bytes));
    answer->varBindCount = request.varBindCount;
    self.Reply(in, testkit::WithRequestIdOf(testkit::Encode(*answer), in.bytes));
  });
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(agent.port())).c_str(), 161, &a),
            SNMP_OK);
  p.Add(a);
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysDescr, kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_EQ(p.results()[0].bindings.size(), 2u);
  EXPECT_EQ(p.Stats().mismatched, 1u);
}

// Some version-1 agents end a GetNext with an SNMPv2 exception under the
// name asked: the column ends there, without a binding.
TEST(Poller, WalkEndsAtAnExceptionValue) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    std::vector<uint8_t> answer = in.bytes;
    answer[2 + 3 + 2 + answer[6]] = SNMP_PDU_RESPONSE;
    // The NULL value is the message's last two bytes, a tag and a length of 0. The exception also
    // has no content, so changing the tag is enough.
    answer[answer.size() - 2] = 0x82;  // endOfMibView for the NULL value
    self.Reply(in, answer);
  });
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(agent.port())).c_str(), 161, &a),
            SNMP_OK);
  p.Add(a);
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.2.1.1"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_TRUE(p.results()[0].bindings.empty());
  EXPECT_EQ(p.results()[0].flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
  // A single request shows that the exception ended the column at once, without a further GetNext.
  EXPECT_EQ(agent.Count(), 1);
}

// A table whose rows and values have arcs above 65535, walked two columns
// at a time: every row, in order, with every arc whole.
TEST(Poller, WalkOfWideRowsIsComplete) {
  Fleet fleet(2);
  // The rows stand in the order of their arcs as numbers, which is the order the walk must
  // deliver. One row has an index of two arcs.
  const char* rows[] = {"1", "65535", "65536", "70000.5", "4294967295"};
  for (size_t a = 0; a < fleet.size(); ++a) {
    for (const char* row : rows) {
      for (int column = 2; column <= 3; ++column) {
        agent::Variable v;
        const std::string name = "1.3.6.1.4.1.9.1." + std::to_string(column) + "." + row;
        // The name goes into the agent's field for wide arcs, since arcs such as 65536 do not fit
        // in 16 bits.
        ASSERT_TRUE(agent::ParseDottedArcs(name, &v.wideName));
        if (column == 2) {
          // The value names both its agent and its row, so one delivered under another target or
          // row is noticed.
          v.type = SNMP_TYPE_OCTETSTRING;
          v.bytes = AgentName(a) + "/" + row;
        } else {
          v.type = SNMP_TYPE_OID;
          ASSERT_TRUE(agent::ParseDottedArcs(std::string("1.3.6.1.4.1.100000.") + row, &v.wideValue));
        }
        fleet[a].Put(v);
      }
    }
  }
  PollerHarness p;
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.4.1.9.1.2", "1.3.6.1.4.1.9.1.3"});
  for (uint32_t i = 0; i < fleet.size(); ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, walk), SNMP_OK);
  p.RunAll();
  for (uint32_t i = 0; i < fleet.size(); ++i) {
    const auto results = p.Of(i);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
    std::vector<std::string> names[2];
    for (const Result& r : results) {
      EXPECT_EQ(r.status, SNMP_OK);
      for (const Binding& b : r.bindings) {
        // The column is used as an index into names, which has two entries.
        ASSERT_LT(b.column, 2u);
        names[b.column].push_back(Dotted(b.name));
        // Both column prefixes have the same length, so one offset cuts out the row for either of
        // them.
        const std::string row = Dotted(b.name).substr(std::string("1.3.6.1.4.1.9.1.2.").size());
        if (b.column == 0) {
          EXPECT_EQ(b.bytes, AgentName(i) + "/" + row);
        } else {
          EXPECT_EQ(Dotted(b.oidValue), "1.3.6.1.4.1.100000." + row);
        }
      }
    }
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(names[c].size(), 5u) << "column " << c;
      // Checking each position finds missing, repeated and misplaced rows alike. Result column 0
      // is the table's column 2, hence c + 2.
      for (size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(names[c][r], "1.3.6.1.4.1.9.1." + std::to_string(c + 2) + "." + rows[r]);
      }
    }
  }
}

// Answers too big for all columns at once come with fewer; a column whose
// values do not fit even alone is given up and named.
TEST(Poller, WalkRetriesTooBigWithFewerColumns) {
  Fleet fleet(1);
  for (int column = 1; column <= 4; ++column) {
    for (int row = 1; row <= 3; ++row) {
      agent::Variable v;
      agent::ParseDottedOid(("1.3.6.1.4.1.9.2." + std::to_string(column) + "." +
                             std::to_string(row)).c_str(), &v.name);
      v.type = SNMP_TYPE_OCTETSTRING;
      // The big column comes first: the end of the column before it
      // would be the big column's first value, and could not be read.
      v.bytes = std::string(column == 1 ? 600 : 150, static_cast<char>('a' + column));
      fleet[0].Put(v);
    }
  }
  // The 600-byte values never fit. A binding with a 150-byte value takes 167 bytes with its name
  // and headers, so three make 501 and are too many, while two fit.
  fleet[0].faults().maxAnswerSize = 500;
  PollerHarness p;
  p.Add(fleet.Address(0));
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.4.1.9.2.1", "1.3.6.1.4.1.9.2.2",
                                                   "1.3.6.1.4.1.9.2.3", "1.3.6.1.4.1.9.2.4"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  size_t perColumn[4] = {};
  for (const Result& r : p.results()) {
    // Giving up a column does not fail the walk: the status stays SNMP_OK and the loss shows only
    // in the skipped mask.
    EXPECT_EQ(r.status, SNMP_OK);
    for (const Binding& b : r.bindings) {
      ++perColumn[b.column];
      EXPECT_EQ(b.bytes.size(), 150u);
    }
  }
  EXPECT_EQ(perColumn[0], 0u);
  EXPECT_EQ(perColumn[1], 3u);
  EXPECT_EQ(perColumn[2], 3u);
  EXPECT_EQ(perColumn[3], 3u);
  ASSERT_FALSE(p.results().empty());
  // The mask has one bit per column in the order they were defined, so bit 0 names the column of
  // 600-byte values. It is read from the last result, when the walk is complete.
  EXPECT_EQ(p.results().back().skipped, 1u << 0);
  EXPECT_GE(fleet[0].ReceivedCount(), 10u);
}

// GetNext names must increase; a walk ends each column at its subtree's end.
TEST(Poller, GetNextAndWalkEnds) {
  Fleet fleet(1);
  PollerHarness p;
  p.Add(fleet.Address(0));
  // The name has no instance, so the first object after it is its own .0, which is sysDescr.
  const uint32_t next = p.Define(VSNMP_POLL_GETNEXT, {"1.3.6.1.2.1.1.1"});
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.2.1.1"});
  const uint32_t beyond = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.9"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, next), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(Dotted(p.results()[0].bindings[0].name), kSysDescr);
  // Results add up over runs, so the list is emptied before each operation whose results are
  // counted or read by position.
  p.Clear();
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  size_t bindings = 0;
  // A walk may spread its bindings over several results, so they are summed.
  for (const Result& r : p.results()) bindings += r.bindings.size();
  EXPECT_EQ(bindings, 7u);  // the system group's seven objects
  p.Clear();
  // Past the agent's last object: noSuchName ends the walk, empty.
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, beyond), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_OK);
  EXPECT_TRUE(p.results()[0].bindings.empty());
  EXPECT_EQ(p.results()[0].flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
}

// Pulled results: the same answers, one per call, with no callback.
TEST(Poller, ResultsPulledOneAtATime) {
  Fleet fleet(3);
  fleet[2].faults().silent = true;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = Waits(1, 0, 50, 50);
  PollerHarness p(&c);
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  for (uint32_t i = 0; i < fleet.size(); ++i) ASSERT_EQ(VsnmpPollStart(p.get(), i, get), SNMP_OK);
  int answered = 0, silent = 0;
  VsnmpPollResult r;
  int32_t status;
  // Two statuses are at work here: the call's own says whether a result was delivered, and
  // r.status how that target fared. A silent target therefore arrives as SNMP_OK with an error
  // inside, and the loop goes on until the poller is idle.
  while ((status = VsnmpPollNext(p.get(), 5000, &r)) == SNMP_OK) {
    if (r.status == SNMP_OK) {
      ++answered;
      ASSERT_EQ(r.bindingCount, 1u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bindings[0].bytes),
                            r.bindings[0].byteCount),
                AgentName(r.target));
    } else {
      EXPECT_EQ(r.target, 2u);
      ++silent;
    }
  }
  EXPECT_EQ(status, VSNMP_POLL_IDLE);
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(silent, 1);
  // Once everything has been handed out, a further call must say idle again and not repeat a
  // result.
  EXPECT_EQ(VsnmpPollNext(p.get(), 0, &r), VSNMP_POLL_IDLE);
}

// A minimal agent on ::1 that answers each request with the request as a
// GetResponse (NULL values).
class SixAgent {
 public:
  SixAgent() {
    // If the socket or the bind fails, fd_ ends as -1 and no thread is started; ok() then reports
    // it and the test is skipped.
    fd_ = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    // The port is left at 0, so the system picks a free one, which getsockname reads back below.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin6_port);
    // Receiving gives up after 100 ms, so the loop gets to look at stop_. Without the timeout the
    // destructor's join could wait for ever.
    timeval t{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    thread_ = std::thread([this] {
      while (!stop_) {
        uint8_t buf[2048];
        sockaddr_in6 from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromSize);
        // This covers the -1 of a timeout as well as datagrams too short to hold the community
        // length at byte 6.
        if (n <= 8) continue;
        // The same offset as in the scripted agents above. The length byte is at most 255, so the
        // index stays at or below 262, inside the buffer.
        buf[2 + 3 + 2 + buf[6]] = SNMP_PDU_RESPONSE;
        sendto(fd_, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
      }
    });
  }
  ~SixAgent() {
    // The order matters: the thread is told to stop and joined before the socket it uses is
    // closed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Poller, IPv6AndIPv4SideBySide) {
  SixAgent six;
  if (!six.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  Fleet fleet(1);
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress(("[::1]:" + std::to_string(six.port())).c_str(), 161, &a),
            SNMP_OK);
  p.Add(a);
  p.Add(fleet.Address(0));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {kSysName});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 1, get), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.Of(0).size(), 1u);
  EXPECT_EQ(p.Of(0)[0].status, SNMP_OK);
  // The NULL type marks an answer made by SixAgent, while the second target's value is the name of
  // the fleet's agent. Each answer thus came from its own address family.
  EXPECT_EQ(p.Of(0)[0].bindings[0].type, SNMP_TYPE_NULL);
  ASSERT_EQ(p.Of(1).size(), 1u);
  EXPECT_EQ(p.Of(1)[0].bindings[0].bytes, AgentName(0));
}

// Pollers side by side, one per thread, each with its own agents.
TEST(Poller, PollersOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kAgents = 4;
  Fleet fleet(kThreads * kAgents);
  // Agent 1 belongs to the first thread and agent 6 to the second, as 6 = 1 * 4 + 2. The lost
  // request is covered by the one retry, and the doubled answer must not count twice.
  fleet[1].faults().dropFirst = 1;
  fleet[6].faults().answerTwice = true;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // used by reference and outlives the threads, which are joined before the test ends.
    threads.emplace_back([&, t] {
      VsnmpPollConfig c;
      VsnmpPollConfigInit(&c);
      c.waits = Waits(1, 1, 100, 500);
      VsnmpPoller* poller = nullptr;
      // Leaving early needs no report of its own: the missing answers make the total at the end
      // fall short.
      if (VsnmpPollCreate(&c, &poller) != SNMP_OK) return;
      static const char kCommunity[] = "public";
      for (int i = 0; i < kAgents; ++i) {
        VsnmpPollTarget target{};
        target.address = fleet.Address(static_cast<size_t>(t * kAgents + i));
        target.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                                      VSNMP_POLL_DEFAULT};
        target.community = reinterpret_cast<const uint8_t*>(kCommunity);
        target.communityLength = 6;
        // The user value is the agent's index in the whole fleet, since target indexes start at 0
        // again in each poller.
        target.user = reinterpret_cast<void*>(static_cast<uintptr_t>(t * kAgents + i));
        uint32_t index;
        VsnmpPollAddTarget(poller, &target, &index);
      }
      const std::vector<uint32_t> arcs = Arcs(kSysName);
      const VsnmpPollName name{arcs.data(), static_cast<uint32_t>(arcs.size()), 0};
      uint32_t op = 0;
      VsnmpPollDefine(poller, VSNMP_POLL_GET, &name, 1, &op);
      for (int sweep = 0; sweep < 20; ++sweep) {
        for (uint32_t i = 0; i < kAgents; ++i) VsnmpPollStart(poller, i, op);
        VsnmpPollResult r;
        // The sweep is drained until no result is left, so the next one finds every target free to
        // start again.
        while (VsnmpPollNext(poller, 5000, &r) == SNMP_OK) {
          const size_t agent = reinterpret_cast<uintptr_t>(r.user);
          if (r.status == SNMP_OK && r.bindingCount == 1 &&
              std::string(reinterpret_cast<const char*>(r.bindings[0].bytes),
                          r.bindings[0].byteCount) == AgentName(agent)) {
            ++good;
          }
        }
      }
      VsnmpPollDestroy(poller);
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with four agents and 20 sweeps make 320 right answers. A lost or swapped one
  // lowers the number, a repeated one raises it.
  EXPECT_EQ(good.load(), kThreads * kAgents * 20);
}

}  // namespace
}  // namespace vsnmp::polltest
