/*
 * Feeds hand-built BER messages to SnmpDecode and checks both the returned status and the record
 * left behind, after a refusal as well as after a success. Messages come from hex text or from
 * fixture helpers such as Seq, Tlv and Message, go through Decode into an SnmpPdu, and are
 * compared with literals, with a second decoded record or with text printed by StrFormat. The
 * expectations describe a decoder that works by position: the first four INTEGERs and the first
 * byte string fill header fields, an identifier opens a binding, and later values go into the open
 * binding. A closing pass then settles the binding statuses, so a status tells whether that pass
 * was reached. The two sweeps at the end check only bounds and the set of possible results.
 */
#include "codec/decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/text_core.h"
#include "tests/codec/codec_fixtures.h"

namespace {

using namespace codec_test;

// The outer SEQUENCE declares 0x20 = 32 content bytes, so the message is 34 bytes long, the
// literal length used in the argument tests. Other tests cut, extend or behead this message, so
// its length and its leading 30 20 matter to them.
const Bytes kSysDescrGet = Hex(
    "30 20 02 01 00 04 00 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08 "
    "2B 06 01 02 01 01 01 00 05 00");

// Checks all SNMP_MAX_VARBINDS slots, not just the used ones: the leading slots against first, the
// others against rest. Passing 0 for rest states that the closing pass did not run, since that
// pass turns unused slots into SNMP_VB_UNANSWERED.
void ExpectStatuses(const SnmpPdu& pdu, const std::vector<int32_t>& first,
                    int32_t rest = SNMP_VB_UNANSWERED) {
  for (size_t k = 0; k < SNMP_MAX_VARBINDS; ++k) {
    EXPECT_EQ(k < first.size() ? first[k] : rest, pdu.varBinds[k].status) << "binding " << k;
  }
}

TEST(Decoder, GetRequestForSysDescr) {
  SnmpPdu pdu;
  std::memset(&pdu, 0xA5, sizeof pdu);  // nothing of an earlier record survives
  ASSERT_EQ(SNMP_OK, Decode(kSysDescrGet, &pdu));
  EXPECT_EQ(0, pdu.version);
  EXPECT_STREQ("", pdu.community);
  EXPECT_EQ(SNMP_PDU_GET, pdu.pduType);
  EXPECT_EQ(1, pdu.requestId);
  EXPECT_EQ(0, pdu.errorStatus);
  EXPECT_EQ(0, pdu.errorIndex);
  EXPECT_EQ(1, pdu.varBindCount);
  // The first two arcs stay combined in one element, as they are encoded: 1.3 is 40 * 1 + 3 = 43.
  EXPECT_EQ((std::vector<uint16_t>{43, 6, 1, 2, 1, 1, 1, 0}), Elements(pdu.varBinds[0].name));
  EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[0].valueType);
  // Four INTEGERs were counted (version, request-id, error-status, error-index) and one byte
  // string, the community. These counts decide which field the next INTEGER or string goes to.
  EXPECT_EQ(4, pdu.intSeen);
  EXPECT_EQ(1, pdu.strSeen);
  ExpectStatuses(pdu, {SNMP_OK});
  // An unused slot must be zero in every byte, padding included, except for its status. The memset
  // comes before the assignment because memcmp below looks at the whole struct.
  SnmpVarBind unused;
  std::memset(&unused, 0, sizeof unused);
  unused.status = SNMP_VB_UNANSWERED;
  for (int k = 1; k < SNMP_MAX_VARBINDS; ++k) {
    EXPECT_EQ(0, std::memcmp(&unused, &pdu.varBinds[k], sizeof unused)) << k;
  }
}

// The outer length of 32 bounds the walk, so even a tail that starts like a second, truncated
// message has no effect. The records start uninitialised, so the memcmp also requires that
// decoding sets every byte of them.
TEST(Decoder, BytesAfterTheMessageAreIgnored) {
  for (const char* tail : {"00", "30 00", "FF FF FF", "30 20 02 01 05"}) {
    SnmpPdu a, b;
    ASSERT_EQ(SNMP_OK, Decode(kSysDescrGet, &a));
    ASSERT_EQ(SNMP_OK, Decode(Cat({kSysDescrGet, Hex(tail)}), &b)) << tail;
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << tail;
  }
}

// Pins the order of the argument checks. A zero length gives SNMP_ERR_BADPACKET before depth or
// pointers matter, a depth above 6 gives the same before the pointers matter, and only then do
// depth 0 and null pointers give SNMP_ERR_BADARG.
TEST(Decoder, ArgumentsDepthAndTinyInputs) {
  SnmpPdu pdu;
  const uint8_t byte = 0x30;
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(nullptr, 0, nullptr, 1, 0));
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(&byte, 0, &pdu, 0, 0));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(nullptr, 1, &pdu, 1, 0));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(&byte, 1, nullptr, 1, 0));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(kSysDescrGet.data(), 34, &pdu, 0, 0));
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(kSysDescrGet.data(), 34, &pdu, 7, 0));
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(kSysDescrGet.data(), 34, &pdu, 0xFFFF, 0));
  // Too deep is too deep, whatever the pointers.
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(nullptr, 34, &pdu, 7, 0));
  EXPECT_EQ(SNMP_ERR_BADPACKET, SnmpDecode(kSysDescrGet.data(), 34, nullptr, 7, 0));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(nullptr, 34, nullptr, 0, 0));
  // A nested depth from a direct caller: null pointers are refused.
  for (uint16_t depth = 2; depth <= 6; ++depth) {
    EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(nullptr, 34, &pdu, depth, 0));
    EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(kSysDescrGet.data(), 34, nullptr, depth, 0));
  }

  // One byte: nothing to walk, a cleared record, every binding unanswered.
  std::memset(&pdu, 0x5A, sizeof pdu);
  // A lone tag has no length octet, so no element can be formed. That counts as success, unlike
  // zero bytes, and the clearing and closing passes still run over the record.
  EXPECT_EQ(SNMP_OK, SnmpDecode(&byte, 1, &pdu, 1, 0));
  EXPECT_EQ(0, pdu.varBindCount);
  EXPECT_EQ(0u, pdu.pduType);
  EXPECT_STREQ("", pdu.community);
  ExpectStatuses(pdu, {});
}

