// The poller's SNMPv2c against a scripted agent that answers by hand: the
// version both ways, Counter64 and the other numbers whole, exception
// values per binding, and walks by GetBulk (rows of columns, short answers,
// names that must increase, the repetitions halved on tooBig).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "poll/vantsnmp_poll.h"
#include "tests/common/answer_bytes.h"
#include "tests/common/loopback_peer.h"
#include "tests/poll/poll_fixture.h"

namespace vsnmp::polltest {
namespace {

using testkit::Bytes;
using testkit::Cat;
using testkit::Response;
using testkit::Tlv;

// 1.3.6.1.4.1.9.1.column.row, and a value.
Bytes Row(uint8_t column, uint8_t row, const Bytes& value) {
  return Tlv(0x30, Cat({Tlv(0x06, {0x2B, 6, 1, 4, 1, 9, 1, column, row}), value}));
}
const Bytes kNull = Tlv(0x05, {});
Bytes Text(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }

// The request's PDU tag, and its error-index field (a GetBulk's
// max-repetitions), from a short request with the community "public".
uint8_t PduTag(const Bytes& request) { return request.size() > 13 ? request[13] : 0; }
uint8_t Version(const Bytes& request) { return request.size() > 4 ? request[4] : 0xFF; }
uint8_t MaxRepetitions(const Bytes& request) { return request.size() > 26 ? request[26] : 0; }

VsnmpPollAddress Loopback(uint16_t port) {
  VsnmpPollAddress a{};
  EXPECT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(port)).c_str(), 161, &a),
            SNMP_OK);
  return a;
}

VsnmpPollConfig V2c(uint32_t repetitions = 0) {
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.version = VSNMP_POLL_V2C;
  if (repetitions != 0) c.repetitions = repetitions;
  return c;
}

TEST(PollV2c, GetReadsWholeNumbersAndExceptions) {
  std::atomic<int> version{-1};
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    version = Version(in.bytes);
    const Bytes counter64 = Tlv(0x46, {0x01, 0x2A, 0x05, 0xF2, 0x00});  // 5,000,000,000
    const Bytes top = Tlv(0x46, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const Bytes negative = Tlv(0x02, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF});  // -2^31 - 1
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(1, {Row(1, 1, counter64), Row(1, 2, Tlv(0x80, {})),
                                    Row(1, 3, top), Row(1, 4, negative),
                                    Row(1, 5, Tlv(0x81, {}))}),
                       in.bytes));
  });
  const VsnmpPollConfig c = V2c();
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {"1.3.6.1.4.1.9.1.1.1", "1.3.6.1.4.1.9.1.1.2",
                                                 "1.3.6.1.4.1.9.1.1.3", "1.3.6.1.4.1.9.1.1.4",
                                                 "1.3.6.1.4.1.9.1.1.5"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
  // The record the harness copies into keeps 32 bits: read the whole value
  // in the callback itself.
  struct Seen {
    int32_t status = -1;
    std::vector<uint64_t> values;
    std::vector<uint32_t> flags, types;
    std::vector<int32_t> statuses;
  } seen;
  auto collect = [](void* context, const VsnmpPollResult* r) {
    auto* s = static_cast<Seen*>(context);
    s->status = r->status;
    for (uint32_t i = 0; i < r->bindingCount; ++i) {
      s->values.push_back(r->bindings[i].value);
      s->flags.push_back(r->bindings[i].flags);
      s->types.push_back(r->bindings[i].type);
      s->statuses.push_back(r->bindings[i].status);
    }
  };
  ASSERT_EQ(VsnmpPollRun(p.get(), 10000, collect, &seen), VSNMP_POLL_IDLE);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(seen.status, SNMP_OK);
  ASSERT_EQ(seen.values.size(), 5u);
  EXPECT_EQ(seen.values[0], 5000000000ull);
  EXPECT_EQ(seen.flags[0], VSNMP_POLL_WIDE);
  EXPECT_EQ(seen.types[0], VSNMP_POLL_TYPE_COUNTER64);
  EXPECT_EQ(seen.statuses[1], VSNMP_POLL_NOSUCHOBJECT);
  EXPECT_EQ(seen.values[2], 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(static_cast<int64_t>(seen.values[3]), -2147483649LL);
  EXPECT_EQ(seen.flags[3], VSNMP_POLL_WIDE);
  EXPECT_EQ(seen.statuses[4], VSNMP_POLL_NOSUCHINSTANCE);
}

// An answer in another version than the request's is no answer.
TEST(PollV2c, AnswerOfTheOtherVersionIsRefused) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    const uint8_t other = Version(in.bytes) == 1 ? 0 : 1;
    self.Reply(in, testkit::WithRequestIdOf(Response(other, {Row(1, 1, kNull)}), in.bytes));
  });
  for (const uint32_t version : {VSNMP_POLL_V1, VSNMP_POLL_V2C}) {
    VsnmpPollConfig c = V2c();
    c.version = version;
    c.waits = VsnmpPollWaits{1, 0, 50, 50};
    PollerHarness p(&c);
    p.Add(Loopback(agent.port()));
    const uint32_t get = p.Define(VSNMP_POLL_GET, {"1.3.6.1.4.1.9.1.1.1"});
    ASSERT_EQ(VsnmpPollStart(p.get(), 0, get), SNMP_OK);
    p.RunAll();
    ASSERT_EQ(p.results().size(), 1u);
    EXPECT_EQ(p.results()[0].status, SNMP_ERR_NORESPONSE);
    EXPECT_EQ(p.Stats().undecodable, 1u);
  }
}

