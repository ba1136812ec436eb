// The poller's Set and GetBulk operations against a scripted agent: the
// request's bytes (values, non-repeaters, max-repetitions), the answer's
// bindings, and what is refused when defined or started; and operations
// undefined for others to take their numbers and room.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

Bytes Named(std::initializer_list<uint8_t> oid, const Bytes& value) {
  return Tlv(0x30, Cat({Tlv(0x06, Bytes(oid)), value}));
}
Bytes Text(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }

VsnmpPollAddress Loopback(uint16_t port) {
  VsnmpPollAddress a{};
  EXPECT_EQ(VsnmpPollParseAddress(("127.0.0.1:" + std::to_string(port)).c_str(), 161, &a),
            SNMP_OK);
  return a;
}

// The bytes of the request after its community "public": the PDU's tag,
// then its fields.
Bytes AfterCommunity(const Bytes& request) {
  const Bytes community = {0x04, 6, 'p', 'u', 'b', 'l', 'i', 'c'};
  const auto at = std::search(request.begin(), request.end(), community.begin(), community.end());
  return at == request.end() ? Bytes() : Bytes(at + static_cast<long>(community.size()), request.end());
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(PollSet, SendsEveryValueAndTakesTheEchoedAnswer) {
  std::mutex mutex;
  Bytes seen;
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen = in.bytes;
    }
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(0, {Named({0x2B, 6, 1, 2, 1, 1, 5, 0}, Text("edge-1")),
                                    Named({0x2B, 6, 1, 2, 1, 1, 7, 0}, Tlv(0x02, {0xFF})),
                                    Named({0x2B, 6, 1, 4, 1, 9, 1}, Tlv(0x40, {10, 0, 0, 1})),
                                    Named({0x2B, 6, 1, 4, 1, 9, 2}, Tlv(0x06, {0x2B, 6, 0x8C, 0x80, 0x00}))}),
                       in.bytes));
  });
  PollerHarness p;
  p.Add(Loopback(agent.port()));
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1.5.0"), n1 = Arcs("1.3.6.1.2.1.1.7.0"),
                              n2 = Arcs("1.3.6.1.4.1.9.1"), n3 = Arcs("1.3.6.1.4.1.9.2");
  const VsnmpPollName names[] = {{n0.data(), static_cast<uint32_t>(n0.size()), 0},
                                 {n1.data(), static_cast<uint32_t>(n1.size()), 0},
                                 {n2.data(), static_cast<uint32_t>(n2.size()), 0},
                                 {n3.data(), static_cast<uint32_t>(n3.size()), 0}};
  const std::string text = "edge-1";
  const uint8_t ip[4] = {10, 0, 0, 1};
  // An identifier value with an arc above 65535: 1.3.6.196608.
  const uint32_t wide[] = {1, 3, 6, 196608};
  VsnmpPollValue values[4] = {};
  values[0].type = SNMP_TYPE_OCTETSTRING;
  values[0].bytes = reinterpret_cast<const uint8_t*>(text.data());
  values[0].byteCount = static_cast<uint32_t>(text.size());
  values[1].type = SNMP_TYPE_INTEGER;
  values[1].number = static_cast<uint64_t>(-1);
  values[2].type = SNMP_TYPE_IPADDRESS;
  values[2].bytes = ip;
  values[2].byteCount = 4;
  values[3].type = SNMP_TYPE_OID;
  values[3].arcs = wide;
  values[3].arcCount = 4;
  uint32_t op = 0;
  ASSERT_EQ(VsnmpPollDefineSet(p.get(), names, values, 4, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  const Result& r = p.results()[0];
  EXPECT_EQ(r.status, SNMP_OK);
  ASSERT_EQ(r.bindings.size(), 4u);
  EXPECT_EQ(r.bindings[0].bytes, "edge-1");
  EXPECT_EQ(Dotted(r.bindings[3].oidValue), "1.3.6.196608");
  std::lock_guard<std::mutex> lock(mutex);
  const Bytes pdu = AfterCommunity(seen);
  ASSERT_FALSE(pdu.empty());
  EXPECT_EQ(pdu[0], 0xA3);
  EXPECT_TRUE(Contains(pdu, Text("edge-1")));
  EXPECT_TRUE(Contains(pdu, Tlv(0x02, {0xFF, 0xFF, 0xFF, 0xFF})));  // as the encoder writes -1
  EXPECT_TRUE(Contains(pdu, Tlv(0x40, {10, 0, 0, 1})));
  EXPECT_TRUE(Contains(pdu, Tlv(0x06, {0x2B, 6, 0x8C, 0x80, 0x00})));
}

TEST(PollSet, AnswerWithOtherNamesIsNoAnswer) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(0, {Named({0x2B, 6, 1, 2, 1, 1, 6, 0}, Text("x"))}), in.bytes));
  });
  PollerHarness p;
  const VsnmpPollWaits waits{1, 0, 200, 200};
  p.Add(Loopback(agent.port()), &waits);
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1.5.0");
  const VsnmpPollName name{n0.data(), static_cast<uint32_t>(n0.size()), 0};
  VsnmpPollValue value{};
  value.type = SNMP_TYPE_OCTETSTRING;
  uint32_t op = 0;
  ASSERT_EQ(VsnmpPollDefineSet(p.get(), &name, &value, 1, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_ERR_NORESPONSE);
  EXPECT_EQ(p.Stats().mismatched, 1u);
}