// Only a call at depth 1 clears the record, so a nested call relies on the varBindCount it is
// given. A count of 200 exceeds the array and must be refused before it is used as an index,
// leaving the count unchanged.
TEST(Decoder, NestedDepthWithABrokenRecordIsRefused) {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.varBindCount = 200;
  const Bytes vb = Seq({SysName(1), Hex("05 00")});
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpDecode(vb.data(), uint16_t(vb.size()), &pdu, 4, 0));
  EXPECT_EQ(200, pdu.varBindCount);
  // A sound record at a nested depth is walked without clearing or closing.
  pdu.varBindCount = 0;
  // Slot 7 carries a marker: clearing would turn 1234 into 0 and closing would turn it into
  // SNMP_VB_UNANSWERED, so its survival shows that neither ran. Depth 4 is where VarBind SEQUENCEs
  // lie in a full message.
  pdu.varBinds[7].status = 1234;
  EXPECT_EQ(SNMP_OK, SnmpDecode(vb.data(), uint16_t(vb.size()), &pdu, 4, 0));
  EXPECT_EQ(1, pdu.varBindCount);
  EXPECT_EQ(1234, pdu.varBinds[7].status);
}

TEST(Decoder, LengthForms) {
  // Contents are cut from this block. The rows with 255 bytes prove the decoded length: a length
  // of 256 then runs one byte past the end, while a smaller misreading would succeed. Up to eight
  // length octets are accepted, with leading zeros, but nine are refused even when their value is
  // only 256.
  const Bytes body(256, 'x');
  struct Case {
    const char* lengthOctets;
    size_t contents;
    int32_t expect;
  } const cases[] = {
      {"80", 256, SNMP_ERR_BADPACKET},           // indefinite form
      {"82 01 00", 256, SNMP_OK},
      {"82 01 00", 255, SNMP_ERR_OVERRUN},      // so the length was 256
      {"83 00 01 00", 256, SNMP_OK},
      {"83 00 01 00", 255, SNMP_ERR_OVERRUN},
      {"88 00 00 00 00 00 00 01 00", 256, SNMP_OK},
      {"83 01 00 00", 256, SNMP_ERR_BADPACKET},  // above 65535
      {"89 00 00 00 00 00 00 00 01 00", 256, SNMP_ERR_BADPACKET},
      {"81 7F", 127, SNMP_OK},                   // long form need not be minimal
      {"84 00 00", 0, SNMP_ERR_BADPACKET},       // more length octets than bytes
  };
  for (const Case& c : cases) {
    // A community (first byte string) with that length at depth 1.
    const Bytes m = Cat({Hex("04"), Hex(c.lengthOctets),
                         Bytes(body.begin(), body.begin() + long(c.contents))});
    SnmpPdu pdu;
    EXPECT_EQ(c.expect, Decode(m, &pdu)) << c.lengthOctets << " with " << c.contents;
    if (c.expect == SNMP_OK) {
      // The message is nothing but one long byte string, and the decoder still accepts it as the
      // community. Whatever the length form, the field keeps the first 29 bytes and a terminator.
      EXPECT_STREQ(std::string(29, 'x').c_str(), pdu.community);
    }
  }
}

// INTEGER is sign-extended from its first octet, so FF 7F gives 0xFFFFFF7F, or -129, while the
// other numeric types are unsigned, so 41 01 FF is 255. Up to eight octets are read and the low 32
// bits kept: FF FF FF FF 00 00 00 2A gives 42. Nine octets are refused even if all but the last
// are zero, and no octets at all give 0.
TEST(Decoder, IntegerClassValues) {
  struct Case {
    const char* element;
    int32_t expect;
    uint8_t type;
    uint32_t value;
    const char* text;
  } const cases[] = {
      {"02 01 FF", SNMP_OK, 0x02, 0xFFFFFFFF, "-1"},
      {"02 05 00 FF FF FF FF", SNMP_OK, 0x02, 0xFFFFFFFF, "-1"},
      {"02 00", SNMP_OK, 0x02, 0, "0"},
      {"02 01 7F", SNMP_OK, 0x02, 127, "127"},
      {"02 02 FF 7F", SNMP_OK, 0x02, 0xFFFFFF7F, "-129"},
      {"02 04 80 00 00 00", SNMP_OK, 0x02, 0x80000000, "-2147483648"},
      {"02 08 FF FF FF FF 00 00 00 2A", SNMP_OK, 0x02, 42, "42"},
      {"02 09 00 00 00 00 00 00 00 00 01", SNMP_ERR_BADPACKET, 0, 0, ""},
      {"41 01 FF", SNMP_OK, 0x41, 255, "255"},
      {"41 04 80 00 00 00", SNMP_OK, 0x41, 0x80000000, "2147483648"},
      {"41 05 00 FF FF FF FF", SNMP_OK, 0x41, 0xFFFFFFFF, "4294967295"},
      {"42 00", SNMP_OK, 0x42, 0, "0"},
      {"42 02 00 80", SNMP_OK, 0x42, 128, "128"},
      {"42 09 00 00 00 00 00 00 00 00 01", SNMP_ERR_BADPACKET, 0, 0, ""},
      {"43 01 64", SNMP_OK, 0x43, 100, "0 days, 0 hours, 0 minutes, 1.00 seconds"},
      {"43 04 00 89 6C 15", SNMP_OK, 0x43, 9006101, "1 day, 1 hour, 1 minute, 1.01 seconds"},
      {"43 09 00 00 00 00 00 00 00 00 01", SNMP_ERR_BADPACKET, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu;
    ASSERT_EQ(c.expect, Decode(OneValue(Hex(c.element)), &pdu)) << c.element;
    // Refused rows carry filler in type, value and text, so the record is compared only after a
    // success.
    if (c.expect != SNMP_OK) continue;
    const SnmpVarBind& vb = pdu.varBinds[0];
    EXPECT_EQ(c.type, vb.valueType) << c.element;
    EXPECT_EQ(c.value, vb.intValue) << c.element;
    EXPECT_STREQ(c.text, vb.valueText) << c.element;
    EXPECT_EQ(std::strlen(c.text), vb.valueLen) << c.element;
  }
}

// Header fields are narrower than the INTEGERs that may arrive, and the excess high bits are
// dropped without an error: 0x12345 becomes request-id 0x2345 and 0x102 becomes error-status 2.
// The range check on the index works on the narrowed value, here 255.
TEST(Decoder, HeaderIntegersTakeTheirLowBits) {
  // version 0x10001, request-id 0x12345, error-status 0x102, error-index 0x1FF
  const Bytes m = Seq({Hex("02 03 01 00 01"), Str("c"),
                       Tlv(0xA2, Cat({Hex("02 03 01 23 45"), Hex("02 02 01 02"),
                                      Hex("02 02 01 FF"), Seq({Seq({SysName(1), Hex("05 00")})})}))});
  SnmpPdu pdu;
  // error-status 2, error-index 255: above 20.
  EXPECT_EQ(SNMP_ERR_BADPACKET, Decode(m, &pdu));
  // The refusal comes after the header fields are stored, so a caller can still read them from a
  // record whose result is an error.
  EXPECT_EQ(1, pdu.version);
  EXPECT_EQ(0x2345, pdu.requestId);
  EXPECT_EQ(2, pdu.errorStatus);
  EXPECT_EQ(255, pdu.errorIndex);
}

// The first four octets at most are used. A shorter address leaves the remaining ipAddr bytes zero
// and prints only the octets present, so C0 A8 gives "192.168" and an empty one gives an empty
// text.
TEST(Decoder, IpAddressValues) {
  struct Case {
    const char* element;
    uint8_t addr[4];
    const char* text;
  } const cases[] = {
      {"40 04 0A 00 00 01", {10, 0, 0, 1}, "10.0.0.1"},
      {"40 04 FF FF FF FF", {255, 255, 255, 255}, "255.255.255.255"},
      {"40 02 C0 A8", {192, 168, 0, 0}, "192.168"},
      {"40 00", {0, 0, 0, 0}, ""},
      {"40 06 01 02 03 04 05 06", {1, 2, 3, 4}, "1.2.3.4"},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu;
    // A second binding after the value proves the walk went past all of it.
    const Bytes m = Message(0xA2, 1, 0, 0,
                            {Seq({SysName(1), Hex(c.element)}), Seq({SysName(2), Hex("05 00")})});
    ASSERT_EQ(SNMP_OK, Decode(m, &pdu)) << c.element;
    const SnmpVarBind& vb = pdu.varBinds[0];
    EXPECT_EQ(SNMP_TYPE_IPADDRESS, vb.valueType);
    EXPECT_EQ(0, std::memcmp(c.addr, vb.ipAddr, 4)) << c.element;
    EXPECT_STREQ(c.text, vb.valueText);
    EXPECT_EQ(std::strlen(c.text), vb.valueLen);
    // With six octets only four are used, yet the walk must advance by all six. Otherwise 05 06
    // would be read as the start of another element and the second binding would be lost.
    EXPECT_EQ(2, pdu.varBindCount);
    EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[1].valueType);
  }
}

