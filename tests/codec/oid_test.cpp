#include "codec/oid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/codec/codec_fixtures.h"

namespace {

using namespace codec_test;

SnmpOid Filled() {
  SnmpOid oid;
  std::memset(&oid, 0x77, sizeof oid);
  return oid;
}

TEST(Oid, ByteArcConversion) {
  struct Case {
    Bytes src;
    uint32_t length;  // 0 means src.size()
    int32_t expect;
    std::vector<uint16_t> elements;
  } const cases[] = {
      {{1, 3, 6, 1, 2, 1}, 0, SNMP_OK, {43, 6, 1, 2, 1}},
      {{43, 6, 1, 2, 1}, 0, SNMP_OK, {43, 6, 1, 2, 1}},
      {{1, 3, 6, 1, 2, 1, 1, 1, 0}, 0, SNMP_OK, {43, 6, 1, 2, 1, 1, 1, 0}},
      {{1}, 0, SNMP_OK, {1}},
      {{0}, 0, SNMP_OK, {0}},
      {{0, 39, 5}, 0, SNMP_OK, {39, 5}},
      {{1, 39}, 0, SNMP_OK, {79}},
      {{2, 200, 1}, 0, SNMP_OK, {2, 200, 1}},
      {{2}, 0, SNMP_OK, {2}},
      {{43, 255}, 0, SNMP_OK, {43, 255}},
      {{1, 3, 6, 1, 2, 1}, 0x103, SNMP_OK, {43, 6}},  // only the low 8 bits count
      {{1, 40}, 0, SNMP_ERR_BADARG, {}},
      {{0, 255}, 0, SNMP_ERR_BADARG, {}},
      {{3, 1}, 0, SNMP_ERR_BADARG, {}},
      {{42, 1}, 0, SNMP_ERR_BADARG, {}},
      {{44}, 0, SNMP_ERR_BADARG, {}},
      {{1, 3}, 256, SNMP_ERR_BADARG, {}},  // 256 counts as 0
  };
  for (const Case& c : cases) {
    SnmpOid dst = Filled();
    const uint32_t length = c.length ? c.length : uint32_t(c.src.size());
    ASSERT_EQ(c.expect, SOID2OID(c.src.data(), length, &dst)) << ToHex(c.src);
    if (c.expect == SNMP_OK) {
      EXPECT_EQ(c.elements, Elements(dst)) << ToHex(c.src);
    } else {
      const SnmpOid untouched = Filled();
      EXPECT_EQ(0, std::memcmp(&untouched, &dst, sizeof dst)) << ToHex(c.src);
    }
  }
}

TEST(Oid, ByteArcLimitOf64Elements) {
  SnmpOid dst = Filled();
  Bytes src(64, 9);
  src[0] = 43;
  ASSERT_EQ(SNMP_OK, SOID2OID(src.data(), 64, &dst));
  EXPECT_EQ(64, dst.count);
  src.push_back(9);  // 65 bytes, 65 elements: does not fit, refused whole
  dst = Filled();
  EXPECT_EQ(SNMP_ERR_BADARG, SOID2OID(src.data(), 65, &dst));
  const SnmpOid untouched = Filled();
  EXPECT_EQ(0, std::memcmp(&untouched, &dst, sizeof dst));
  src[0] = 1;
  src[1] = 3;  // 65 bytes whose first two combine: 64 elements
  ASSERT_EQ(SNMP_OK, SOID2OID(src.data(), 65, &dst));
  EXPECT_EQ(64, dst.count);
  EXPECT_EQ(43, dst.subIds[0]);
  const Bytes longest(255, 2);
  EXPECT_EQ(SNMP_ERR_BADARG, SOID2OID(longest.data(), 255, &dst));
}

TEST(Oid, ByteArcNullArguments) {
  const uint8_t src[] = {43, 6};
  SnmpOid dst = Filled();
  EXPECT_EQ(SNMP_ERR_BADARG, SOID2OID(nullptr, 2, &dst));
  EXPECT_EQ(SNMP_ERR_BADARG, SOID2OID(src, 2, nullptr));
}

TEST(Oid, BerContents) {
  struct Case {
    const char* contents;
    int32_t expect;
    std::vector<uint16_t> elements;
  } const cases[] = {
      {"2B 06 01", SNMP_OK, {43, 6, 1}},
      {"82 80 01", SNMP_OK, {32769}},
      {"83 FF 7F", SNMP_OK, {65535}},
      {"80 80 05", SNMP_OK, {5}},  // leading 0x80 octets add nothing
      {"00 7F 81 00", SNMP_OK, {0, 127, 128}},
      {"", SNMP_OK, {}},
      {"2B 86", SNMP_ERR_BADARG, {}},
      {"80", SNMP_ERR_BADARG, {}},
      // Above 16 bits: the low 16 bits are kept, the rest still read.
      {"84 80 00", SNMP_OK, {0}},
      {"84 80 80 01", SNMP_OK, {1}},
      {"2B 84 80 80 01 06", SNMP_OK, {43, 1, 6}},
      {"8F FF FF FF 7F", SNMP_OK, {65535}},
      // More than 32 bits in one run: the low 16 bits still come out right.
      {"81 80 80 80 80 80 80 80 80 80 80 03", SNMP_OK, {3}},
      {"8F FF FF FF FF FF FF 7F", SNMP_OK, {65535}},
      {"84 80 80 81", SNMP_ERR_BADARG, {}},  // unfinished after a long run
  };
  for (const Case& c : cases) {
    Bytes contents = Hex(c.contents);
    const uint8_t n = uint8_t(contents.size());
    contents.push_back(0xEE);  // never read: a valid pointer even for n = 0
    SnmpOid dst = Filled();
    ASSERT_EQ(c.expect, vsnmp::BER2OID(contents.data(), n, &dst))
        << c.contents;
    if (c.expect == SNMP_OK) {
      EXPECT_EQ(c.elements, Elements(dst)) << c.contents;
    } else {
      EXPECT_EQ(0x7777, dst.count) << c.contents;  // count keeps its old value
    }
  }
}

// One-octet sub-identifiers are read several at a time: at every length
// the elements read are the octets, in order, and no element past them is
// written (a later value identifier must leave the rest of an earlier one).
TEST(Oid, ShortSubIdentifiersAtEveryLength) {
  Bytes octets;
  for (int i = 0; i < 64; ++i) octets.push_back(uint8_t(0x7F - i));
  for (uint8_t n = 1; n <= 64; ++n) {
    const Bytes exact(octets.begin(), octets.begin() + n);  // ASan sees an over-read
    SnmpOid dst = Filled();
    ASSERT_EQ(SNMP_OK, vsnmp::BER2OID(exact.data(), n, &dst)) << int(n);
    ASSERT_EQ(n, dst.count);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(i < n ? octets[i] : 0x7777, dst.subIds[i]) << int(n) << " element " << i;
    }
  }
}