TEST(PollSet, RefusesValuesItsTypeCannotCarry) {
  PollerHarness p;
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1.5.0");
  const VsnmpPollName name{n0.data(), static_cast<uint32_t>(n0.size()), 0};
  const uint8_t three[3] = {1, 2, 3};
  const std::string big(1100, 'x');
  const uint32_t badOid[] = {3, 1};
  struct Case {
    const char* what;
    VsnmpPollValue value;
    int32_t status;
  };
  const Case cases[] = {
      {"Opaque", {0, nullptr, nullptr, 0, 0, SNMP_TYPE_OPAQUE, {}}, SNMP_ERR_BADTYPE},
      {"Counter64", {0, nullptr, nullptr, 0, 0, 0x46, {}}, SNMP_ERR_BADTYPE},
      {"Gauge above 32 bits", {1ull << 32, nullptr, nullptr, 0, 0, SNMP_TYPE_GAUGE, {}},
       SNMP_ERR_BADARG},
      {"INTEGER below -2^31",
       {static_cast<uint64_t>(INT64_C(-2147483649)), nullptr, nullptr, 0, 0, SNMP_TYPE_INTEGER, {}},
       SNMP_ERR_BADARG},
      {"IpAddress of 3 bytes", {0, three, nullptr, 3, 0, SNMP_TYPE_IPADDRESS, {}},
       SNMP_ERR_BADARG},
      {"string without bytes", {0, nullptr, nullptr, 4, 0, SNMP_TYPE_OCTETSTRING, {}},
       SNMP_ERR_BADARG},
      {"identifier under arc 3", {0, nullptr, badOid, 0, 2, SNMP_TYPE_OID, {}}, SNMP_ERR_BADARG},
      {"string over a message",
       {0, reinterpret_cast<const uint8_t*>(big.data()), nullptr,
        static_cast<uint32_t>(big.size()), 0, SNMP_TYPE_OCTETSTRING, {}},
       SNMP_ERR_TOOBIG},
  };
  for (const Case& c : cases) {
    uint32_t op = 99;
    EXPECT_EQ(VsnmpPollDefineSet(p.get(), &name, &c.value, 1, &op), c.status) << c.what;
    EXPECT_EQ(op, 99u) << c.what;
  }
  // Refusals leave nothing behind: the next operation is the first.
  VsnmpPollValue ok{};
  ok.type = SNMP_TYPE_INTEGER;
  ok.number = 7;
  uint32_t op = 99;
  ASSERT_EQ(VsnmpPollDefineSet(p.get(), &name, &ok, 1, &op), SNMP_OK);
  EXPECT_EQ(op, 0u);
  EXPECT_EQ(VsnmpPollDefineSet(p.get(), &name, nullptr, 1, &op), SNMP_ERR_BADCOUNT);
  EXPECT_EQ(VsnmpPollDefineSet(p.get(), &name, &ok, 0, &op), SNMP_ERR_BADCOUNT);
}