// Strings are copied by length, not as C text: 61 00 62 keeps its inner zero and has valueLen 3. A
// zero byte still follows the last copied one. A tag without a rule of its own, such as 46, is
// kept as bytes once a binding is open, whereas the same kind of tag at the start of a message is
// refused.
TEST(Decoder, ByteStringValues) {
  SnmpPdu pdu;
  const Bytes m = Message(0xA2, 1, 0, 0,
                          {Seq({SysName(1), Hex("04 03 61 00 62")}),
                           Seq({SysName(2), Hex("44 02 9F 78")}),
                           Seq({SysName(3), Hex("03 02 07 80")}),
                           Seq({SysName(4), Hex("67 01 41")}),
                           Seq({SysName(5), Hex("46 02 01 02")}),  // unlisted, binding open
                           Seq({SysName(6), Hex("04 00")})});
  ASSERT_EQ(SNMP_OK, Decode(m, &pdu));
  struct Expect {
    uint8_t type;
    Bytes bytes;
  } const expect[] = {{0x04, Hex("61 00 62")}, {0x44, Hex("9F 78")}, {0x03, Hex("07 80")},
                      {0x67, Hex("41")},       {0x46, Hex("01 02")}, {0x04, {}}};
  ASSERT_EQ(6, pdu.varBindCount);
  for (int k = 0; k < 6; ++k) {
    const SnmpVarBind& vb = pdu.varBinds[k];
    EXPECT_EQ(expect[k].type, vb.valueType) << k;
    ASSERT_EQ(expect[k].bytes.size(), vb.valueLen) << k;
    EXPECT_EQ(expect[k].bytes, Bytes(vb.valueText, vb.valueText + vb.valueLen)) << k;
    EXPECT_EQ('\0', vb.valueText[vb.valueLen]) << k;
  }
  // Six values plus the community, so the empty string is counted as well.
  EXPECT_EQ(7, pdu.strSeen);
  EXPECT_STREQ("public", pdu.community);
}

// Values larger than their fields keep the leading bytes that fit and a
// zero byte; nothing is written past the field.
TEST(Decoder, OversizedStringsAreCutToTheirFields) {
  const std::string longCommunity(40, 'C');
  Bytes value(1100);
  // A repeating alphabet rather than one letter, so that a copy starting at the wrong offset would
  // show in the memcmp.
  for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t('a' + i % 26);
  const Bytes m = Message(0xA2, 1, 0, 0, {Seq({SysName(1), Tlv(0x04, value)})}, longCommunity);
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  ASSERT_EQ(SNMP_OK, Decode(m, &pdu));
  EXPECT_EQ(std::string(29, 'C'), pdu.community);
  const SnmpVarBind& vb = pdu.varBinds[0];
  EXPECT_EQ(1024, vb.valueLen);
  EXPECT_EQ(0, std::memcmp(value.data(), vb.valueText, 1024));
  EXPECT_EQ('\0', vb.valueText[1024]);
  EXPECT_EQ(43, vb.name.subIds[0]);  // the field after valueText is intact
}