// Two columns by GetBulk: column 2 leaves its subtree in the second row,
// column 3 meets endOfMibView in the third; one request does it all, and
// the bindings come in the answer's order, each with its column.
TEST(PollV2c, WalkByGetBulkEndsEachColumnInOneAnswer) {
  std::atomic<int> tag{0}, repetitions{0};
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    tag = PduTag(in.bytes);
    repetitions = MaxRepetitions(in.bytes);
    // Row 3: column 2 is over; column 3 ends in endOfMibView.
    const Bytes end = Tlv(0x30, Cat({Tlv(0x06, {0x2B, 6, 1, 4, 1, 9, 1, 3, 2}), Tlv(0x82, {})}));
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(1, {Row(2, 1, Text("a1")), Row(3, 1, Text("b1")),
                                    Row(4, 1, Text("past")), Row(3, 2, Text("b2")),
                                    Row(4, 2, Text("past")), end}),
                       in.bytes));
  });
  const VsnmpPollConfig c = V2c(3);
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.4.1.9.1.2", "1.3.6.1.4.1.9.1.3"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  EXPECT_EQ(tag, 0xA5);
  EXPECT_EQ(repetitions, 3);
  EXPECT_EQ(agent.Count(), 1);
  ASSERT_EQ(p.results().size(), 1u);
  const Result& r = p.results()[0];
  EXPECT_EQ(r.status, SNMP_OK);
  EXPECT_EQ(r.flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
  ASSERT_EQ(r.bindings.size(), 3u);
  EXPECT_EQ(Dotted(r.bindings[0].name), "1.3.6.1.4.1.9.1.2.1");
  EXPECT_EQ(r.bindings[0].column, 0u);
  EXPECT_EQ(Dotted(r.bindings[1].name), "1.3.6.1.4.1.9.1.3.1");
  EXPECT_EQ(r.bindings[1].column, 1u);
  EXPECT_EQ(Dotted(r.bindings[2].name), "1.3.6.1.4.1.9.1.3.2");
  EXPECT_EQ(r.bindings[2].bytes, "b2");
}

