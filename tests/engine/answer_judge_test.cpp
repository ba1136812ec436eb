// The verdict on a datagram from its bytes against the full path (decode,
// then the acceptance test): the same verdict and the same status, over a
// table of cases and over generated and mutated datagrams.
#include "engine/answer_judge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/transaction.h"
#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

using codec_test::Bytes;
using codec_test::Hex;
using codec_test::Int1;
using codec_test::Seq;
using codec_test::Str;
using codec_test::SysName;
using codec_test::Tlv;
using codec_test::ToHex;

// The full path the screen stands in front of: decode, then accept only a
// usable GetResponse whose request-id element equals the one sent.
bool FullPathAccepts(const Bytes& datagram, uint16_t expectedId, uint32_t flags,
                     int32_t* status = nullptr) {
  // The fresh record is value-initialised, so fields the decoder does not reach stay zero.
  auto pdu = std::make_unique<SnmpPdu>();
  const int32_t decoded = codec_test::Decode(datagram, pdu.get(), flags);
  if (status != nullptr) *status = decoded;
  const bool usable = decoded == SNMP_OK || SNMP_IS_AGENT_CLASS(decoded);
  // At least two INTEGER elements must have been seen, the version and the request-id. Without
  // that check a message lacking a request-id would match an expected id of 0, the value the
  // record holds by default.
  return usable && pdu->intSeen >= 2 && pdu->requestId == expectedId &&
         pdu->pduType == SNMP_PDU_RESPONSE;
}

bool Judge(const Bytes& datagram, uint16_t expectedId, uint32_t flags = 0,
           int32_t* status = nullptr) {
  std::vector<uint8_t> exact(datagram);  // so AddressSanitizer sees over-reads
  int32_t ignored = 0;
  // An empty datagram is passed as a null pointer with length 0, so the judge must not read before
  // it checks the length.
  return SNMPJudgeAnswer(exact.empty() ? nullptr : exact.data(),
                         static_cast<uint16_t>(exact.size()), expectedId, flags,
                         status != nullptr ? status : &ignored);
}

// Wraps a PDU in a message with version 0 and community "public". The caller supplies the
// request-id as an encoded element, so a case can give it an odd length or a wrong form.
Bytes Pdu(uint8_t tag, const Bytes& requestId, const Bytes& rest) {
  return Seq({Int1(0), Str("public"), Tlv(tag, codec_test::Cat({requestId, rest}))});
}

// What follows the request-id in an ordinary answer: error-status 0, error-index 0 and a list of
// one binding with a NULL value.
const Bytes kTail = codec_test::Cat({Int1(0), Int1(0), Seq({Seq({SysName(5), Tlv(0x05, {})})})});