// Every numeric value's text is exactly what the formatted print of the
// value gives, and it is written as that print writes into the 1024-byte
// capacity: the last byte of the capacity zeroed for integer-class values,
// left alone for an address, bytes after the terminator untouched. The
// binding first holds a 1024-byte string, so each of its bytes shows.
TEST(Decoder, NumericTextsAreTheFormattedPrint) {
  // The values sit on either side of the points where TimeTicks text changes unit, in hundredths
  // of a second: 6000 is a minute, 360000 an hour and 8640000 a day. The last few are the signed
  // and unsigned extremes.
  std::vector<uint32_t> values = {0, 1, 9, 10, 99, 100, 255, 256, 5999, 6000, 359999, 360000,
                                  8639999, 8640000, 8640001, 9006101, 0x7FFFFFFFu,
                                  0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  // p is 64 bits wide so that the loop can end: after 1000000000 it becomes 10000000000, which is
  // above 0xFFFFFFFF. In 32 bits the product would wrap and the bound could never stop the loop.
  for (uint64_t p = 10; p <= 0xFFFFFFFFu; p *= 10) {
    // The number of digits changes between p - 1 and p. Subtracting from 0u wraps to the two's
    // complement, so the same magnitudes are also tried as negative INTEGERs.
    for (uint64_t v : {p - 1, p, p + 1}) {
      values.push_back(static_cast<uint32_t>(v));
      values.push_back(0u - static_cast<uint32_t>(v));
    }
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    // A fixed generator with unsigned wraparound, so each run tries the same values. The shift of
    // 0 to 28 bits spreads them over short and long numbers instead of mostly ten-digit ones.
    seed = seed * 1103515245u + 12345u;
    values.push_back(seed >> (seed % 29));
  }
  const Bytes filler(vsnmp::kDecodeMaxValueBytes, 'x');
  const uint8_t types[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_COUNTER, SNMP_TYPE_GAUGE,
                           SNMP_TYPE_TIMETICKS, SNMP_TYPE_IPADDRESS};
  for (uint8_t type : types) {
    for (size_t i = 0; i < values.size(); ++i) {
      const uint32_t v = values[i];
      const Bytes bigEndian = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
      // Addresses of every length from 0 to 4 octets, and longer ones.
      const size_t octets = type == SNMP_TYPE_IPADDRESS ? i % 7 : 4;
      // Takes at most the four octets that v has; resize then pads lengths 5 and 6 with 0x77,
      // which must not appear in the text.
      Bytes contents(bigEndian.begin(), bigEndian.begin() + (octets < 4 ? octets : 4));
      contents.resize(octets, 0x77);
      // Both values belong to one binding: the string fills valueText first and the numeric value
      // is then written over it. Any byte the decoder wrongly leaves or wrongly clears differs
      // from the expected buffer.
      const Bytes m = OneValue(Cat({Tlv(0x04, filler), Tlv(type, contents)}));

      // The expected buffer begins in the state the filler string leaves, 1024 letters and a zero,
      // and then receives the formatted print. It has to model the leftover bytes too, because the
      // comparison covers the whole field and not just the text up to its terminator.
      char expect[SNMP_VALUE_TEXT_SIZE];
      std::memset(expect, 'x', vsnmp::kDecodeMaxValueBytes);
      expect[vsnmp::kDecodeMaxValueBytes] = '\0';
      const int32_t capacity = static_cast<int32_t>(vsnmp::kDecodeMaxValueBytes);
      if (type == SNMP_TYPE_INTEGER) {
        // The cast through int32_t makes 0xFFFFFFFF print as -1 even where long has 64 bits.
        vsnmp::StrFormat(expect, capacity, "%ld", static_cast<long>(static_cast<int32_t>(v)));
      } else if (type == SNMP_TYPE_TIMETICKS) {
        auto plural = [](unsigned n) { return n == 1 ? "" : "s"; };
        // For 9006101, d is 1, h is 25 % 24 = 1, mi is 1501 % 60 = 1, the seconds are 90061 % 60 =
        // 1 and the hundredths 1, giving "1 day, 1 hour, 1 minute, 1.01 seconds". The seconds word
        // is always plural.
        const unsigned d = v / 8640000u, h = (v / 360000u) % 24u, mi = (v / 6000u) % 60u;
        vsnmp::StrFormat(expect, capacity, "%u day%s, %u hour%s, %u minute%s, %u.%02u seconds", d,
                         plural(d), h, plural(h), mi, plural(mi), (v / 100u) % 60u, v % 100u);
      } else if (type == SNMP_TYPE_IPADDRESS) {
        // The address is built by appending, so the text must first be made empty. Only the first
        // octet goes without a leading dot, and with no octets the text stays empty.
        expect[0] = '\0';
        for (size_t k = 0; k < octets && k < 4; ++k) {
          char work[8];
          vsnmp::StrFormat(work, sizeof work, k == 0 ? "%u" : ".%u", unsigned(contents[k]));
          vsnmp::StrAppend(expect, work, static_cast<uint32_t>(capacity));
        }
      } else {
        vsnmp::StrFormat(expect, capacity, "%lu", static_cast<unsigned long>(v));
      }

      SnmpPdu pdu;
      ASSERT_EQ(SNMP_OK, Decode(m, &pdu)) << int(type) << " " << v;
      const SnmpVarBind& vb = pdu.varBinds[0];
      ASSERT_EQ(type, vb.valueType);
      ASSERT_EQ(0, std::memcmp(expect, vb.valueText, sizeof expect))
          << "type " << int(type) << " value " << v << ": " << vb.valueText;
      ASSERT_EQ(std::strlen(expect), vb.valueLen) << int(type) << " " << v;
      // An address is kept in ipAddr, so intValue is compared only for the numeric types.
      if (type != SNMP_TYPE_IPADDRESS) {
        ASSERT_EQ(v, vb.intValue);
      }
    }
  }
}

// The first identifier in a VarBind is its name and each later one is its value, so a third
// replaces the second without opening another binding. An empty value identifier is accepted and
// has no elements.
TEST(Decoder, IdentifierValues) {
  SnmpPdu pdu;
  // name, value identifier, then a third identifier that overwrites it
  const Bytes m = OneValue(Cat({Hex("06 03 2B 06 01"), Hex("06 02 2B 07")}));
  ASSERT_EQ(SNMP_OK, Decode(m, &pdu));
  EXPECT_EQ(1, pdu.varBindCount);
  EXPECT_EQ(SNMP_TYPE_OID, pdu.varBinds[0].valueType);
  EXPECT_EQ((std::vector<uint16_t>{43, 7}), Elements(pdu.varBinds[0].oidValue));

  ASSERT_EQ(SNMP_OK, Decode(OneValue(Hex("06 00")), &pdu));  // empty value identifier
  EXPECT_EQ(0, pdu.varBinds[0].oidValue.count);
}

TEST(Decoder, IdentifierLimits) {
  auto withName = [](const Bytes& contents) {
    return Message(0xA0, 1, 0, 0, {Seq({Tlv(0x06, contents), Hex("05 00")})});
  };
  SnmpPdu pdu;
  // Each 01 octet is a complete sub-identifier, so 64 octets make 64 elements, the most an
  // identifier can hold. One more refuses the whole message instead of cutting the name.
  EXPECT_EQ(SNMP_OK, Decode(withName(Bytes(64, 0x01)), &pdu));
  EXPECT_EQ(64, pdu.varBinds[0].name.count);
  EXPECT_EQ(SNMP_ERR_BADARG, Decode(withName(Bytes(65, 0x01)), &pdu));
  EXPECT_EQ(SNMP_ERR_BADARG, Decode(withName(Hex("2B 86")), &pdu));  // unfinished
  // An arc above 65535 keeps its low 16 bits; the answer is still read.
  ASSERT_EQ(SNMP_OK, Decode(withName(Hex("2B 84 80 80 01 07")), &pdu));
  // 84 80 80 01 encodes 4 * 2^21 + 1 = 8388609, whose low 16 bits are 1. The 07 after it proves
  // that reading resumes at the right octet.
  EXPECT_EQ((std::vector<uint16_t>{43, 1, 7}), Elements(pdu.varBinds[0].name));
  EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[0].valueType);
  // 256 contents octets of leading 0x80s and one element: too long to take.
  Bytes padded(255, 0x80);
  padded.push_back(0x01);
  EXPECT_EQ(SNMP_ERR_BADARG, Decode(withName(padded), &pdu));
  // With one 0x80 fewer, the contents are 255 octets and are accepted. The leading 0x80 octets
  // contribute only zero bits, so the result is the single element 1.
  padded.erase(padded.begin());
  EXPECT_EQ(SNMP_OK, Decode(withName(padded), &pdu));
  EXPECT_EQ((std::vector<uint16_t>{1}), Elements(pdu.varBinds[0].name));
}

