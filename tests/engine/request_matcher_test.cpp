// The transaction's matcher and the classification of what one receive
// brought: the agent's datagram is judged, a stranger's never is, and
// nothing is decoded on the way.
#include "engine/request_matcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/transaction.h"
#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

using codec_test::Bytes;
using codec_test::Cat;
using codec_test::Int1;
using codec_test::Seq;
using codec_test::Str;
using codec_test::SysName;
using codec_test::Tlv;

// A GetResponse without error for one binding, sysName.0 with a NULL value; the id is the only
// part that varies.
Bytes Answer(uint8_t id) {
  return Seq({Int1(0), Str("public"),
              Tlv(0xA2, Cat({Int1(id), Int1(0), Int1(0), Seq({Seq({SysName(5), Tlv(0x05, {})})})}))});
}

TEST(RequestMatcher, ClassificationJudgesOnlyTheAgentsDatagrams) {
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0, 0, 0, XPORT_FAMILY_IP);
  // Laid out as an IPv4 socket address: family 2, two port octets (161), then 127.0.0.1. The
  // stranger differs in the last octet alone, so only a comparison that covers the address tells
  // them apart.
  const uint8_t agent[XPORT_SOCKADDR_SIZE] = {2, 0, 0, 161, 127, 0, 0, 1};
  const uint8_t stranger[XPORT_SOCKADDR_SIZE] = {2, 0, 0, 161, 127, 0, 0, 2};
  std::memcpy(addr.sockAddr, agent, sizeof agent);
  auto request = std::make_unique<SnmpPdu>(codec_test::Request(SNMP_PDU_GET, "public"));
  codec_test::AddBinding(*request, codec_test::Oid({43, 6, 1, 2, 1, 1, 5, 0}));
  // The record asks for sysName.0 under id 7, which is what Answer(7) replies to.
  RequestMatcher matcher(request.get(), 7);
  const Bytes answer = Answer(7);
  const uint16_t n = uint16_t(answer.size());
  int32_t decoded = -1;
  EXPECT_EQ(Arrival::kAnswer,
            SNMPClassifyArrival(SNMP_OK, &addr, agent, answer.data(), n, 0, matcher, &decoded));
  EXPECT_EQ(SNMP_OK, decoded);
  // The same bytes were accepted just above; only the sender has changed.
  EXPECT_EQ(Arrival::kStray, SNMPClassifyArrival(SNMP_OK, &addr, stranger, answer.data(), n, 0,
                                                 matcher, &decoded));
  // Now the sender is right and the id is wrong, so the id alone makes it a stray.
  const Bytes other = Answer(8);
  EXPECT_EQ(Arrival::kStray, SNMPClassifyArrival(SNMP_OK, &addr, agent, other.data(),
                                                 uint16_t(other.size()), 0, matcher, &decoded));
}

// The matcher holds an answer without error to the record's own request:
// its count, its names, its type; an agent error to its id alone.
TEST(RequestMatcher, HoldsAnAnswerToTheRequestInTheRecord) {
  const Bytes descr = Seq({SysName(1), Tlv(0x04, {'x'})});
  const Bytes name = Seq({SysName(5), Tlv(0x04, {'y'})});
  // The name has no trailing 0, so it equals the one a GetNext row asks for. Tag 0x82 is the
  // endOfMibView exception, which is what lets an unchanged name count as an answer.
  const Bytes nameEnd = Seq({Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 5}), Tlv(0x82, {})});
  // An error status brings error index 2 with it, while the list may hold a single binding. The
  // agent-error row uses this to show that count and names are not compared once an error is
  // reported.
  auto answer = [](uint8_t errorStatus, const Bytes& list) {
    return Seq({Int1(0), Str("public"),
                Tlv(0xA2, Cat({Int1(7), Int1(errorStatus), Int1(errorStatus ? 2 : 0),
                               Tlv(0x30, list)}))});
  };
  struct Case {
    const char* what;
    uint32_t type;
    Bytes datagram;
    Arrival arrival;
  } const cases[] = {
      {"a Get, both names", SNMP_PDU_GET, answer(0, Cat({descr, name})), Arrival::kAnswer},
      {"a Get, one name", SNMP_PDU_GET, answer(0, descr), Arrival::kStray},
      {"a Get, names swapped", SNMP_PDU_GET, answer(0, Cat({name, descr})), Arrival::kStray},
      {"a Get, an agent error", SNMP_PDU_GET, answer(2, descr), Arrival::kAnswer},
      {"a GetNext, the names after", SNMP_PDU_GETNEXT, answer(0, Cat({descr, name})),
       Arrival::kAnswer},
      {"a GetNext, the end of the view under the name asked", SNMP_PDU_GETNEXT,
       answer(0, Cat({descr, nameEnd})), Arrival::kAnswer},
      {"a GetNext, a name asked without an exception", SNMP_PDU_GETNEXT,
       answer(0, Cat({descr, Seq({Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 5}), Tlv(0x05, {})})})),
       Arrival::kStray},
  };
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0, 0, 0, XPORT_FAMILY_IP);
  const uint8_t agent[XPORT_SOCKADDR_SIZE] = {2, 0, 0, 161, 127, 0, 0, 1};
  std::memcpy(addr.sockAddr, agent, sizeof agent);
  for (const Case& c : cases) {
    auto request = std::make_unique<SnmpPdu>(codec_test::Request(c.type, "public"));
    const uint16_t leafs[2] = {1, 5};
    for (uint16_t leaf : leafs) {
      // A Get asks for the instances, a GetNext for the objects before them.
      SnmpOid oid = codec_test::Oid({43, 6, 1, 2, 1, 1, leaf, 0});
      // Dropping the last arc turns 1.3.6.1.2.1.1.5.0 into 1.3.6.1.2.1.1.5. The .0 names in the
      // answers then come strictly after the names asked, as a GetNext answer must.
      if (c.type == SNMP_PDU_GETNEXT) --oid.count;
      codec_test::AddBinding(*request, oid);
    }
    // Each row has its own record and matcher, and id 7 matches the id in the answers, so only the
    // type, the error status and the bindings decide.
    RequestMatcher matcher(request.get(), 7);
    int32_t decoded = -1;
    EXPECT_EQ(c.arrival,
              SNMPClassifyArrival(SNMP_OK, &addr, agent, c.datagram.data(),
                                  uint16_t(c.datagram.size()), 0, matcher, &decoded))
        << c.what;
  }
}

}  // namespace
}  // namespace vsnmp