// 1.3.6.1.4.1.9.column.row
Bytes Cell(uint8_t column, uint8_t row, const Bytes& value) {
  return Named({0x2B, 6, 1, 4, 1, 9, column, row}, value);
}

TEST(PollBulk, NonRepeatersOnceThenRowsOfTheRest) {
  std::mutex mutex;
  Bytes seen;
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen = in.bytes;
    }
    // sysUpTime.0 once, then two rows of columns 2 and 3, the last cut.
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(1, {Named({0x2B, 6, 1, 2, 1, 1, 3, 0}, Tlv(0x43, {5})),
                                    Cell(2, 1, Text("a1")), Cell(3, 1, Text("b1")),
                                    Cell(2, 2, Text("a2")), Tlv(0x30, Cat({Tlv(0x06, {0x2B, 6, 1, 4, 1, 9, 3, 1}), Tlv(0x82, {})}))}),
                       in.bytes));
  });
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.version = VSNMP_POLL_V2C;
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1.3"), n1 = Arcs("1.3.6.1.4.1.9.2"),
                              n2 = Arcs("1.3.6.1.4.1.9.3");
  const VsnmpPollName names[] = {{n0.data(), static_cast<uint32_t>(n0.size()), 0},
                                 {n1.data(), static_cast<uint32_t>(n1.size()), 0},
                                 {n2.data(), static_cast<uint32_t>(n2.size()), 0}};
  uint32_t op = 0;
  ASSERT_EQ(VsnmpPollDefineBulk(p.get(), names, 3, 1, 7, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  const Result& r = p.results()[0];
  EXPECT_EQ(r.status, SNMP_OK);
  ASSERT_EQ(r.bindings.size(), 5u);
  EXPECT_EQ(Dotted(r.bindings[0].name), "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(Dotted(r.bindings[3].name), "1.3.6.1.4.1.9.2.2");
  EXPECT_EQ(r.bindings[4].status, VSNMP_POLL_ENDOFMIBVIEW);
  std::lock_guard<std::mutex> lock(mutex);
  const Bytes pdu = AfterCommunity(seen);
  ASSERT_GT(pdu.size(), 13u);
  EXPECT_EQ(pdu[0], 0xA5);
  // request-id, then non-repeaters 1 and max-repetitions 7.
  EXPECT_TRUE(Contains(pdu, Cat({Tlv(0x02, {1}), Tlv(0x02, {7})})));
}

TEST(PollBulk, RowThatStepsBackIsNoAnswer) {
  testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                   const SnmpPdu&, int) {
    self.Reply(in, testkit::WithRequestIdOf(
                       Response(1, {Cell(2, 2, Text("a2")), Cell(2, 1, Text("a1"))}), in.bytes));
  });
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.version = VSNMP_POLL_V2C;
  c.waits = VsnmpPollWaits{1, 0, 200, 200};
  PollerHarness p(&c);
  p.Add(Loopback(agent.port()));
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.4.1.9.2");
  const VsnmpPollName name{n0.data(), static_cast<uint32_t>(n0.size()), 0};
  uint32_t op = 0;
  ASSERT_EQ(VsnmpPollDefineBulk(p.get(), &name, 1, 0, 5, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(p.results().size(), 1u);
  EXPECT_EQ(p.results()[0].status, SNMP_ERR_NORESPONSE);
  EXPECT_EQ(p.Stats().mismatched, 1u);
}

TEST(PollBulk, RefusedForVersionOneAndBadCounts) {
  PollerHarness p;  // SNMPv1 by default
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress("127.0.0.1:9", 161, &a), SNMP_OK);
  p.Add(a);
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1");
  const VsnmpPollName name{n0.data(), static_cast<uint32_t>(n0.size()), 0};
  uint32_t op = 0;
  EXPECT_EQ(VsnmpPollDefineBulk(p.get(), &name, 1, 2, 5, &op), SNMP_ERR_BADARG);
  EXPECT_EQ(VsnmpPollDefineBulk(p.get(), &name, 0, 0, 5, &op), SNMP_ERR_BADCOUNT);
  EXPECT_EQ(VsnmpPollDefineBulk(p.get(), &name, 1, 0, VSNMP_POLL_MAX_BINDINGS + 1, &op),
            SNMP_ERR_BADARG);
  ASSERT_EQ(VsnmpPollDefineBulk(p.get(), &name, 1, 0, 5, &op), SNMP_OK);
  EXPECT_EQ(VsnmpPollStart(p.get(), 0, op), SNMP_ERR_BADARG);
}

TEST(PollUndefine, FreesTheNumberAndTheRoomOfTheLastDefined) {
  PollerHarness p;
  VsnmpPollAddress a{};
  ASSERT_EQ(VsnmpPollParseAddress("127.0.0.1:9", 161, &a), SNMP_OK);
  p.Add(a);
  const std::vector<uint32_t> n0 = Arcs("1.3.6.1.2.1.1.5.0");
  const VsnmpPollName name{n0.data(), static_cast<uint32_t>(n0.size()), 0};
  uint32_t op = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    ASSERT_EQ(VsnmpPollDefine(p.get(), VSNMP_POLL_GET, &name, 1, &op), SNMP_OK);
  }
  EXPECT_EQ(VsnmpPollDefine(p.get(), VSNMP_POLL_GET, &name, 1, &op), VSNMP_POLL_FULL);
  ASSERT_EQ(VsnmpPollUndefine(p.get(), 17), SNMP_OK);
  EXPECT_EQ(VsnmpPollUndefine(p.get(), 17), SNMP_ERR_BADARG);
  EXPECT_EQ(VsnmpPollStart(p.get(), 0, 17), SNMP_ERR_BADARG);
  ASSERT_EQ(VsnmpPollDefine(p.get(), VSNMP_POLL_GET, &name, 1, &op), SNMP_OK);
  EXPECT_EQ(op, 17u);
  // Busy while a target runs it.
  ASSERT_EQ(VsnmpPollStart(p.get(), 0, 17), SNMP_OK);
  EXPECT_EQ(VsnmpPollUndefine(p.get(), 17), VSNMP_POLL_BUSY);
  ASSERT_EQ(VsnmpPollCancel(p.get(), 0), SNMP_OK);
  p.RunAll();
  ASSERT_EQ(VsnmpPollUndefine(p.get(), 17), SNMP_OK);
  // Define, undefine, again and again: the room stays the same.
  VsnmpPollValue value{};
  value.type = SNMP_TYPE_OCTETSTRING;
  value.bytes = reinterpret_cast<const uint8_t*>("abcdefgh");
  value.byteCount = 8;
  ASSERT_EQ(VsnmpPollDefineSet(p.get(), &name, &value, 1, &op), SNMP_OK);
  ASSERT_EQ(VsnmpPollUndefine(p.get(), op), SNMP_OK);
  const uint64_t before = p.Stats().memoryBytes;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(VsnmpPollDefineSet(p.get(), &name, &value, 1, &op), SNMP_OK);
    ASSERT_EQ(VsnmpPollUndefine(p.get(), op), SNMP_OK);
    ASSERT_EQ(VsnmpPollDefine(p.get(), VSNMP_POLL_GETNEXT, &name, 1, &op), SNMP_OK);
    ASSERT_EQ(VsnmpPollUndefine(p.get(), op), SNMP_OK);
  }
  EXPECT_EQ(p.Stats().memoryBytes, before);
}

}  // namespace
}  // namespace vsnmp::polltest