// A short answer (one row where three were asked) is the agent's choice:
// the walk asks on from the row it got. tooBig halves the repetitions.
TEST(PollV2c, ShortAnswersGoOnAndTooBigHalvesTheRepetitions) {
  std::vector<int> asked;
  std::mutex lock;
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int index) {
    {
      std::lock_guard<std::mutex> hold(lock);
      asked.push_back(MaxRepetitions(in.bytes));
    }
    Bytes answer;
    if (index == 0) {
      answer = Response(1, {Row(2, 1, Text("r1"))});
    } else if (index == 1) {
      answer = Response(1, {Row(2, 1, kNull)}, 1, 0);  // tooBig
    } else {
      answer = Response(1, {Row(2, 2, Text("r2")), Row(5, 1, Text("past"))});
    }
    self.Reply(in, testkit::WithRequestIdOf(answer, in.bytes));
  });
  const VsnmpPollConfig c = V2c(8);
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.4.1.9.1.2"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  std::vector<std::string> names;
  for (const Result& r : p.results()) {
    for (const Binding& b : r.bindings) names.push_back(Dotted(b.name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1.3.6.1.4.1.9.1.2.1", "1.3.6.1.4.1.9.1.2.2"}));
  ASSERT_FALSE(p.results().empty());
  EXPECT_EQ(p.results().back().status, SNMP_OK);
  EXPECT_EQ(asked, (std::vector<int>{8, 8, 4}));
}

// Down a column of a GetBulk answer the names must increase: a row that
// steps back is a broken answer, refused whole.
TEST(PollV2c, GetBulkColumnThatStepsBackIsRefused) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(1, {Row(2, 2, Text("x")), Row(2, 1, Text("back"))}), in.bytes));
  });
  VsnmpPollConfig c = V2c(2);
  c.waits = VsnmpPollWaits{1, 0, 50, 50};
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.4.1.9.1.2"});
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_ERR_NORESPONSE);
  EXPECT_TRUE(p.results()[0].bindings.empty());
  EXPECT_EQ(p.Stats().mismatched, 1u);
}

}  // namespace
}  // namespace vsnmp::polltest

namespace vsnmp::polltest {
namespace {

// A walk of every column of a table of 22: SNMPv1 asks them at most 20 a
// request, SNMPv2c all in one GetBulk; either way each row of each column
// comes once, under its own column.
TEST(PollWalkColumns, MoreThanARequestOfColumns) {
  agent::Agent a;
  a.SetTable(agent::MibTable::Interfaces());
  a.faults().maxAnswerSize = 65507;
  ASSERT_TRUE(a.Start(0));
  std::vector<std::string> columns;
  for (int c = 1; c <= 22; ++c) columns.push_back("1.3.6.1.2.1.2.2.1." + std::to_string(c));
  std::vector<const char*> names;
  for (const std::string& c : columns) names.push_back(c.c_str());
  for (const uint32_t version : {VSNMP_POLL_V1, VSNMP_POLL_V2C}) {
    SCOPED_TRACE(version);
    VsnmpPollConfig c = V2c(5);
    c.version = version;
    PollerHarness p(&c);
    p.Add(Loopback(a.Port()));
    const uint32_t walk = p.Define(VSNMP_POLL_WALK, names);
    ASSERT_EQ(VsnmpPollStart(p.get(), 0, walk), SNMP_OK);
    p.RunAll();
    std::vector<std::string> got, want;
    for (const Result& r : p.results()) {
      EXPECT_TRUE(r.status == SNMP_OK) << r.status;
      for (const Binding& b : r.bindings) {
        got.push_back(Dotted(b.name));
        EXPECT_EQ(Dotted(b.name).rfind(columns[b.column] + ".", 0), 0u) << Dotted(b.name);
      }
    }
    for (const std::string& c : columns) {
      for (int row = 1; row <= 4; ++row) want.push_back(c + "." + std::to_string(row));
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // v1: 22 columns to their fifth names are 110 bindings, and every
    // request is full (the columns taken in turn): six requests, where
    // the first 20 columns and then the last 2 would take ten; v2c: one
    // GetBulk of five rows.
    EXPECT_EQ(p.Stats().sent, version == VSNMP_POLL_V1 ? 6u : 1u);
  }
}

}  // namespace
}  // namespace vsnmp::polltest
