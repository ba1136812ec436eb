/*
 * Checks SnmpEncode, and the BER helpers it is built around, against bytes worked out by hand. The
 * helper tests write backward from the end of a small work area and compare from the returned
 * first byte. The message tests build a record with Request and AddBinding, encode it, and compare
 * bytes, status and outputs. The finished message sits at the end of the caller's buffer, with
 * start and length locating it. Two kinds of failure are kept apart: a refusal before writing
 * leaves the outputs alone, while a failure during writing sets them to null and zero.
 */
#include "codec/encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/codec/codec_fixtures.h"

namespace {

using namespace codec_test;

// The lengths nest: the name element (10 octets) and the NULL (2) make 0C, the binding with its
// header makes 0E, three INTEGERs (9) plus the list (16) make 19, and version (3), community (2)
// and PDU (27) make 20.
constexpr const char* kSysDescrGet =
    "30 20 02 01 00 04 00 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08 "
    "2B 06 01 02 01 01 01 00 05 00";

// The first element is 43 because the record holds the first two arcs already joined, 1 * 40 + 3,
// which goes out as the single octet 2B.
SnmpPdu SysDescrGetRecord() {
  SnmpPdu pdu = Request(SNMP_PDU_GET, "");
  AddBinding(pdu, Oid({43, 6, 1, 2, 1, 1, 1, 0}));
  return pdu;
}

// What a step wrote, ending at the end of a work area: from the first byte
// it returned up to the end.
struct Written {
  // Not initialised, so only bytes from the returned pointer onward may be read. Sixteen octets
  // are ample: the longest element written here is an unsigned 32-bit value with its leading zero,
  // 7 octets.
  uint8_t area[16];
  uint8_t* end() { return area + sizeof area; }
  std::string Hex(const uint8_t* first) { return ToHex(first, size_t(end() - first)); }
};

TEST(Encoder, SysDescrGetByteForByte) {
  EXPECT_EQ(kSysDescrGet, ToHex(Encode(SysDescrGetRecord())));
}

TEST(Encoder, IntegerElements) {
  struct Case {
    uint8_t tag;
    uint32_t value;
    const char* expect;
  } const cases[] = {
      {0x02, 0, "02 01 00"},
      {0x02, 127, "02 01 7F"},
      {0x02, 128, "02 02 00 80"},
      {0x02, 32767, "02 02 7F FF"},
      {0x02, 32768, "02 03 00 80 00"},
      {0x02, 0x7FFFFF, "02 03 7F FF FF"},
      {0x02, 0x800000, "02 04 00 80 00 00"},
      {0x02, 0x7FFFFFFF, "02 04 7F FF FF FF"},
      {0x02, 0xFFFFFFFF, "02 04 FF FF FF FF"},  // -1
      {0x02, 0xFFFFFF80, "02 04 FF FF FF 80"},  // -128
      {0x02, 0x80000000, "02 04 80 00 00 00"},  // INT32_MIN
      {0x41, 255, "41 02 00 FF"},
      {0x41, 0x7FFFFFFF, "41 04 7F FF FF FF"},
      // Unsigned types above INT32_MAX carry a leading zero octet, or a BER
      // reader would see a negative number.
      {0x41, 0x80000000, "41 05 00 80 00 00 00"},
      {0x42, 0xFFFFFFFF, "42 05 00 FF FF FF FF"},
      {0x43, 0x80000001, "43 05 00 80 00 00 01"},
  };
  for (const Case& c : cases) {
    Written w;
    // The contents size is worked out first and handed to the writer, so the two calls must get
    // the same tag and value. For tag 02 and value 128 it is 2, since 80 alone would read as
    // negative.
    const uint32_t octets = vsnmp::BERIntegerOctets(c.tag, c.value);
    const uint8_t* first = vsnmp::BERPutInteger(w.end(), c.tag, c.value, octets);
    EXPECT_EQ(c.expect, w.Hex(first)) << std::hex << int(c.tag) << " " << c.value;
    // The 2 is the tag and one length octet, which is enough because the contents never pass 5
    // octets.
    EXPECT_EQ(2 + octets, size_t(w.end() - first));
  }
}

// Lengths up to 127 take one octet. Longer ones take 80 plus the number of length octets, then the
// length with its high octet first: 1020 is 03FC, so 82 03 FC.
TEST(Encoder, LengthOctets) {
  struct Case {
    uint32_t length;
    const char* expect;
  } const cases[] = {
      {0, "00"},          {127, "7F"},          {128, "81 80"},
      {255, "81 FF"},     {256, "82 01 00"},    {1020, "82 03 FC"},
      {65535, "82 FF FF"}, {65536, "83 01 00 00"}, {0x1000000, "84 01 00 00 00"},
      {0xFFFFFFFF, "84 FF FF FF FF"},
  };
  for (const Case& c : cases) {
    Written w;
    const uint8_t* first = vsnmp::BERPutLength(w.end(), c.length);
    EXPECT_EQ(c.expect, w.Hex(first)) << c.length;
    // The size helper has to agree with what the writer really puts down, at each step where
    // another octet is needed.
    EXPECT_EQ(vsnmp::BERLengthSize(c.length), size_t(w.end() - first)) << c.length;
  }
}

// Seven bits go in each octet, with the high bit set on all but the last. 65535 is 3 * 16384 + 127
// * 128 + 127, giving 83 FF 7F.
TEST(Encoder, SubIdentifierOctets) {
  struct Case {
    uint32_t value;
    const char* expect;
  } const cases[] = {
      {0, "00"},        {127, "7F"},         {128, "81 00"},
      {16383, "FF 7F"}, {16384, "81 80 00"}, {65535, "83 FF 7F"},
      {0xFFFFFFFF, "8F FF FF FF 7F"},
  };
  for (const Case& c : cases) {
    Written w;
    EXPECT_EQ(c.expect, w.Hex(vsnmp::BERPutSubId(w.end(), c.value))) << c.value;
  }
}

TEST(Encoder, ValueElementsByType) {
  SnmpPdu pdu = Request(SNMP_PDU_SET, "private");
  SnmpVarBind& str = AddBinding(pdu, Oid({43, 1}), SNMP_TYPE_OCTETSTRING);
  std::memcpy(str.valueText, "ab\0c", 4);  // a zero byte inside is data
  // valueLen alone sets how much text is sent; stopping at the zero byte would lose the 'c'.
  str.valueLen = 4;
  SnmpVarBind& ip = AddBinding(pdu, Oid({43, 2}), SNMP_TYPE_IPADDRESS);
  const uint8_t addr[4] = {10, 0, 0, 1};
  std::memcpy(ip.ipAddr, addr, 4);
  // AddBinding returns the binding inside pdu, so the value is filled in after the binding is
  // added. 65535 takes three octets, making the contents 6 octets for four elements.
  AddBinding(pdu, Oid({43, 3}), SNMP_TYPE_OID).oidValue = Oid({43, 6, 1, 65535});
  AddBinding(pdu, Oid({43, 4}), SNMP_TYPE_TIMETICKS).intValue = 100;
  AddBinding(pdu, Oid({43, 5}), SNMP_TYPE_OCTETSTRING).valueLen = 0;
  EXPECT_EQ(ToHex(Seq({Int1(0), Str("private"),
                       Tlv(0xA3, Cat({Int1(1), Int1(0), Int1(0),
                                      Seq({Seq({Hex("06 02 2B 01"), Hex("04 04 61 62 00 63")}),
                                           Seq({Hex("06 02 2B 02"), Hex("40 04 0A 00 00 01")}),
                                           Seq({Hex("06 02 2B 03"), Hex("06 06 2B 06 01 83 FF 7F")}),
                                           Seq({Hex("06 02 2B 04"), Hex("43 01 64")}),
                                           Seq({Hex("06 02 2B 05"), Hex("04 00")})})}))})),
            ToHex(Encode(pdu)));
}

// The message still opens with version 0 (02 01 00) although the record says 1, so callers cannot
// select a version through this field.
TEST(Encoder, VersionFieldIsNotSent) {
  SnmpPdu pdu = SysDescrGetRecord();
  pdu.version = 1;
  EXPECT_EQ(kSysDescrGet, ToHex(Encode(pdu)));
}

// The list element stays in place as 30 00 when there is nothing in it; its two octets are counted
// in the PDU's 0B (9 + 2).
TEST(Encoder, NoBindingsGiveAnEmptyList) {
  SnmpPdu pdu = Request(SNMP_PDU_GETNEXT, "");
  EXPECT_EQ("30 12 02 01 00 04 00 A1 0B 02 01 01 02 01 00 02 01 00 30 00",
            ToHex(Encode(pdu)));
}

TEST(Encoder, OctetStringElementLimit) {
  struct Case {
    uint16_t valueLen;
    uint16_t size;
    int32_t expect;
  } const cases[] = {
      {1020, 2000, SNMP_OK},             // element of exactly 1024 octets
      {1020, 1024, SNMP_ERR_TOOBIG},     // element fits, message does not
      {1021, 2000, SNMP_ERR_TOOBIG},     // element of 1025 octets
      {65535, 65535, SNMP_ERR_TOOBIG},   // the size must not wrap at 16 bits
  };
  // The limit covers the whole element, header included: 4 + 1020 is 1024 and passes, 4 + 1021
  // does not. With 65535 the sum is 65539, which would look like 3 in 16 bits and slip under the
  // limit.
  for (const Case& c : cases) {
    SnmpPdu pdu = Request(SNMP_PDU_SET, "");
    SnmpVarBind& vb = AddBinding(pdu, Oid({43, 1}), SNMP_TYPE_OCTETSTRING);
    std::memset(vb.valueText, 'x', sizeof vb.valueText);
    vb.valueLen = c.valueLen;
    std::vector<uint8_t> buffer(c.size);
    uint8_t* start = nullptr;
    uint16_t length = 0;
    EXPECT_EQ(c.expect, SnmpEncode(&pdu, buffer.data(), c.size, &start, &length))
        << c.valueLen << " in " << c.size;
    if (c.expect == SNMP_OK) {
      // 30 82 .. .. | 02 01 00 | 04 00 | A3 82 .. .. | three INTEGERs |
      // 30 82 .. .. | 30 82 .. .. | 06 02 2B 01 | 04 82 03 FC + 1020
      EXPECT_EQ(4u + 3 + 2 + 4 + 9 + 4 + 4 + 4 + 1024, length);
      // The value is the last thing in the message, so its 1024 octets can be found by counting
      // back from the end.
      EXPECT_EQ(Hex("04 82 03 FC"), Bytes(start + length - 1024, start + length - 1020));
    } else {
      EXPECT_EQ(nullptr, start);
      EXPECT_EQ(0, length);
    }
  }
}

// Every check that refuses the record outright runs before anything is
// written: outputs and buffer stay as they were.
TEST(Encoder, RefusedRecordsTouchNothing) {
  // The binding cases break the second of two bindings, so the checks must cover the whole list
  // before the first octet is written. 0x1A0 has the GET tag A0 as its low octet and would pass if
  // the type were cut to 8 bits.
  struct Case {
    const char* what;
    void (*breakIt)(SnmpPdu&);
    int32_t expect;
  } const cases[] = {
      {"trap", [](SnmpPdu& p) { p.pduType = SNMP_PDU_TRAP; }, SNMP_ERR_BADTYPE},
      {"0x9F", [](SnmpPdu& p) { p.pduType = 0x9F; }, SNMP_ERR_BADTYPE},
      {"0x1A0", [](SnmpPdu& p) { p.pduType = 0x1A0; }, SNMP_ERR_BADTYPE},
      {"empty name", [](SnmpPdu& p) { p.varBinds[1].name.count = 0; }, SNMP_ERR_BADARG},
      {"21 bindings", [](SnmpPdu& p) { p.varBindCount = 21; }, SNMP_ERR_BADCOUNT},
      {"255 bindings", [](SnmpPdu& p) { p.varBindCount = 255; }, SNMP_ERR_BADCOUNT},
      {"name of 65", [](SnmpPdu& p) { p.varBinds[1].name.count = 65; }, SNMP_ERR_BADCOUNT},
      {"oid value of 65",
       [](SnmpPdu& p) {
         // The type is switched to OID as well, so that oidValue is the value in use and its count
         // matters.
         p.varBinds[1].valueType = SNMP_TYPE_OID;
         p.varBinds[1].oidValue.count = 65;
       },
       SNMP_ERR_BADCOUNT},
      {"community without end",
       [](SnmpPdu& p) { std::memset(p.community, 'c', sizeof p.community); },
       SNMP_ERR_BADARG},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu = Request(SNMP_PDU_GET, "public");
    AddBinding(pdu, Oid({43, 1}));
    AddBinding(pdu, Oid({43, 2}));
    c.breakIt(pdu);
    uint8_t buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    // Start and length get values that a clearing failure would overwrite, and the buffer a fill
    // pattern, so any write by a refused call shows up.
    uint8_t* start = buffer;
    uint16_t length = 77;
    EXPECT_EQ(c.expect, SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length)) << c.what;
    EXPECT_EQ(buffer, start) << c.what;
    EXPECT_EQ(77, length) << c.what;
    for (uint8_t b : buffer) ASSERT_EQ(0xEE, b) << c.what;
  }
}