TEST(Oid, BerContentsHoldAtMost64Elements) {
  SnmpOid dst = Filled();
  const Bytes ones(65, 0x01);
  ASSERT_EQ(SNMP_OK, vsnmp::BER2OID(ones.data(), 64, &dst));
  EXPECT_EQ(64, dst.count);
  EXPECT_EQ(1, dst.subIds[63]);
  dst = Filled();
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::BER2OID(ones.data(), 65, &dst));
  EXPECT_EQ(0x7777, dst.count);
  // Multi-octet elements count the same: 64 of 82 80 01 read, 65 do not.
  Bytes wide;
  for (int i = 0; i < 65; ++i) wide.insert(wide.end(), {0x82, 0x80, 0x01});
  dst = Filled();
  ASSERT_EQ(SNMP_OK, vsnmp::BER2OID(wide.data(), 192, &dst));
  EXPECT_EQ(64, dst.count);
  EXPECT_EQ(32769, dst.subIds[63]);
  dst = Filled();
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::BER2OID(wide.data(), 195, &dst));
  EXPECT_EQ(0x7777, dst.count);
  // 255 octets, the most a call can be given, stay inside the 64 elements.
  const Bytes many(255, 0x02);
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::BER2OID(many.data(), 255, &dst));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::BER2OID(nullptr, 0, &dst));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::BER2OID(ones.data(), 1, nullptr));
}