TEST(AnswerJudge, Cases) {
  struct Case {
    const char* what;
    Bytes datagram;
    uint16_t expectedId;
    uint32_t flags;
    bool accepted;
  };
  // Error-status 2 with error-index 1 points at the one binding in the list.
  const Bytes agentError =
      codec_test::Cat({Int1(2), Int1(1), Seq({Seq({SysName(5), Tlv(0x05, {})})})});
  // The byte 0xEE stands between the error-index and the binding list, where an element should
  // begin.
  const Bytes strayByte = codec_test::Cat(
      {Int1(0), Int1(0), Bytes{0xEE}, Seq({Seq({SysName(5), Tlv(0x05, {})})})});
  auto bindings = [](int n) {
    Bytes list;
    // Each binding gets its own number in the name. The cases use 20, the most a record takes, and
    // 21, the first count refused.
    for (int i = 0; i < n; ++i) {
      const Bytes vb = Seq({SysName(uint8_t(i)), Tlv(0x05, {})});
      list.insert(list.end(), vb.begin(), vb.end());
    }
    return codec_test::Cat({Int1(0), Int1(0), Tlv(0x30, list)});
  };
  // Bindings nested one SEQUENCE deeper each time: the walk goes at most
  // six levels down.
  auto nested = [](int extra) {
    // nested(0) would be the plain list of one binding; the cases use nested(1), which is still
    // accepted, and nested(2), which is not.
    Bytes vb = Seq({SysName(5), Tlv(0x05, {})});
    for (int i = 0; i < extra; ++i) vb = Seq({vb});
    return codec_test::Cat({Int1(0), Int1(0), Seq({vb})});
  };
  // Cases that begin with dots repeat the datagram before them with another id or other flags, so
  // only that change turns the verdict. The two cases with a PDU inside a value show that the PDU
  // tag met last sets the type: 0xA2 inside 0xA0 is accepted and 0xA0 inside 0xA2 refused. In the
  // five-octet id 01 02 03 00 07 the low 16 bits are 00 07, which is 7. The long-form case writes
  // its 37 content octets as 82 00 25 and the six of the community as 81 06.
  const Case cases[] = {
      {"the answer", Pdu(0xA2, Int1(7), kTail), 7, 0, true},
      {"twenty bindings", Pdu(0xA2, Int1(7), bindings(20)), 7, 0, true},
      {"twenty-one bindings", Pdu(0xA2, Int1(7), bindings(21)), 7, 0, false},
      {"a binding at the deepest level", Pdu(0xA2, Int1(7), nested(1)), 7, 0, true},
      {"a binding one level deeper", Pdu(0xA2, Int1(7), nested(2)), 7, 0, false},
      {"a Counter of nine octets",
       Pdu(0xA2, Int1(7),
           codec_test::Cat({Int1(0), Int1(0),
                            Seq({Seq({SysName(5), Tlv(0x41, Bytes(9, 1))})})})),
       7, 0, false},
      {"an agent error is an answer", Pdu(0xA2, Int1(7), agentError), 7, 0, true},
      {"another request's answer", Pdu(0xA2, Int1(8), kTail), 7, 0, false},
      {"our own request echoed", Pdu(0xA0, Int1(7), kTail), 7, 0, false},
      {"a trap", Pdu(0xA4, Int1(7), kTail), 7, 0, false},
      {"a request whose value carries a GetResponse is one",
       Pdu(0xA0, Int1(7),
           codec_test::Cat({Int1(0), Int1(0), Seq({Seq({SysName(5), Tlv(0xA2, Int1(1))})})})),
       7, 0, true},
      {"a GetResponse whose value carries a request is none",
       Pdu(0xA2, Int1(7),
           codec_test::Cat({Int1(0), Int1(0), Seq({Seq({SysName(5), Tlv(0xA0, Int1(1))})})})),
       7, 0, false},
      {"a session that takes only communities", Pdu(0xA2, Int1(7), kTail), 7,
       SNMP_DEC_COMMUNITYONLY, false},
      // The decoder sign-extends: 02 01 80 is requestId 0xFF80.
      {"a one-octet id with its top bit set", Pdu(0xA2, Bytes{0x02, 0x01, 0x80}, kTail),
       0xFF80, 0, true},
      {"... which is not 0x80", Pdu(0xA2, Bytes{0x02, 0x01, 0x80}, kTail), 0x80, 0, false},
      {"only the low 16 bits count",
       Pdu(0xA2, Bytes{0x02, 0x05, 0x01, 0x02, 0x03, 0x00, 0x07}, kTail), 7, 0, true},
      {"an id of nine octets",
       Pdu(0xA2, Bytes{0x02, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 7}, kTail), 7, 0, false},
      {"long-form lengths",
       Hex("30 82 00 25 02 01 00 04 81 06 70 75 62 6c 69 63 a2 17 02 01 07"
           "02 01 00 02 01 00 30 0c 30 0a 06 06 2b 06 01 02 01 05 05 00"),
       7, 0, true},
      // After 32767 the identifier sent is 0, which the record also holds
      // when the message has no request-id at all.
      {"no request-id element", Hex("30 0f 02 01 00 04 06 70 75 62 6c 69 63 a2 04 30 02 00 00"), 0,
       0, false},
      {"an error-index beyond twenty bindings",
       Pdu(0xA2, Int1(7), codec_test::Cat({Int1(2), Int1(21), Seq({Seq({SysName(5)})})})),
       7, 0, false},
      {"a value before any name",
       Pdu(0xA2, Int1(7), codec_test::Cat({Int1(0), Int1(0), Seq({Seq({Tlv(0x05, {})})})})),
       7, 0, false},
      {"a stray byte before the bindings, skipped on request", Pdu(0xA2, Int1(7), strayByte),
       7, SNMP_DEC_SKIPSTRAY, true},
      {"... and refused otherwise", Pdu(0xA2, Int1(7), strayByte), 7, 0, false},
      {"a cut message", Bytes{0x30, 0x20, 0x02, 0x01}, 7, 0, false},
      {"an element that claims more than the message holds",
       Hex("30 0e 02 01 00 04 06 70 75 62 6c 69 63 a2 7f 02 01 07"), 7, 0, false},
  };
  for (const Case& c : cases) {
    // The two statuses start out different, so the comparison below cannot pass when neither
    // function writes one.
    int32_t judged = -1;
    int32_t decoded = -2;
    EXPECT_EQ(c.accepted, Judge(c.datagram, c.expectedId, c.flags, &judged))
        << c.what << ": " << ToHex(c.datagram);
    EXPECT_EQ(c.accepted, FullPathAccepts(c.datagram, c.expectedId, c.flags, &decoded))
        << c.what << " (the full path)";
    // The judge's status has to agree with the decoder's only for an accepted datagram; for a
    // refused one the verdict alone is compared.
    if (c.accepted) {
      EXPECT_EQ(decoded, judged) << c.what;
    }
  }
}