// An OBJECT IDENTIFIER element of the given sub-identifiers (the first two
// arcs already combined), each in base 128, however wide.
Bytes WideOid(const std::vector<uint32_t>& subIds) {
  Bytes contents;
  for (uint32_t v : subIds) {
    // top is the index of the highest 7-bit group in use. It stops at 4 because 32 bits fill at
    // most five groups, and a further test would shift by 35, more than the type allows. 70000
    // gives top 2 and the octets 84 A2 70; 0 still gives one octet.
    int top = 0;
    while (top < 4 && (v >> (7 * (top + 1))) != 0) ++top;
    for (int k = top; k >= 0; --k) {
      contents.push_back(uint8_t(((v >> (7 * k)) & 0x7F) | (k != 0 ? 0x80 : 0)));
    }
  }
  return Tlv(0x06, contents);
}

// Each element is narrowed modulo 65536 on construction, which is what the decoder does without
// the wide-arc flag: 196609 becomes 1 and 70000 becomes 4464.
std::vector<uint16_t> Low16(const std::vector<uint32_t>& subIds) {
  return std::vector<uint16_t>(subIds.begin(), subIds.end());
}

// The two words differ only in SNMP_DEC_MARKWIDE, so any difference between their results comes
// from that flag.
constexpr uint32_t kFlagsOff = 11;
constexpr uint32_t kFlagsOn = 11 | SNMP_DEC_MARKWIDE;

// An arc is wide from 65536 upwards. With the flag, the identifier ends before its first wide arc
// and later arcs are dropped even if narrow, so {..., 70000, 5} loses the 5 as well. If the name
// and the value are both wide, both are cut but the status reports the name. The call itself still
// returns SNMP_OK, so a caller learns of the cut only from the binding's status.
TEST(Decoder, WideArcsByFlag) {
  struct Case {
    const char* what;
    std::vector<uint32_t> name;
    std::vector<uint32_t> value;  // empty: the value is NULL
    int32_t statusOn;             // with the flag; without it always 0
    std::vector<uint16_t> nameOn, valueOn;
  } const cases[] = {
      {"all narrow", {43, 6, 1, 2, 1, 1, 2, 0}, {43, 6, 1, 4, 1, 8072}, SNMP_OK,
       {43, 6, 1, 2, 1, 1, 2, 0}, {43, 6, 1, 4, 1, 8072}},
      {"65535 fits", {43, 6, 1, 4, 1, 65535}, {}, SNMP_OK, {43, 6, 1, 4, 1, 65535}, {}},
      {"device index", {43, 6, 1, 2, 1, 25, 3, 2, 1, 1, 196609}, {}, SNMP_ERR_WIDENAME,
       {43, 6, 1, 2, 1, 25, 3, 2, 1, 1}, {}},
      {"middle arc", {43, 6, 1, 4, 1, 70000, 5}, {}, SNMP_ERR_WIDENAME, {43, 6, 1, 4, 1}, {}},
      {"first arcs 2.65455", {65535, 1}, {}, SNMP_OK, {65535, 1}, {}},
      {"first arcs 2.65456", {65536, 1}, {}, SNMP_ERR_WIDENAME, {}, {}},
      {"value", {43, 6, 1, 2, 1, 1, 2, 0}, {43, 6, 1, 4, 1, 100000, 1}, SNMP_ERR_WIDEVALUE,
       {43, 6, 1, 2, 1, 1, 2, 0}, {43, 6, 1, 4, 1}},
      {"value first arcs", {43, 6, 1, 2, 1, 1, 2, 0}, {65536}, SNMP_ERR_WIDEVALUE,
       {43, 6, 1, 2, 1, 1, 2, 0}, {}},
      {"name and value", {43, 6, 1, 4, 1, 70000}, {43, 70000}, SNMP_ERR_WIDENAME,
       {43, 6, 1, 4, 1}, {43}},
  };
  for (const Case& c : cases) {
    const Bytes value = c.value.empty() ? Hex("05 00") : WideOid(c.value);
    // The second, narrow binding checks that a mark stays with its own binding and does not stop
    // the walk.
    const Bytes m = Message(0xA2, 1, 0, 0, {Seq({WideOid(c.name), value}), Seq({SysName(3), Hex("05 00")})});
    SnmpPdu off, on;
    ASSERT_EQ(SNMP_OK, Decode(m, &off, kFlagsOff)) << c.what;
    ASSERT_EQ(SNMP_OK, Decode(m, &on, kFlagsOn)) << c.what;
    // Without the flag: low 16 bits, no mark, as always.
    EXPECT_EQ(Low16(c.name), Elements(off.varBinds[0].name)) << c.what;
    EXPECT_EQ(Low16(c.value), Elements(off.varBinds[0].oidValue)) << c.what;
    ExpectStatuses(off, {0, 0});
    // With it: cut before the first wide arc, and marked.
    EXPECT_EQ(c.nameOn, Elements(on.varBinds[0].name)) << c.what;
    EXPECT_EQ(c.valueOn, Elements(on.varBinds[0].oidValue)) << c.what;
    // The value type remains an identifier even when the cut leaves no elements, as for a value of
    // {65536}.
    EXPECT_EQ(c.value.empty() ? SNMP_TYPE_NULL : SNMP_TYPE_OID, on.varBinds[0].valueType) << c.what;
    ExpectStatuses(on, {c.statusOn, 0});
    EXPECT_EQ(2, on.varBindCount) << c.what;
  }
}

TEST(Decoder, WideMarksBesideAgentErrors) {
  const std::vector<Bytes> vbs = {
      Seq({SysName(1), Hex("05 00")}),
      Seq({WideOid({43, 6, 1, 2, 1, 31, 1, 1, 1, 1, 70000}), Hex("05 00")}),
      Seq({SysName(2), WideOid({43, 6, 1, 4, 1, 2000000})}),
      Seq({SysName(4), Hex("05 00")}),
  };
  const int32_t U = SNMP_VB_UNANSWERED;
  // Each row decodes the same four bindings under a different agent error. An error index of 0
  // counts as the first binding, so the last row loses both marks; index 2 names the binding with
  // the wide name, and there the agent's error wins over the mark.
  struct Case {
    uint8_t errorStatus, errorIndex;
    int32_t expect;
    std::vector<int32_t> statuses;
  } const cases[] = {
      {0, 0, SNMP_OK, {0, SNMP_ERR_WIDENAME, SNMP_ERR_WIDEVALUE, 0}},
      // Before the binding the agent names, the marks stand; from it on, the
      // agent's error and the unanswered ones replace them.
      {2, 4, 0x1002, {0, SNMP_ERR_WIDENAME, SNMP_ERR_WIDEVALUE, 0x1002}},
      {2, 2, 0x1002, {0, 0x1002, U, U}},
      {5, 0, 0x1005, {0x1005, U, U, U}},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu;
    EXPECT_EQ(c.expect, Decode(Message(0xA2, 9, c.errorStatus, c.errorIndex, vbs), &pdu, kFlagsOn))
        << int(c.errorIndex);
    ExpectStatuses(pdu, c.statuses);
  }
}