TEST(Oid, FirstWideSubIdentifier) {
  struct Case {
    const char* contents;
    int32_t expect;
  } const cases[] = {
      {"2B 06 01", -1},
      {"83 FF 7F", -1},                   // 65535 still fits
      {"80 80 83 FF 7F", -1},             // leading 0x80 octets add nothing
      {"84 80 00", 0},                    // 65536: 2.65456, the first arcs combined
      {"2B 06 8C 80 01", 2},              // 196609
      {"2B 06 8C 80 01 84 80 00", 2},     // the first of two counts
      {"2B 06 01 8F FF FF FF FF FF FF 7F", 3},  // a run longer than 32 bits
      {"2B 84 80 80", -1},                // unfinished: not a sub-identifier
      {"", -1},
  };
  for (const Case& c : cases) {
    Bytes contents = Hex(c.contents);
    const uint8_t n = uint8_t(contents.size());
    contents.push_back(0xEE);
    EXPECT_EQ(c.expect, vsnmp::BERFindWideArc(contents.data(), n)) << c.contents;
  }
  // The 64th element, a position BER2OID's limit reaches.
  Bytes sixtyFour = Hex(std::string(63 * 2, '1') + "84 80 00");
  EXPECT_EQ(63, vsnmp::BERFindWideArc(sixtyFour.data(), uint8_t(sixtyFour.size())));
  EXPECT_EQ(-1, vsnmp::BERFindWideArc(nullptr, 3));
}

TEST(Oid, DottedText) {
  struct Case {
    SnmpOid oid;
    int32_t capacity;
    const char* expect;
  } const cases[] = {
      {Oid({43, 6, 1, 4, 1}), 64, "1.3.6.1.4.1"},
      {Oid({43, 6, 1}), 6, "1.3.6"},
      {Oid({43, 6, 1}), 5, "1.3."},
      {Oid({43, 6, 1}), 3, "1."},
      {Oid({43, 6, 1}), 1, ""},
      {Oid({2}), 16, "0.2"},
      {Oid({0}), 16, "0.0"},
      {Oid({79, 65535}), 32, "1.39.65535"},
      // Arc 2 takes every first element from 80 up.
      {Oid({80}), 16, "2.0"},
      {Oid({85, 1}), 16, "2.5.1"},
      {Oid({65535}), 16, "2.65455"},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(SNMP_OK, vsnmp::OID2Text(buf, &c.oid, c.capacity));
    EXPECT_STREQ(c.expect, buf);
    for (int i = c.capacity; i < 64; ++i) ASSERT_EQ('#', buf[i]) << "written past " << c.capacity;
  }
  SnmpOid longest{};
  longest.count = 64;
  for (auto& e : longest.subIds) e = 65535;
  char big[512];
  ASSERT_EQ(SNMP_OK, vsnmp::OID2Text(big, &longest, sizeof big));
  EXPECT_EQ(std::string("2.65455") + [] {
              std::string s;
              for (int i = 0; i < 63; ++i) s += ".65535";
              return s;
            }(),
            big);
}

TEST(Oid, DottedTextRefusals) {
  char buf[8] = "keep";
  const SnmpOid empty{};
  SnmpOid tooLong = Oid({43});
  tooLong.count = 65;
  const SnmpOid ok = Oid({43});
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::OID2Text(buf, &empty, 8));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::OID2Text(buf, &tooLong, 8));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::OID2Text(buf, &ok, 0));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::OID2Text(nullptr, &ok, 8));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::OID2Text(buf, nullptr, 8));
  EXPECT_STREQ("keep", buf);
}

TEST(Oid, Order) {
  SnmpOid count65 = Oid({43, 6});
  count65.count = 65;
  struct Case {
    SnmpOid a, b;
    int32_t expect;
  } const cases[] = {
      {Oid({43, 6, 1}), Oid({43, 6, 1, 2}), -1},
      {Oid({43, 6, 1, 2}), Oid({43, 6, 1}), 1},
      {Oid({43, 6, 5}), Oid({43, 6, 2}), 3},
      {Oid({43, 6, 2}), Oid({43, 6, 5}), -3},
      {Oid({43, 0}), Oid({43, 65535}), -65535},  // unsigned elements, full gap
      {Oid({43, 6, 1}), Oid({43, 6, 1}), 0},
      {SnmpOid{}, SnmpOid{}, 0},
      {SnmpOid{}, Oid({0}), -1},
      {count65, Oid({43, 6}), 0},
      {Oid({43, 6}), count65, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expect, vsnmp::OIDCompare(&c.a, &c.b))
        << ::testing::PrintToString(Elements(c.a)) << " vs " << ::testing::PrintToString(Elements(c.b));
  }
  const SnmpOid x = Oid({43});
  EXPECT_EQ(0, vsnmp::OIDCompare(nullptr, &x));
  EXPECT_EQ(0, vsnmp::OIDCompare(&x, nullptr));
}