// Records of every PDU type, encoded by the library, then mutated the ways
// a damaged or hostile datagram differs: bytes changed (often into tags and
// length octets), cut, extended, a byte inserted or taken out.
class Datagrams {
 public:
  // The fixed seed lets a failing round be reached again by running the same build.
  explicit Datagrams(uint32_t seed) : rng_(seed) {}
  // Gives a number from 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest 32-bit
  // value.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  // Builds a random record, encodes it and hands its request id back through id, so the caller can
  // judge the bytes against the id they carry.
  Bytes Encoded(uint16_t* id) {
    auto pdu = std::make_unique<SnmpPdu>();
    *pdu = codec_test::Request(SNMP_PDU_GET + Below(4), Below(4) ? "public" : "");
    // One record in four takes an id from 0 to 2. This makes 0 turn up often, the value a record
    // also holds when no request-id was decoded.
    pdu->requestId = Below(4) == 0 ? uint16_t(Below(3)) : uint16_t(Below(65536));
    *id = pdu->requestId;
    if (Below(6) == 0) {
      pdu->errorStatus = uint8_t(1 + Below(5));
      // The index runs from 0 to 2 while there may be only one binding, so some errors name no
      // binding and others point past the last.
      pdu->errorIndex = uint8_t(Below(3));
    }
    const uint32_t count = 1 + Below(4);
    static const uint8_t kTypes[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                                     SNMP_TYPE_COUNTER, SNMP_TYPE_TIMETICKS};
    for (uint32_t k = 0; k < count; ++k) {
      SnmpVarBind& vb = codec_test::AddBinding(
          *pdu, codec_test::Oid({43, 6, 1, 2, 1, uint16_t(Below(300)), 0}), kTypes[Below(5)]);
      // The number and the text are both filled whatever type was drawn, so the binding has a
      // value for each of the types in kTypes.
      vb.intValue = uint32_t(rng_());
      vb.valueLen = uint16_t(Below(6));
      for (uint16_t i = 0; i < vb.valueLen; ++i) vb.valueText[i] = char(Below(256));
    }
    return codec_test::Encode(*pdu);
  }

  // Works on its own copy, so the caller's original stays intact for the rounds that use it
  // unchanged.
  Bytes Mutated(Bytes b) {
    static const uint8_t kInteresting[] = {0x02, 0x04, 0x05, 0x06, 0x30, 0x80, 0x81,
                                           0x82, 0x00, 0xFF, 0xA0, 0xA2, 0xA4};
    const uint32_t steps = 1 + Below(3);
    // A cut at position 0 empties the datagram. The loop must then stop, because Below(0) has no
    // valid range and no byte is left to change.
    for (uint32_t s = 0; s < steps && !b.empty(); ++s) {
      const size_t at = Below(uint32_t(b.size()));
      switch (Below(6)) {
        case 0: b[at] = uint8_t(Below(256)); break;
        case 1: b[at] = kInteresting[Below(sizeof kInteresting)]; break;
        // Cutting at position at drops that byte and everything after it, so a datagram of 40
        // bytes cut at 10 keeps bytes 0 to 9.
        case 2: b.resize(at); break;
        case 3: b.push_back(uint8_t(Below(256))); break;
        case 4: b.insert(b.begin() + long(at), kInteresting[Below(sizeof kInteresting)]); break;
        default: b.erase(b.begin() + long(at)); break;
      }
    }
    return b;
  }