TEST(Encoder, NullArgumentsAndZeroSize) {
  SnmpPdu pdu = SysDescrGetRecord();
  uint8_t buffer[64];
  uint8_t* start = buffer;
  uint16_t length = 77;
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpEncode(nullptr, buffer, 64, &start, &length));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpEncode(&pdu, nullptr, 64, &start, &length));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpEncode(&pdu, buffer, 64, nullptr, &length));
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpEncode(&pdu, buffer, 64, &start, nullptr));
  // A zero size is turned down before writing, so start and length survive; a size that is merely
  // too small clears them instead.
  EXPECT_EQ(SNMP_ERR_TOOBIG, SnmpEncode(&pdu, buffer, 0, &start, &length));
  EXPECT_EQ(buffer, start);
  EXPECT_EQ(77, length);
}

// Failures found while writing clear the outputs.
TEST(Encoder, FailuresWhileWritingClearTheOutputs) {
  // The value type is looked at only when its binding is written. An empty OID value also fails at
  // that point, unlike an empty name, which is refused up front.
  struct Case {
    const char* what;
    uint8_t valueType;
    int32_t expect;
  } const cases[] = {
      {"opaque", SNMP_TYPE_OPAQUE, SNMP_ERR_BADTYPE},
      {"bit string", SNMP_TYPE_BITSTRING, SNMP_ERR_BADTYPE},
      {"0x67", 0x67, SNMP_ERR_BADTYPE},
      {"0xFF", 0xFF, SNMP_ERR_BADTYPE},
      {"empty oid value", SNMP_TYPE_OID, SNMP_ERR_BADARG},
  };
  for (const Case& c : cases) {
    SnmpPdu pdu = Request();
    AddBinding(pdu, Oid({43, 1}), c.valueType);
    uint8_t buffer[256];
    uint8_t* start = buffer;
    uint16_t length = 77;
    EXPECT_EQ(c.expect, SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length)) << c.what;
    EXPECT_EQ(nullptr, start) << c.what;
    EXPECT_EQ(0, length) << c.what;
  }
}

