// The look at a datagram's bytes before the full decode: it rejects the
// usual strays at once, and it never rejects a datagram that the full
// decode and the acceptance test would take.
#include "engine/answer_screen.h"

#include <gtest/gtest.h>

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
bool FullPathAccepts(const Bytes& datagram, uint16_t expectedId, uint32_t flags) {
  auto pdu = std::make_unique<SnmpPdu>();
  const int32_t status = codec_test::Decode(datagram, pdu.get(), flags);
  const bool usable = status == SNMP_OK || SNMP_IS_AGENT_CLASS(status);
  return usable && pdu->intSeen >= 2 && pdu->requestId == expectedId &&
         pdu->pduType == SNMP_PDU_RESPONSE;
}

AnswerScreen Screen(const Bytes& datagram, uint16_t expectedId, uint32_t flags = 0) {
  std::vector<uint8_t> exact(datagram);  // so AddressSanitizer sees over-reads
  return SNMPScreenAnswer(exact.empty() ? nullptr : exact.data(),
                          static_cast<uint16_t>(exact.size()), expectedId, flags);
}

Bytes Pdu(uint8_t tag, const Bytes& requestId, const Bytes& rest) {
  return Seq({Int1(0), Str("public"), Tlv(tag, codec_test::Cat({requestId, rest}))});
}

const Bytes kTail = codec_test::Cat({Int1(0), Int1(0), Seq({Seq({SysName(5), Tlv(0x05, {})})})});

TEST(AnswerScreen, Cases) {
  struct Case {
    const char* what;
    Bytes datagram;
    uint16_t expectedId;
    uint32_t flags;
    AnswerScreen screen;
  };
  const Case cases[] = {
      {"the answer", Pdu(0xA2, Int1(7), kTail), 7, 0, AnswerScreen::kDecode},
      {"another request's answer", Pdu(0xA2, Int1(8), kTail), 7, 0, AnswerScreen::kReject},
      {"an agent error for another request", Pdu(0xA2, Int1(8), kTail), 7, 0,
       AnswerScreen::kReject},
      {"our own request echoed", Pdu(0xA0, Int1(7), kTail), 7, 0, AnswerScreen::kReject},
      {"a trap", Pdu(0xA4, Int1(7), kTail), 7, 0, AnswerScreen::kReject},
      {"a request with a later GetResponse tag is left to the decoder",
       Pdu(0xA0, Int1(7), codec_test::Cat({Int1(0), Int1(0), Seq({Seq({SysName(5),
                                                                      Tlv(0x04, {0xA2})})})})),
       7, 0, AnswerScreen::kDecode},
      {"a session that takes only communities", Pdu(0xA2, Int1(7), kTail), 7,
       SNMP_DEC_COMMUNITYONLY, AnswerScreen::kReject},
      // The decoder sign-extends: 02 01 80 is requestId 0xFF80.
      {"a one-octet id with its top bit set", Pdu(0xA2, Bytes{0x02, 0x01, 0x80}, kTail),
       0xFF80, 0, AnswerScreen::kDecode},
      {"... which is not 0x80", Pdu(0xA2, Bytes{0x02, 0x01, 0x80}, kTail), 0x80, 0,
       AnswerScreen::kReject},
      {"only the low 16 bits count",
       Pdu(0xA2, Bytes{0x02, 0x05, 0x01, 0x02, 0x03, 0x00, 0x07}, kTail), 7, 0,
       AnswerScreen::kDecode},
      {"an empty id element reads as 0", Pdu(0xA2, Bytes{0x02, 0x00}, kTail), 1, 0,
       AnswerScreen::kReject},
      {"an id of nine octets is left to the decoder",
       Pdu(0xA2, Bytes{0x02, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 8}, kTail), 7, 0,
       AnswerScreen::kDecode},
      {"long-form lengths are read as the decoder reads them",
       Hex("30 81 1c 02 01 00 04 82 00 06 'public'"), 7, 0, AnswerScreen::kDecode},
      {"no request-id element", Seq({Int1(0), Str("public"), Tlv(0xA2, Seq({}))}), 0, 0,
       AnswerScreen::kDecode},
      {"the community before the version", Seq({Str("public"), Int1(0),
                                                Tlv(0xA2, codec_test::Cat({Int1(8), kTail}))}),
       7, 0, AnswerScreen::kDecode},
      {"a cut message", Bytes{0x30, 0x20, 0x02, 0x01}, 7, 0, AnswerScreen::kDecode},
      {"one byte", Bytes{0x30}, 0, 0, AnswerScreen::kDecode},
      {"an element that claims more than the message holds",
       Hex("30 0d 02 01 00 04 06 'public' a2 7f 02 01 08"), 7, 0, AnswerScreen::kDecode},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.screen, Screen(c.datagram, c.expectedId, c.flags))
        << c.what << ": " << ToHex(c.datagram);
    if (c.screen == AnswerScreen::kReject) {
      EXPECT_FALSE(FullPathAccepts(c.datagram, c.expectedId, c.flags)) << c.what;
    }
  }
}

