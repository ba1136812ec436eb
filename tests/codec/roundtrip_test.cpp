// What SnmpDecode reads back from SnmpEncode's output equals what went in,
// over many generated records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/codec/codec_fixtures.h"

namespace {

using namespace codec_test;

// Record picks from this list with Below(8), so the list and that 8 must change together. A type
// added here also needs its own case in ExpectSameBinding unless it is an unsigned integer with
// decimal text.
const uint8_t kEncodable[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                              SNMP_TYPE_OID,     SNMP_TYPE_IPADDRESS,   SNMP_TYPE_COUNTER,
                              SNMP_TYPE_GAUGE,   SNMP_TYPE_TIMETICKS};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // The distribution includes both ends, hence n - 1: Below(3) gives 0, 1 or 2. n must be at least
  // 1, because for 0 the subtraction wraps and spans all 32 bits.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  // Numbers near every boundary of the integer rule, and anything at all.
  uint32_t Number() {
    // These sit on either side of where the shortest two's complement form grows by a byte: 0x7F
    // fits in one, 0x80 needs two when positive, and 0xFFFFFF80 is -128 when signed and fits in
    // one again.
    static const uint32_t edges[] = {0,          1,          0x7F,       0x80,      0xFF,
                                     0x7FFF,     0x8000,     0x7FFFFF,   0x800000,  0x7FFFFFFF,
                                     0x80000000, 0xFFFFFF80, 0xFFFFFFFF, 0xFFFF8000};
    return Below(2) ? edges[Below(sizeof edges / sizeof edges[0])] : uint32_t(rng_());
  }

  SnmpOid Identifier() {
    SnmpOid oid{};
    oid.count = uint16_t(1 + Below(SNMP_MAX_SUBIDS));
    for (uint16_t i = 0; i < oid.count; ++i) {
      // One in three is drawn below 128, which takes a single base-128 byte; the others mostly
      // take two or three, as 16384 and up need three.
      oid.subIds[i] = uint16_t(Below(3) == 0 ? Below(128) : Below(65536));
    }
    return oid;
  }

  SnmpPdu Record() {
    SnmpPdu pdu = Request(SNMP_PDU_GET + Below(4));
    pdu.requestId = uint16_t(Below(32768));
    const uint32_t communityLength = Below(30);
    // Zero is left out of the drawn bytes because the community ends at its terminator and is
    // compared as a C string.
    for (uint32_t i = 0; i < communityLength; ++i) pdu.community[i] = char(1 + Below(255));
    pdu.community[communityLength] = '\0';
    // Long strings need a small count to stay within the 16-bit message.
    const bool longStrings = Below(4) == 0;
    // At least one binding, since the decoder refuses a record with none.
    const uint32_t count = 1 + Below(20);
    for (uint32_t k = 0; k < count; ++k) {
      SnmpVarBind& vb = AddBinding(pdu, Identifier(), kEncodable[Below(8)]);
      switch (vb.valueType) {
        case SNMP_TYPE_OCTETSTRING:
          vb.valueLen = uint16_t(longStrings ? Below(1021) : Below(40));
          // Zero bytes may occur here, so valueLen alone says where the text ends.
          for (uint16_t i = 0; i < vb.valueLen; ++i) vb.valueText[i] = char(Below(256));
          break;
        case SNMP_TYPE_OID:
          vb.oidValue = Identifier();
          break;
        case SNMP_TYPE_IPADDRESS:
          for (auto& b : vb.ipAddr) b = uint8_t(Below(256));
          break;
        case SNMP_TYPE_NULL:
          break;
        default:
          vb.intValue = Number();
          break;
      }
    }
    // Now and then an agent error naming one of the bindings.
    if (Below(5) == 0) {
      pdu.errorStatus = uint8_t(1 + Below(255));
      pdu.errorIndex = uint8_t(1 + Below(count));
    }
    return pdu;
  }

 private:
  std::mt19937 rng_;
};

// A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure.
void ExpectSameBinding(const SnmpVarBind& in, const SnmpVarBind& out, int k) {
  ASSERT_EQ(in.valueType, out.valueType) << k;
  EXPECT_EQ(Elements(in.name), Elements(out.name)) << k;
  switch (in.valueType) {
    case SNMP_TYPE_OCTETSTRING:
      ASSERT_EQ(in.valueLen, out.valueLen) << k;
      EXPECT_EQ(0, std::memcmp(in.valueText, out.valueText, in.valueLen)) << k;
      break;
    case SNMP_TYPE_OID:
      EXPECT_EQ(Elements(in.oidValue), Elements(out.oidValue)) << k;
      break;
    case SNMP_TYPE_IPADDRESS:
      EXPECT_EQ(0, std::memcmp(in.ipAddr, out.ipAddr, 4)) << k;
      break;
    case SNMP_TYPE_NULL:
      break;
    case SNMP_TYPE_INTEGER:
      EXPECT_EQ(in.intValue, out.intValue) << k;
      // The decoder also leaves the number as decimal text, signed for this type: 0xFFFFFFFF must
      // read -1, while the default case below wants 4294967295.
      EXPECT_EQ(std::to_string(int32_t(in.intValue)), out.valueText) << k;
      break;
    case SNMP_TYPE_TIMETICKS:
      EXPECT_EQ(in.intValue, out.intValue) << k;
      break;
    default:
      EXPECT_EQ(in.intValue, out.intValue) << k;
      EXPECT_EQ(std::to_string(in.intValue), out.valueText) << k;
      break;
  }
}

TEST(RoundTrip, GeneratedRecords) {
  Generator gen(20261222);
  for (int round = 0; round < 3000; ++round) {
    const SnmpPdu in = gen.Record();
    int32_t status = 0;
    const Bytes message = Encode(in, &status);
    ASSERT_EQ(SNMP_OK, status) << "round " << round;

    SnmpPdu out;
    // An agent error has a return code of its own, base plus status, yet the record must still be
    // filled in, so the comparisons below run either way.
    const int32_t expect = in.errorStatus ? SNMP_AGENT_ERR_BASE + in.errorStatus : SNMP_OK;
    ASSERT_EQ(expect, Decode(message, &out)) << "round " << round << ": " << ToHex(message);
    EXPECT_EQ(0, out.version);
    EXPECT_EQ(in.requestId, out.requestId);
    EXPECT_EQ(in.errorStatus, out.errorStatus);
    EXPECT_EQ(in.errorIndex, out.errorIndex);
    EXPECT_STREQ(in.community, out.community);
    EXPECT_EQ(in.pduType, out.pduType);
    ASSERT_EQ(in.varBindCount, out.varBindCount);
    for (int k = 0; k < in.varBindCount; ++k) {
      ExpectSameBinding(in.varBinds[k], out.varBinds[k], k);
      if (HasFatalFailure()) FAIL() << "round " << round;
    }
    // EXPECT failures let the round finish; stopping here limits the log to the first bad record,
    // with its bytes.
    if (HasFailure()) FAIL() << "round " << round << ": " << ToHex(message);
  }
}

// The one record the decoder refuses by design: with no bindings the
// encoder writes an empty variable-bindings element.
TEST(RoundTrip, NoBindingsAreWrittenButNotRead) {
  int32_t status = 0;
  const Bytes message = Encode(Request(), &status);
  ASSERT_EQ(SNMP_OK, status);
  SnmpPdu out;
  EXPECT_EQ(SNMP_ERR_BADPACKET, Decode(message, &out));
}

}  // namespace