TEST(Decoder, WideArcAtTheIdentifierLimit) {
  // 64 elements, the most a name may have, the last one wide: cut to the
  // 63 before it. A 65th element still refuses the message, flag or not.
  std::vector<uint32_t> sixtyFour(63, 7);
  sixtyFour.push_back(100000);
  std::vector<uint32_t> sixtyFive = sixtyFour;
  sixtyFive.push_back(7);
  SnmpPdu pdu;
  ASSERT_EQ(SNMP_OK, Decode(Message(0xA2, 1, 0, 0, {Seq({WideOid(sixtyFour), Hex("05 00")})}),
                            &pdu, kFlagsOn));
  EXPECT_EQ(63, pdu.varBinds[0].name.count);
  EXPECT_EQ(SNMP_ERR_WIDENAME, pdu.varBinds[0].status);
  ASSERT_EQ(SNMP_OK, Decode(Message(0xA2, 1, 0, 0, {Seq({WideOid(sixtyFour), Hex("05 00")})}),
                            &pdu, kFlagsOff));
  EXPECT_EQ(64, pdu.varBinds[0].name.count);
  // 100000 - 65536 = 34464 is kept in the last slot, so without the flag the count stays at 64 and
  // nothing shows that the arc was wide.
  EXPECT_EQ(100000 & 0xFFFF, pdu.varBinds[0].name.subIds[63]);
  for (uint32_t flags : {kFlagsOff, kFlagsOn}) {
    EXPECT_EQ(SNMP_ERR_BADARG,
              Decode(Message(0xA2, 1, 0, 0, {Seq({WideOid(sixtyFive), Hex("05 00")})}), &pdu, flags));
  }
}

// The mark has to follow the identifier that is finally kept. A later narrow value must therefore
// clear it, or the binding would report a cut that its contents do not have; the reversed order
// must leave both the cut and the mark.
TEST(Decoder, WideValueReplacedByALaterIdentifier) {
  SnmpPdu pdu;
  // name, a wide value, then a narrow one that overwrites it: no mark left.
  ASSERT_EQ(SNMP_OK, Decode(OneValue(Cat({WideOid({43, 70000}), Hex("06 02 2B 07")})), &pdu, kFlagsOn));
  EXPECT_EQ((std::vector<uint16_t>{43, 7}), Elements(pdu.varBinds[0].oidValue));
  EXPECT_EQ(SNMP_OK, pdu.varBinds[0].status);
  ASSERT_EQ(SNMP_OK, Decode(OneValue(Cat({Hex("06 02 2B 07"), WideOid({43, 70000})})), &pdu, kFlagsOn));
  EXPECT_EQ((std::vector<uint16_t>{43}), Elements(pdu.varBinds[0].oidValue));
  EXPECT_EQ(SNMP_ERR_WIDEVALUE, pdu.varBinds[0].status);
}

TEST(Decoder, TwentyBindingsAndNoMore) {
  std::vector<Bytes> vbs;
  for (uint8_t i = 0; i < 21; ++i) vbs.push_back(Seq({SysName(i), Hex("05 00")}));
  SnmpPdu pdu;
  // The 21st name finds no free slot and ends the walk with an error, but the twenty bindings
  // already stored remain in the record.
  EXPECT_EQ(SNMP_ERR_OVERRUN, Decode(Message(0xA2, 1, 0, 0, vbs), &pdu));
  EXPECT_EQ(20, pdu.varBindCount);
  ExpectStatuses(pdu, {}, 0);  // the closing pass has not run
  vbs.pop_back();
  EXPECT_EQ(SNMP_OK, Decode(Message(0xA2, 1, 0, 0, vbs), &pdu));
  EXPECT_EQ(20, pdu.varBindCount);
  // Element 6 is the number given to SysName, so the last slot holds the last binding sent and the
  // order is kept.
  EXPECT_EQ(19, pdu.varBinds[19].name.subIds[6]);
  ExpectStatuses(pdu, std::vector<int32_t>(20, SNMP_OK));
}

// Covers structure the decoder must refuse. The rows with a value before any name depend on
// position: four INTEGERs and one string are header fields, so the next of either kind is a value
// and needs an open binding. In 30 03 02 02 00 00 the missing octet does exist in the buffer but
// lies outside its SEQUENCE, so the limit is the enclosing element and not the end of the data.
// Elements may lie at most six levels deep.
TEST(Decoder, MalformedMessages) {
  struct Case {
    const char* what;
    Bytes message;
    int32_t expect;
  } const cases[] = {
      {"empty variable-bindings", Message(0xA2, 1, 0, 0, {}), SNMP_ERR_BADPACKET},
      {"empty VarBind", Message(0xA2, 1, 0, 0, {Hex("30 00")}), SNMP_ERR_BADPACKET},
      {"empty PDU", Seq({Int1(0), Str("c"), Hex("A2 00")}), SNMP_ERR_BADPACKET},
      {"NULL before any name", Message(0xA2, 1, 0, 0, {Seq({Hex("05 00"), SysName(1)})}),
       SNMP_ERR_BADPACKET},
      {"fifth INTEGER before any name", Message(0xA2, 1, 0, 0, {Seq({Int1(7), SysName(1)})}),
       SNMP_ERR_BADPACKET},
      {"IpAddress before any name",
       Message(0xA2, 1, 0, 0, {Seq({Hex("40 04 01 02 03 04")})}), SNMP_ERR_BADPACKET},
      {"Counter before any name", Message(0xA2, 1, 0, 0, {Seq({Hex("41 01 01")})}),
       SNMP_ERR_BADPACKET},
      {"Gauge before any name", Message(0xA2, 1, 0, 0, {Seq({Hex("42 01 01")})}),
       SNMP_ERR_BADPACKET},
      {"TimeTicks before any name", Message(0xA2, 1, 0, 0, {Seq({Hex("43 01 01")})}),
       SNMP_ERR_BADPACKET},
      {"second string before any name", Message(0xA2, 1, 0, 0, {Seq({Str("v")})}),
       SNMP_ERR_BADPACKET},
      {"unlisted tag first", Hex("31 03 02 01 00"), SNMP_ERR_BADPACKET},
      {"element past the end", Hex("30 05 02 01 00"), SNMP_ERR_OVERRUN},
      {"inner element past its SEQUENCE", Hex("30 03 02 02 00 00"), SNMP_ERR_OVERRUN},
      {"seven levels deep", Hex("30 0C 30 0A 30 08 30 06 30 04 30 02 30 00"),
       SNMP_ERR_BADPACKET},
      {"six levels deep", Hex("30 0A 30 08 30 06 30 04 30 02 00 00"), SNMP_OK},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu;
    EXPECT_EQ(c.expect, Decode(c.message, &pdu)) << c.what;
  }
}