// Records of every PDU type, encoded by the library, then mutated the ways
// a damaged or hostile datagram differs: bytes changed (often into tags and
// length octets), cut, extended, a byte inserted or taken out.
class Datagrams {
 public:
  explicit Datagrams(uint32_t seed) : rng_(seed) {}
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  Bytes Encoded(uint16_t* id) {
    auto pdu = std::make_unique<SnmpPdu>();
    *pdu = codec_test::Request(SNMP_PDU_GET + Below(4), Below(4) ? "public" : "");
    pdu->requestId = Below(4) == 0 ? uint16_t(Below(3)) : uint16_t(Below(65536));
    *id = pdu->requestId;
    if (Below(6) == 0) {
      pdu->errorStatus = uint8_t(1 + Below(5));
      pdu->errorIndex = uint8_t(Below(3));
    }
    const uint32_t count = 1 + Below(4);
    static const uint8_t kTypes[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                                     SNMP_TYPE_COUNTER, SNMP_TYPE_TIMETICKS};
    for (uint32_t k = 0; k < count; ++k) {
      SnmpVarBind& vb = codec_test::AddBinding(
          *pdu, codec_test::Oid({43, 6, 1, 2, 1, uint16_t(Below(300)), 0}), kTypes[Below(5)]);
      vb.intValue = uint32_t(rng_());
      vb.valueLen = uint16_t(Below(6));
      for (uint16_t i = 0; i < vb.valueLen; ++i) vb.valueText[i] = char(Below(256));
    }
    return codec_test::Encode(*pdu);
  }

  Bytes Mutated(Bytes b) {
    static const uint8_t kInteresting[] = {0x02, 0x04, 0x05, 0x06, 0x30, 0x80, 0x81,
                                           0x82, 0x00, 0xFF, 0xA0, 0xA2, 0xA4};
    const uint32_t steps = 1 + Below(3);
    for (uint32_t s = 0; s < steps && !b.empty(); ++s) {
      const size_t at = Below(uint32_t(b.size()));
      switch (Below(6)) {
        case 0: b[at] = uint8_t(Below(256)); break;
        case 1: b[at] = kInteresting[Below(sizeof kInteresting)]; break;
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

// The transaction's classification of a received datagram, screen and
// all, against the full path alone: the same verdict and, for an answer,
// the same status and the same record byte for byte.
TEST(AnswerScreen, ClassificationMatchesTheFullPath) {
  Datagrams gen(1157);
  const uint32_t kFlags[] = {0, SNMP_DEC_SKIPSTRAY, SNMP_DEC_LENIENTSEQ,
                             SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ, SNMP_DEC_COMMUNITYONLY};
  // A family other than IP: the sender is not what is under test here.
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0, 0, 0, XPORT_FAMILY_IPX);
  const uint8_t sender[XPORT_SOCKADDR_SIZE] = {};
  auto scratch = std::make_unique<SnmpPdu>();
  auto reference = std::make_unique<SnmpPdu>();
  int accepted = 0;
  int screenedOut = 0;
  for (int round = 0; round < 40000; ++round) {
    uint16_t id = 0;
    const Bytes original = gen.Encoded(&id);
    ASSERT_FALSE(original.empty());
    const Bytes datagram = round % 4 == 0 ? original : gen.Mutated(original);
    const std::vector<uint8_t> exact(datagram);
    const uint32_t flags = kFlags[gen.Below(5)];
    for (uint16_t expected : {id, uint16_t(id + 1), uint16_t(0)}) {
      const int32_t status = codec_test::Decode(datagram, reference.get(), flags);
      const bool full = (status == SNMP_OK || SNMP_IS_AGENT_CLASS(status)) &&
                        reference->intSeen >= 2 && reference->requestId == expected &&
                        reference->pduType == SNMP_PDU_RESPONSE;
      int32_t decoded = -1;
      const Arrival arrival = SNMPClassifyArrival(
          SNMP_OK, &addr, sender, exact.empty() ? nullptr : exact.data(),
          uint16_t(exact.size()), flags, expected, scratch.get(), &decoded);
      const std::string where = "round " + std::to_string(round) + ", id " +
                                std::to_string(expected) + ", flags " +
                                std::to_string(flags) + ": " + ToHex(datagram);
      ASSERT_EQ(full ? Arrival::kAnswer : Arrival::kStray, arrival) << where;
      if (full) {
        ++accepted;
        ASSERT_EQ(status, decoded) << where;
        ASSERT_EQ(0, std::memcmp(scratch.get(), reference.get(), sizeof(SnmpPdu))) << where;
      }
      screenedOut += Screen(datagram, expected, flags) == AnswerScreen::kReject;
    }
  }
  // Both sides of the decision were exercised, and the screen did its part.
  EXPECT_GT(accepted, 3000);
  EXPECT_GT(screenedOut, 40000);
}

// What the screen exists for: every well-formed stray of the usual kinds is
// turned away before the decode.
TEST(AnswerScreen, RejectsEveryWellFormedStray) {
  Datagrams gen(4);
  for (int round = 0; round < 3000; ++round) {
    uint16_t id = 0;
    const Bytes message = gen.Encoded(&id);
    EXPECT_EQ(AnswerScreen::kReject, Screen(message, uint16_t(id ^ 0x10)))
        << ToHex(message);
  }
}

}  // namespace
}  // namespace vsnmp