TEST(Oid, OrderOfHeads) {
  const SnmpOid a = Oid({43, 6, 1, 2});
  const SnmpOid b = Oid({43, 6, 1, 7});
  const SnmpOid c = Oid({43, 6, 1, 2, 9, 9});
  EXPECT_EQ(0, vsnmp::OIDCompareHead(&a, &b, 1));
  EXPECT_EQ(-5, vsnmp::OIDCompareHead(&a, &b, 0));
  EXPECT_EQ(0, vsnmp::OIDCompareHead(&a, &b, 4));
  EXPECT_EQ(-1, vsnmp::OIDCompareHead(&a, &c, 1));  // 43.6.1 against 43.6.1.2.9
  // k above either count: never reads past the elements, answers 0.
  EXPECT_EQ(0, vsnmp::OIDCompareHead(&a, &c, 5));
  EXPECT_EQ(0, vsnmp::OIDCompareHead(&a, &b, 65535));
}

TEST(Oid, OrderAgainstByteArcs) {
  const uint8_t arcs[] = {1, 3, 6, 1};
  const uint8_t refused[] = {5, 1};
  const SnmpOid b = Oid({43, 6});
  const SnmpOid same = Oid({43, 6, 1});
  EXPECT_EQ(1, vsnmp::SOIDCompare(arcs, 4, &b));
  EXPECT_EQ(0, vsnmp::SOIDCompare(arcs, 4, &same));
  EXPECT_EQ(0, vsnmp::SOIDCompare(refused, 2, &b));
  EXPECT_EQ(0, vsnmp::SOIDCompare(nullptr, 2, &b));
  EXPECT_EQ(1, vsnmp::SOIDCompareHead(arcs, 4, &b, 1));   // 43.6 vs 43
  EXPECT_EQ(0, vsnmp::SOIDCompareHead(arcs, 4, &same, 1));  // 43.6 vs 43.6
  EXPECT_EQ(0, vsnmp::SOIDCompareHead(arcs, 4, &b, 3));       // k above b's count
  EXPECT_EQ(0, vsnmp::SOIDCompareHead(refused, 2, &b, 0));
}

// Whole 32-bit arcs, as the answer judge hands them on: the one-octet form
// (eight at a time) and every other, a run past 32 bits held at the top,
// and the capacity.
TEST(Oid, ReadArcs) {
  struct Case {
    const char* contents;
    uint32_t capacity;
    std::vector<uint32_t> arcs;
  } const cases[] = {
      {"", 64, {}},
      {"2B 06 01", 64, {43, 6, 1}},
      {"2B 06 01 02 01 02 02 01 0A 01", 64, {43, 6, 1, 2, 1, 2, 2, 1, 10, 1}},
      {"2B 06 01 04 01 83 FF 7F 01", 64, {43, 6, 1, 4, 1, 65535, 1}},
      {"2B 06 01 04 01 84 80 80 01", 64, {43, 6, 1, 4, 1, 8388609}},
      {"8F FF FF FF 7F 00", 64, {4294967295u, 0}},
      {"90 80 80 80 00 05", 64, {4294967295u, 5}},
      {"FF FF FF FF FF FF FF FF FF 7F 07", 64, {4294967295u, 7}},
      {"80 80 05", 64, {5}},
      {"2B 06 86", 64, {43, 6}},  // the unfinished last is not written
      {"2B 06 01 02 01 02 02 01 0A 01", 4, {43, 6, 1, 2}},
      {"2B 06 81 01 02", 2, {43, 6}},
  };
  for (const Case& c : cases) {
    const Bytes contents = Hex(c.contents);
    std::vector<uint32_t> arcs(c.capacity + 1, 0xDEAD);
    const uint32_t n = vsnmp::BERReadArcs(contents.data(), uint32_t(contents.size()),
                                          arcs.data(), c.capacity);
    arcs.resize(n);
    EXPECT_EQ(c.arcs, arcs) << c.contents;
    // BERCountArcs agrees with BER2OID on what it accepts (which takes no
    // null pointer, even for no contents).
    if (contents.empty()) continue;
    SnmpOid oid{};
    const int32_t count = vsnmp::BERCountArcs(contents.data(), uint32_t(contents.size()));
    const bool accepted =
        vsnmp::BER2OID(contents.data(), uint8_t(contents.size()), &oid) == SNMP_OK;
    EXPECT_EQ(accepted, count >= 0 && count <= SNMP_MAX_SUBIDS) << c.contents;
    if (accepted) {
      EXPECT_EQ(oid.count, uint32_t(count)) << c.contents;
    }
  }
  const Bytes many(65, 0x01);
  EXPECT_EQ(65, vsnmp::BERCountArcs(many.data(), uint32_t(many.size())));
}

}  // namespace