TEST(Encoder, LongestIdentifiersFit) {
  // 64 elements of three octets each: 192 contents octets, within the 256
  // that one identifier may take.
  SnmpPdu pdu = Request();
  SnmpVarBind& vb = AddBinding(pdu, SnmpOid{}, SNMP_TYPE_OID);
  for (int i = 0; i < 64; ++i) {
    // 65535 and 16384 are the two ends of the range that needs three octets in a 16-bit element,
    // so both identifiers reach the greatest size possible.
    vb.name.subIds[i] = 65535;
    vb.oidValue.subIds[i] = 16384;
  }
  vb.name.count = vb.oidValue.count = 64;
  const Bytes m = Encode(pdu);
  ASSERT_FALSE(m.empty());
  // 192 is above 127, so the length needs the 81 form and the header is three octets.
  Bytes name{0x06, 0x81, 192};
  Bytes value{0x06, 0x81, 192};
  for (int i = 0; i < 64; ++i) {
    name.insert(name.end(), {0x83, 0xFF, 0x7F});
    value.insert(value.end(), {0x81, 0x80, 0x00});
  }
  EXPECT_EQ(ToHex(Seq({Int1(0), Str(""), Tlv(0xA0, Cat({Int1(1), Int1(0), Int1(0),
                                                        Seq({Seq({name, value})})}))})),
            ToHex(m));
}