// An agent error is returned as 0x1000 plus the error-status, so 255 gives 0x10FF. Index 0 with an
// error is rewritten to 1. Bindings before the index keep their status, the indexed slot gets the
// error, and those after it become unanswered. An index past the bindings sent but not above 20
// still marks its slot: with two bindings and index 5, slots 2 and 3 stay unanswered and slot 4
// gets 0x1003.
TEST(Decoder, ErrorStatusAndIndex) {
  auto bindings = [](int n) {
    std::vector<Bytes> vbs;
    for (int i = 0; i < n; ++i) vbs.push_back(Seq({SysName(uint8_t(i)), Hex("05 00")}));
    return vbs;
  };
  const int32_t U = SNMP_VB_UNANSWERED;
  struct Case {
    int count;
    uint8_t errorStatus, errorIndex;
    int32_t expect;
    uint8_t indexAfter;
    std::vector<int32_t> statuses;  // the rest UNANSWERED
  } const cases[] = {
      {3, 0, 0, SNMP_OK, 0, {0, 0, 0}},
      {3, 0, 9, SNMP_OK, 9, {0, 0, 0}},  // an index without an error means nothing
      {3, 2, 0, 0x1002, 1, {0x1002, U, U}},
      {3, 2, 2, 0x1002, 2, {0, 0x1002, U}},
      {3, 5, 3, 0x1005, 3, {0, 0, 0x1005}},
      {2, 3, 5, 0x1003, 5, {0, 0, U, U, 0x1003}},
      {2, 255, 20, 0x10FF, 20, {0, 0, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, 0x10FF}},
      {3, 5, 21, SNMP_ERR_BADPACKET, 21, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu;
    EXPECT_EQ(c.expect,
              Decode(Message(0xA2, 9, c.errorStatus, c.errorIndex, bindings(c.count)), &pdu))
        << int(c.errorStatus) << "/" << int(c.errorIndex);
    // Index 21 has no slot to mark, so the message is refused, yet the index is kept and the three
    // decoded bindings still have status 0.
    EXPECT_EQ(c.indexAfter, pdu.errorIndex);
    ExpectStatuses(pdu, c.statuses);
  }
}

// The flag ends the walk as soon as the community is stored and reports this with a status of its
// own, which a caller must not take as a failure to read the community. The version has been read
// by then, but nothing after the community.
TEST(Decoder, CommunityOnly) {
  const Bytes m = Message(0xA2, 7, 0, 0, {Seq({SysName(1), Hex("05 00")})}, "secret");
  SnmpPdu pdu;
  EXPECT_EQ(SNMP_ERR_COMMUNITYONLY, Decode(m, &pdu, SNMP_DEC_COMMUNITYONLY));
  EXPECT_STREQ("secret", pdu.community);
  EXPECT_EQ(1, pdu.intSeen);
  EXPECT_EQ(0, pdu.strSeen);  // decoding stopped before the community was counted
  EXPECT_EQ(0, pdu.requestId);
  EXPECT_EQ(0, pdu.varBindCount);
  ExpectStatuses(pdu, {}, 0);
}

// The extra byte sits between the error-index and the variable-bindings SEQUENCE, where the
// decoder expects the tag 30. The PDU length includes it, so all enclosing lengths still agree and
// only this byte is out of place.
TEST(Decoder, StrayByteBeforeTheBindings) {
  auto withStray = [](uint8_t pduTag, const char* stray) {
    return Seq({Int1(0), Str("public"),
                Tlv(pduTag, Cat({Int1(5), Int1(0), Int1(0), Hex(stray),
                                 Seq({Seq({SysName(3), Hex("43 01 07")})})}))});
  };
  SnmpPdu clean, pdu;
  ASSERT_EQ(SNMP_OK, Decode(Message(0xA2, 5, 0, 0, {Seq({SysName(3), Hex("43 01 07")})}), &clean));

  // Both 00 and 9C are skipped, so the rule does not rest on one byte value. The record must equal
  // the one decoded without the extra byte in every byte, counters included.
  ASSERT_EQ(SNMP_OK, Decode(withStray(0xA2, "00"), &pdu, SNMP_DEC_SKIPSTRAY));
  EXPECT_EQ(0, std::memcmp(&clean, &pdu, sizeof pdu));
  ASSERT_EQ(SNMP_OK, Decode(withStray(0xA2, "9C"), &pdu, SNMP_DEC_SKIPSTRAY));
  EXPECT_EQ(0, std::memcmp(&clean, &pdu, sizeof pdu));
  // Without the flag the byte is read as a tag: 00 30 claims 48 bytes.
  EXPECT_EQ(SNMP_ERR_OVERRUN, Decode(withStray(0xA2, "00"), &pdu, 0));
  // Only a GetResponse is helped.
  EXPECT_EQ(SNMP_ERR_OVERRUN, Decode(withStray(0xA0, "00"), &pdu, SNMP_DEC_SKIPSTRAY));
  // A clean GetResponse is not changed by the flag: 30 is never skipped.
  ASSERT_EQ(SNMP_OK, Decode(withStray(0xA2, ""), &pdu, SNMP_DEC_SKIPSTRAY));
  EXPECT_EQ(0, std::memcmp(&clean, &pdu, sizeof pdu));
}

TEST(Decoder, ImpliedSequence) {
  // Without its tag the message begins with 20, the old length octet. In lenient mode this is read
  // as the length 32, which matches the 32 bytes that follow it, so the record comes out the same
  // as for the whole message.
  const Bytes headless(kSysDescrGet.begin() + 1, kSysDescrGet.end());
  SnmpPdu whole, pdu;
  ASSERT_EQ(SNMP_OK, Decode(kSysDescrGet, &whole));
  ASSERT_EQ(SNMP_OK, Decode(headless, &pdu, SNMP_DEC_LENIENTSEQ));
  EXPECT_EQ(0, std::memcmp(&whole, &pdu, sizeof pdu));
  EXPECT_EQ(SNMP_ERR_BADPACKET, Decode(headless, &pdu, 0));
  // The tag taken as a length is checked against the bytes left.
  Bytes shortened(headless.begin(), headless.end() - 1);
  // Dropping the last byte leaves 31 bytes behind a length of 32.
  EXPECT_EQ(SNMP_ERR_OVERRUN, Decode(shortened, &pdu, SNMP_DEC_LENIENTSEQ));
}

// An element with tag 00 is skipped along with its contents, here AA BB CC, and counts neither as
// an INTEGER nor as a value. So the header fields still line up around it, and a name is still
// joined to its value when one stands between them.
TEST(Decoder, EndOfContentsIsPassedOver) {
  const Bytes m = Seq({Int1(0), Str("public"),
                       Tlv(0xA2, Cat({Int1(4), Hex("00 03 AA BB CC"), Int1(0), Int1(0),
                                      Seq({Seq({SysName(1), Hex("00 00"), Hex("05 00")})})}))});
  SnmpPdu pdu;
  ASSERT_EQ(SNMP_OK, Decode(m, &pdu));
  EXPECT_EQ(4, pdu.requestId);
  EXPECT_EQ(SNMP_TYPE_NULL, pdu.varBinds[0].valueType);
}

TEST(Decoder, TrapIsWalkedByTheSameRules) {
  // enterprise 1.3.6.1.4.1.9, agent-addr 10.1.2.3, generic 6, specific 3,
  // time-stamp 100, one binding. (A Trap has one INTEGER fewer before its
  // bindings, so an INTEGER value there would be taken as the error-index.)
  const Bytes trap = Seq({Int1(0), Str("public"),
                          Tlv(0xA4, Cat({Hex("06 06 2B 06 01 04 01 09"), Hex("40 04 0A 01 02 03"),
                                         Int1(6), Int1(3), Hex("43 01 64"),
                                         Seq({Seq({SysName(3), Str("up")})})}))});
  SnmpPdu pdu;
  // The enterprise identifier opens binding 0, and the address and time-stamp become its values.
  // After the version, generic 6 lands in requestId and specific 3 in errorStatus; no INTEGER is
  // left for errorIndex, so it is still 0 and becomes 1. The result therefore looks like agent
  // error 3 on the first binding, and callers have to check pduType before trusting these fields.
  EXPECT_EQ(0x1003, Decode(trap, &pdu));
  EXPECT_EQ(SNMP_PDU_TRAP, pdu.pduType);
  EXPECT_EQ(6, pdu.requestId);
  EXPECT_EQ(3, pdu.errorStatus);
  EXPECT_EQ(1, pdu.errorIndex);
  ASSERT_EQ(2, pdu.varBindCount);
  const SnmpVarBind& first = pdu.varBinds[0];
  EXPECT_EQ((std::vector<uint16_t>{43, 6, 1, 4, 1, 9}), Elements(first.name));
  // The time-stamp replaces the address as the binding's type and text, but ipAddr is a separate
  // field and keeps its octets.
  EXPECT_EQ(0, std::memcmp("\x0A\x01\x02\x03", first.ipAddr, 4));
  EXPECT_EQ(SNMP_TYPE_TIMETICKS, first.valueType);
  EXPECT_EQ(100u, first.intValue);
  EXPECT_STREQ("0 days, 0 hours, 0 minutes, 1.00 seconds", first.valueText);
  EXPECT_STREQ("up", pdu.varBinds[1].valueText);
  ExpectStatuses(pdu, {0x1003, SNMP_VB_UNANSWERED});
}

// Valid messages of every kind, for the sweeps below.
std::vector<Bytes> SweepMessages() {
  std::vector<Bytes> out{kSysDescrGet};
  out.push_back(Message(0xA2, 77, 0, 0,
                        {Seq({SysName(1), Hex("02 04 FF FF FF 80")}),
                         Seq({SysName(2), Hex("04 05 68 65 6C 6C 6F")}),
                         Seq({SysName(3), Hex("06 03 2B 06 01")}),
                         Seq({SysName(4), Hex("40 04 7F 00 00 01")}),
                         Seq({SysName(5), Hex("41 05 00 FF FF FF FF")}),
                         Seq({SysName(6), Hex("42 01 07")}),
                         Seq({SysName(7), Hex("43 04 00 89 6C 15")}),
                         Seq({SysName(8), Hex("44 01 00")})}));
  // The 300-byte value needs a two-octet length and pushes this message over 200 bytes, so only
  // the prefix sweep uses it. It also carries an agent error, which a truncated prefix must not
  // report.
  out.push_back(Message(0xA2, 2, 2, 1, {Seq({SysName(1), Tlv(0x04, Bytes(300, 'q'))})}));
  out.push_back(Seq({Int1(0), Str("public"),
                     Tlv(0xA4, Cat({Hex("06 02 2B 06"), Hex("40 04 0A 01 02 03"), Int1(6),
                                    Int1(3), Hex("43 01 64"), Seq({})}))}));
  return out;
}

// Every prefix of a valid message in an exactly-sized heap buffer: no read
// past the end (AddressSanitizer watches), and no prefix is taken as whole.
TEST(Decoder, TruncatedPrefixSweep) {
  for (const Bytes& m : SweepMessages()) {
    // No flags, then three flag bits one at a time, then 14, which sets those three together.
    for (uint32_t flags : {0u, 2u, 4u, 8u, 14u}) {
      for (size_t n = 0; n < m.size(); ++n) {
        SnmpPdu pdu;
        const int32_t status = Decode(Bytes(m.begin(), m.begin() + long(n)), &pdu, flags);
        // A single byte is too short to hold an element and is accepted as an empty walk, so it is
        // the one prefix that succeeds.
        if (n == 1) {
          EXPECT_EQ(SNMP_OK, status);
        } else if ((flags & SNMP_DEC_COMMUNITYONLY) == 0 || status != SNMP_ERR_COMMUNITYONLY) {
          EXPECT_TRUE(status == SNMP_ERR_BADPACKET || status == SNMP_ERR_OVERRUN)
              << "prefix " << n << " of " << m.size() << " gave " << std::hex << status;
        }
      }
    }
  }
}

// Every byte of valid messages replaced by every value: whatever the
// result, it is a status the decoder may give, and nothing is read or
// written out of bounds.
TEST(Decoder, EveryByteEveryValue) {
  for (const Bytes& m : SweepMessages()) {
    // Each byte costs 256 decodes, so the long message is left out.
    if (m.size() > 200) continue;
    for (size_t at = 0; at < m.size(); ++at) {
      for (int v = 0; v < 256; ++v) {
        // Damage starts from a fresh copy each time, so only one byte differs from the original.
        // One of the 256 values is the byte's own, so the undamaged message is tried too.
        Bytes damaged(m);
        damaged[at] = uint8_t(v);
        SnmpPdu pdu;
        const int32_t s = Decode(damaged, &pdu, 14);
        // Agent-class results belong here because damage to the error-status byte can turn a
        // response into one that reports an agent error.
        const bool known = s == SNMP_OK || SNMP_IS_AGENT_CLASS(s) || s == SNMP_ERR_BADARG ||
                           s == SNMP_ERR_BADPACKET || s == SNMP_ERR_OVERRUN ||
                           s == SNMP_ERR_COMMUNITYONLY;
        ASSERT_TRUE(known) << at << "=" << v << " gave " << std::hex << s;
        // The count must stay within the array even when the decode fails part-way, since a caller
        // may loop over it without looking at the status.
        ASSERT_LE(pdu.varBindCount, 20);
      }
    }
  }
}

}  // namespace