 private:
  std::mt19937 rng_;
};

// The judgement against the full path over generated and mutated
// datagrams, each under several decoder flags and three identifiers: the
// one it carries, the next, and 0.
TEST(AnswerJudge, MatchesTheFullPath) {
  Datagrams gen(1157);
  const uint32_t kFlags[] = {0, SNMP_DEC_SKIPSTRAY, SNMP_DEC_LENIENTSEQ,
                             SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ, SNMP_DEC_COMMUNITYONLY,
                             SNMP_DEC_MARKWIDE | SNMP_DEC_SKIPSTRAY};
  int accepted = 0;
  // 30000 rounds with six flag sets and three ids make 540000 comparisons of the two paths.
  for (int round = 0; round < 30000; ++round) {
    uint16_t id = 0;
    const Bytes original = gen.Encoded(&id);
    ASSERT_FALSE(original.empty());
    // Every fourth round uses the datagram as encoded, which gives 7500 well-formed ones. Mutated
    // datagrams are often refused by both paths and would exercise acceptance far less.
    const Bytes datagram = round % 4 == 0 ? original : gen.Mutated(original);
    for (uint32_t flags : kFlags) {
      // The cast brings id + 1 back to 16 bits, so 65535 is followed by 0. A mutation may have
      // changed the id in the bytes, so even the first of the three need not match.
      for (uint16_t expected : {id, uint16_t(id + 1), uint16_t(0)}) {
        int32_t decoded = -2;
        int32_t judged = -1;
        // The full path is the reference here: the judge has to agree with it, whatever verdict it
        // gives.
        const bool full = FullPathAccepts(datagram, expected, flags, &decoded);
        ASSERT_EQ(full, Judge(datagram, expected, flags, &judged))
            << "round " << round << ", id " << expected << ", flags " << flags << ": "
            << ToHex(datagram);
        // As in the table of cases, the status is compared only when the datagram is accepted.
        if (full) {
          ++accepted;
          ASSERT_EQ(decoded, judged) << ToHex(datagram);
        }
      }
    }
  }
  // Two paths that refused everything would also agree, so a minimum of acceptances is required.
  EXPECT_GT(accepted, 10000);  // both verdicts were exercised
}

// The classification a receive goes through: the agent's datagram is
// judged, a stranger's never is, and nothing is decoded on the way.
TEST(AnswerJudge, ClassificationJudgesOnlyTheAgentsDatagrams) {
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0, 0, 0, XPORT_FAMILY_IP);
  // Both addresses carry port 161, as the octets 0 and 161, and differ only in the last octet of
  // the host. The rest of each array is zero.
  const uint8_t agent[XPORT_SOCKADDR_SIZE] = {2, 0, 0, 161, 127, 0, 0, 1};
  const uint8_t stranger[XPORT_SOCKADDR_SIZE] = {2, 0, 0, 161, 127, 0, 0, 2};
  // The agent's address is set after the record is filled, so it is the destination that arrivals
  // are compared with.
  std::memcpy(addr.sockAddr, agent, sizeof agent);
  const Bytes answer = Pdu(0xA2, Int1(7), kTail);
  const uint16_t n = uint16_t(answer.size());
  int32_t decoded = -1;
  // The right address and the right id together make an answer, and the decoder's status comes
  // back through decoded.
  EXPECT_EQ(Arrival::kAnswer,
            SNMPClassifyArrival(SNMP_OK, &addr, agent, answer.data(), n, 0, 7, &decoded));
  EXPECT_EQ(SNMP_OK, decoded);
  // The stranger sends the very bytes just accepted, so only its address can make them a stray.
  EXPECT_EQ(Arrival::kStray,
            SNMPClassifyArrival(SNMP_OK, &addr, stranger, answer.data(), n, 0, 7, &decoded));
  // Here the address is right, but the answer carries id 7 while 8 is expected.
  EXPECT_EQ(Arrival::kStray,
            SNMPClassifyArrival(SNMP_OK, &addr, agent, answer.data(), n, 0, 8, &decoded));
}

}  // namespace
}  // namespace vsnmp