// Every size from 0 to exact + 1 in an exactly-sized heap buffer, so that
// AddressSanitizer reports any byte written or read past its end: too small
// fails with TOOBIG; from the exact size on the message is the same bytes
// at the buffer's end.
TEST(Encoder, BufferSizeSweep) {
  SnmpPdu twenty = Request(SNMP_PDU_RESPONSE, "community");
  for (int i = 0; i < 20; ++i) {
    SnmpVarBind& vb = AddBinding(twenty, Oid({43, 6, 1, 4, 1, 9, 1000, uint16_t(i)}),
                                 i % 2 ? SNMP_TYPE_OCTETSTRING : SNMP_TYPE_COUNTER);
    // These values stay above INT32_MAX, so each counter carries the leading zero octet and five
    // contents octets.
    vb.intValue = 0xFFFFFFFFu - i;
    // Strings are the odd bindings, from 7 to 133 octets; the last one passes 127, so both
    // one-octet and two-octet lengths are swept.
    vb.valueLen = static_cast<uint16_t>(7 * i);
    std::memset(vb.valueText, 'a' + i, vb.valueLen);
  }
  for (const SnmpPdu& pdu : {SysDescrGetRecord(), twenty}) {
    const Bytes expect = Encode(pdu);
    ASSERT_FALSE(expect.empty());
    for (size_t size = 0; size <= expect.size() + 1; ++size) {
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
      uint8_t* base = buffer.get();
      uint8_t* start = base;
      uint16_t length = 77;
      const int32_t status =
          SnmpEncode(&pdu, base, static_cast<uint16_t>(size), &start, &length);
      if (size < expect.size()) {
        ASSERT_EQ(SNMP_ERR_TOOBIG, status) << size;
        // Size 0 is refused before writing and leaves the outputs as they were, so clearing is
        // expected only from size 1 up.
        if (size > 0) {
          EXPECT_EQ(nullptr, start);
          EXPECT_EQ(0, length);
        }
      } else {
        ASSERT_EQ(SNMP_OK, status) << size;
        ASSERT_EQ(expect.size(), length);
        // Spare room is left at the front: with one octet more than needed, start is base + 1.
        EXPECT_EQ(base + size - length, start);
        EXPECT_EQ(expect, Bytes(start, start + length));
      }
    }
  }
}

// Each binding is 110 octets, so the list holds 330, the PDU 9 + 334 = 343, and the message 3 + 9
// + 347 = 359. All three lengths pass 255 and need the 82 form, which the fixed offsets below rely
// on.
TEST(Encoder, OuterLengthsCountTheirContentsAtAnySize) {
  SnmpPdu pdu = Request(SNMP_PDU_SET, "private");
  for (int i = 0; i < 3; ++i) {
    SnmpVarBind& vb = AddBinding(pdu, Oid({43, 6, 1, uint16_t(i)}), SNMP_TYPE_OCTETSTRING);
    vb.valueLen = 100;
    std::memset(vb.valueText, 'z', 100);
  }
  std::vector<uint8_t> buffer(2000, 0xEE);
  uint8_t* start = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(SNMP_OK, SnmpEncode(&pdu, buffer.data(), 2000, &start, &length));
  EXPECT_EQ(buffer.data() + 2000 - length, start);
  // 30 82 hi lo: the message's length is the rest.
  ASSERT_EQ(0x30, start[0]);
  ASSERT_EQ(0x82, start[1]);
  EXPECT_EQ(length - 4u, (start[2] << 8) | start[3]);
  // version, community, then the PDU: A3 82 hi lo up to the end.
  const uint8_t* pduAt = start + 4 + 3 + 9;
  ASSERT_EQ(0xA3, pduAt[0]);
  ASSERT_EQ(0x82, pduAt[1]);
  EXPECT_EQ(start + length, pduAt + 4 + ((pduAt[2] << 8) | pduAt[3]));
  // Three INTEGERs, then the variable-bindings up to the end.
  const uint8_t* listAt = pduAt + 4 + 9;
  ASSERT_EQ(0x30, listAt[0]);
  ASSERT_EQ(0x82, listAt[1]);
  EXPECT_EQ(start + length, listAt + 4 + ((listAt[2] << 8) | listAt[3]));
  // The message takes 363 octets at the end, so the 1637 before it must still hold the fill.
  for (uint8_t* p = buffer.data(); p < start; ++p) ASSERT_EQ(0xEE, *p);
}

TEST(Encoder, RecordIsNotChanged) {
  SnmpPdu pdu = SysDescrGetRecord();
  AddBinding(pdu, Oid({43, 7}), SNMP_TYPE_OID).oidValue = Oid({43});
  SnmpPdu copy;
  // A byte copy carries any padding along too, so that memcmp over the whole struct reports only
  // changes made by the encoder.
  std::memcpy(&copy, &pdu, sizeof pdu);
  ASSERT_FALSE(Encode(pdu).empty());
  EXPECT_EQ(0, std::memcmp(&copy, &pdu, sizeof pdu));
}

}  // namespace
