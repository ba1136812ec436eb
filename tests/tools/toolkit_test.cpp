// The tool's helpers on their own: identifiers typed by people, and set
// values checked before anything is sent.
#include <gtest/gtest.h>

#include <vantsnmp_poll.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/common/message_text.h"
#include "tools/common/mib_names.h"
#include "tools/common/oid_text.h"
#include "tools/common/set_value.h"
#include "tools/common/share.h"
#include "tools/common/status_text.h"
#include "tools/common/value_text.h"

namespace {

using namespace vsnmp::tool;

// Copies only the first oid.count elements, so one comparison checks both length and content and a
// failure prints whole lists. Whatever lies in subIds past count is ignored.
std::vector<uint16_t> Elements(const SnmpOid& oid) {
  return std::vector<uint16_t>(oid.subIds, oid.subIds + oid.count);
}

TEST(ToolOidText, ParseAndFormat) {
  struct Case {
    const char* text;
    std::vector<uint16_t> elements;  // empty: refused
    const char* why;                 // part of the reason when refused
  } const cases[] = {
      {"1.3.6.1.2.1.1.1.0", {43, 6, 1, 2, 1, 1, 1, 0}, ""},
      {".1.3.6.1", {43, 6, 1}, ""},
      {"sysDescr.0", {43, 6, 1, 2, 1, 1, 1, 0}, ""},
      {"ifDescr.3", {43, 6, 1, 2, 1, 2, 2, 1, 2, 3}, ""},
      {"enterprises", {43, 6, 1, 4, 1}, ""},
      {"1.3.65535", {43, 65535}, ""},
      {"0.39", {39}, ""},
      {"2.999", {1079}, ""},
      {"2.65455.1", {65535, 1}, ""},
      {"1.3.65536", {}, "above 65535"},
      {"2.65456", {}, "16-bit"},
      {"1.40", {}, "below 40"},
      {"3.1", {}, "0, 1 or 2"},
      {"1", {}, "two arcs"},
      {"", {}, "empty"},
      {"1.3.", {}, "trailing dot"},
      {"1..3", {}, "number"},
      {"1.3.6.x", {}, "number"},
      {"sysdescr.0", {43, 6, 1, 2, 1, 1, 1, 0}, ""},  // one object has the name in any case
      {"SNMPv2-MIB::sysName.0", {43, 6, 1, 2, 1, 1, 5, 0}, ""},
      {"iso.3.6.1.2.1.1.5.0", {43, 6, 1, 2, 1, 1, 5, 0}, ""},
      {"IF-MIB::sysName.0", {}, "unknown name \"IF-MIB::sysName\""},
      {"sysFoo.0", {}, "unknown name"},
      {"-1.3", {}, "unknown name"},
  };
  for (const Case& c : cases) {
    SnmpOid oid{};
    // A count no row produces, so the refused rows can show that a failed parse left the caller's
    // identifier alone.
    oid.count = 99;
    std::string why;
    const bool ok = OidParse(c.text, &oid, &why);
    // An empty element list marks a row that must be refused, so success has to be the opposite of
    // empty. The reason is printed to explain an unexpected refusal.
    EXPECT_EQ(!c.elements.empty(), ok) << c.text << ": " << why;
    if (ok) {
      EXPECT_EQ(c.elements, Elements(oid)) << c.text;
      // What is printed reads back as the same identifier.
      SnmpOid again{};
      ASSERT_TRUE(OidParse(OidFormat(oid), &again, &why)) << OidFormat(oid);
      // Compared with the table, not with the first parse, so names such as sysDescr.0 have to
      // survive the trip through their numeric form too.
      EXPECT_EQ(c.elements, Elements(again)) << c.text;
    } else {
      EXPECT_EQ(99, oid.count) << c.text;
      // Only a fragment of the reason is looked for, so the wording around it may change without
      // touching the table.
      EXPECT_NE(std::string::npos, why.find(c.why)) << c.text << ": " << why;
    }
  }
  // 65 arcs are the most 64 elements hold.
  std::string text = "1.3";
  // Two arcs plus 63 make 65, and the first two fold into one element, which gives 64. One more
  // ".7" would need a 65th element and must fail.
  for (int i = 0; i < 63; ++i) text += ".7";
  SnmpOid oid{};
  std::string why;
  EXPECT_TRUE(OidParse(text, &oid, &why));
  EXPECT_EQ(64, oid.count);
  EXPECT_FALSE(OidParse(text + ".7", &oid, &why));
  // The first arc is never above 2, so everything from 80 up belongs to 2: 1079 - 80 = 999. Plain
  // division by 40 would print 26.39 instead.
  EXPECT_EQ(".2.999.5", OidFormat(SnmpOid{2, {1079, 5}}));
}

// The one parser into 32-bit arcs: what the record cannot hold, it can.
TEST(ToolOidText, ParsesArcsOfThirtyTwoBits) {
  struct Case {
    const char* text;
    Oid arcs;         // empty: refused
    const char* why;  // part of the reason when refused
  } const cases[] = {
      {"1.3.6.1.2.1.25.3.2.1.1.196608", {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 1, 196608}, ""},
      {"hrDeviceIndex.4294967295", {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 1, 4294967295u}, ""},
      {"2.4294967295", {2, 4294967295u}, ""},
      {"1.3.4294967296", {}, "above 4294967295"},
      {"1.3.99999999999999999999", {}, "above 4294967295"},
      {"1.40", {}, "below 40"},
      {"3.1", {}, "0, 1 or 2"},
      {"1", {}, "two arcs"},
      {"1.3.", {}, "trailing dot"},
  };
  for (const Case& c : cases) {
    Oid oid = {7};
    std::string why;
    const bool ok = OidParse(c.text, &oid, &why);
    EXPECT_EQ(!c.arcs.empty(), ok) << c.text << ": " << why;
    if (ok) {
      EXPECT_EQ(c.arcs, oid) << c.text;
      Oid again;
      ASSERT_TRUE(OidParse(OidFormat(oid), &again, &why)) << OidFormat(oid);
      EXPECT_EQ(oid, again);
    } else {
      EXPECT_EQ(Oid{7}, oid) << c.text;
      EXPECT_NE(std::string::npos, why.find(c.why)) << c.text << ": " << why;
    }
  }
  // 128 arcs are the most a name has.
  std::string text = "1.3";
  for (int i = 0; i < 126; ++i) text += ".7";
  Oid oid;
  std::string why;
  EXPECT_TRUE(OidParse(text, &oid, &why));
  EXPECT_EQ(128u, oid.size());
  EXPECT_FALSE(OidParse(text + ".7", &oid, &why));
  EXPECT_NE(std::string::npos, why.find("more than 128 arcs")) << why;
  // The record's form, where it holds the name; its beginning otherwise.
  SnmpOid record{};
  EXPECT_TRUE(OidToRecord(Oid{1, 3, 6, 65535}, &record));
  EXPECT_EQ(Oid({1, 3, 6, 65535}), OidFromRecord(record));
  EXPECT_FALSE(OidToRecord(Oid{1, 3, 6, 65536, 2}, &record));
  ASSERT_TRUE(OidToRecordPrefix(Oid{1, 3, 6, 65536, 2}, &record));
  EXPECT_EQ(Oid({1, 3, 6}), OidFromRecord(record));
  EXPECT_EQ("HOST-RESOURCES-MIB::hrDeviceDescr.196608",
            MibFormat(Oid{1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3, 196608}, NameStyle::kSymbolic));
}

// Names as net-snmp's tools print them, the index read by its objects'
// types, and numbers wherever the arcs do not read as that index.
TEST(ToolMibNames, FormatsAsNetSnmpDoes) {
  // Each row starts from numbers, so the expected text depends on the formatter's own lookup and
  // not on a name that was typed in.
  struct Case {
    const char* numeric;
    NameStyle style;
    const char* text;
  } const cases[] = {
      {"1.3.6.1.2.1.1.1.0", NameStyle::kSymbolic, "SNMPv2-MIB::sysDescr.0"},
      {"1.3.6.1.2.1.1.1.0", NameStyle::kBare, "sysDescr.0"},
      {"1.3.6.1.2.1.1.1.0", NameStyle::kNumeric, ".1.3.6.1.2.1.1.1.0"},
      {"1.3.6.1.2.1.2.2.1.2.3", NameStyle::kSymbolic, "IF-MIB::ifDescr.3"},
      {"1.3.6.1.2.1.2.2", NameStyle::kSymbolic, "IF-MIB::ifTable"},
      {"1.3.6.1.4.1.32473.1", NameStyle::kSymbolic, "SNMPv2-SMI::enterprises.32473.1"},
      {"1.2.840.10045", NameStyle::kSymbolic, "iso.2.840.10045"},
      {"2.999.1", NameStyle::kSymbolic, "joint-iso-ccitt.999.1"},
      // An enumerated index, and Internet addresses after their type.
      {"1.3.6.1.2.1.4.31.1.1.3.1", NameStyle::kSymbolic, "IP-MIB::ipSystemStatsInReceives.ipv4"},
      {"1.3.6.1.2.1.4.34.1.3.1.4.127.0.0.1", NameStyle::kSymbolic,
       "IP-MIB::ipAddressIfIndex.ipv4.\"127.0.0.1\""},
      {"1.3.6.1.2.1.4.34.1.3.2.16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1", NameStyle::kBare,
       "ipAddressIfIndex.ipv6.\"fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01\""},
      // Strings in quotes, an IMPLIED one in single quotes; an identifier
      // in the index as its length and arcs.
      {"1.3.6.1.2.1.88.1.4.2.1.4.2.111.119.97.98.99", NameStyle::kSymbolic,
       "DISMAN-EVENT-MIB::mteEventEnabled.\"ow\".'abc'"},
      {"1.3.6.1.2.1.4.24.7.1.7.1.4.0.0.0.0.0.2.0.0.1.4.10.0.2.2", NameStyle::kSymbolic,
       "IP-FORWARD-MIB::inetCidrRouteIfIndex.ipv4.\"0.0.0.0\".0.2.0.0.ipv4.\"10.0.2.2\""},
      // An IpAddress index stays dotted.
      {"1.3.6.1.2.1.4.20.1.2.10.0.0.1", NameStyle::kSymbolic, "IP-MIB::ipAdEntIfIndex.10.0.0.1"},
      // Too short, too long, a string not printable: the numbers.
      {"1.3.6.1.2.1.4.34.1.3.1.4.127.0", NameStyle::kSymbolic, "IP-MIB::ipAddressIfIndex.1.4.127.0"},
      {"1.3.6.1.2.1.2.2.1.2.3.4", NameStyle::kSymbolic, "IF-MIB::ifDescr.3.4"},
      {"1.3.6.1.6.3.16.1.2.1.3.1.2.1.2", NameStyle::kSymbolic,
       "SNMP-VIEW-BASED-ACM-MIB::vacmGroupName.1.2.1.2"},
  };
  for (const Case& c : cases) {
    SnmpOid oid{};
    std::string why;
    // A row that does not parse ends the test here, since formatting a half-filled identifier
    // would only add misleading failures.
    ASSERT_TRUE(OidParse(c.numeric, &oid, &why)) << c.numeric << ": " << why;
    EXPECT_EQ(c.text, MibFormat(oid, c.style)) << c.numeric;
  }
  SnmpOid oid{};
  std::string why;
  // The identifier names an instance, so the lookup has to find the object above the index 7
  // before it can read the enumeration.
  ASSERT_TRUE(OidParse("IF-MIB::ifOperStatus.7", &oid, &why));
  EXPECT_EQ("up(1)", MibEnumText(oid, 1));
  // A number the enumeration does not list gives an empty text, not an error, and so does an
  // object without an enumeration, as sysServices shows below.
  EXPECT_EQ("", MibEnumText(oid, 99));
  ASSERT_TRUE(OidParse("sysServices.0", &oid, &why));
  EXPECT_EQ("", MibEnumText(oid, 1));
  ASSERT_TRUE(OidParse("ifEntry", &oid, &why));
  // The identifier is the table's entry and the column is the arc under it. A column with no name
  // falls back to its number, so a heading is never empty.
  EXPECT_EQ("ifDescr", MibColumnName(oid, 2));
  EXPECT_EQ("999", MibColumnName(oid, 999));
  // The data is there: every module the stock agent serves.
  EXPECT_GT(MibObjects().size(), 2000u);
}

TEST(ToolSetValue, TypesAndLimits) {
  // intValue counts for the numeric types and bytes for the octet strings. A signed value is
  // expected as its 32-bit pattern, so -2147483648 stands as 0x80000000. In the "b" rows bit 0 is
  // the highest bit of the first byte: "0 3 9" sets 0x80 and 0x10 in the first byte and 0x40 in
  // the second, giving 90 40. Order does not matter, so "7,1" gives 0x01 + 0x40 = 0x41.
  struct Case {
    const char* type;
    const char* text;
    bool ok;
    uint8_t valueType;
    uint32_t intValue;
    std::string bytes;
  } const cases[] = {
      {"i", "-2147483648", true, SNMP_TYPE_INTEGER, 0x80000000u, ""},
      {"i", "2147483647", true, SNMP_TYPE_INTEGER, 0x7FFFFFFFu, ""},
      {"i", "2147483648", false, 0, 0, ""},
      {"i", "-2147483649", false, 0, 0, ""},
      {"i", "12x", false, 0, 0, ""},
      {"i", "", false, 0, 0, ""},
      {"i", "-", false, 0, 0, ""},
      {"c", "4294967295", true, SNMP_TYPE_COUNTER, 0xFFFFFFFFu, ""},
      {"c", "4294967296", false, 0, 0, ""},
      {"g", "-1", false, 0, 0, ""},
      {"t", "100", true, SNMP_TYPE_TIMETICKS, 100, ""},
      {"g", "99999999999999999999999", false, 0, 0, ""},
      {"s", "text", true, SNMP_TYPE_OCTETSTRING, 0, "text"},
      {"s", "", true, SNMP_TYPE_OCTETSTRING, 0, ""},
      {"x", "00 1a:2B", true, SNMP_TYPE_OCTETSTRING, 0, std::string("\0\x1a\x2b", 3)},
      {"x", "0", false, 0, 0, ""},
      {"x", "zz", false, 0, 0, ""},
      {"a", "10.0.0.1", true, SNMP_TYPE_IPADDRESS, 0, ""},
      {"a", "10.0.0.256", false, 0, 0, ""},
      {"a", "10.0.0", false, 0, 0, ""},
      {"a", "10.0.0.1.5", false, 0, 0, ""},
      {"u", "4294967295", true, SNMP_TYPE_GAUGE, 0xFFFFFFFFu, ""},
      {"d", "10.20.255", true, SNMP_TYPE_OCTETSTRING, 0, "\x0a\x14\xff"},
      {"d", "1 2  3", true, SNMP_TYPE_OCTETSTRING, 0, "\x01\x02\x03"},
      {"d", "1.256", false, 0, 0, ""},
      {"b", "0 3 9", true, SNMP_TYPE_OCTETSTRING, 0, "\x90\x40"},
      {"b", "7,1", true, SNMP_TYPE_OCTETSTRING, 0, "\x41"},
      {"b", "x", false, 0, 0, ""},
      {"o", "sysName.0", true, SNMP_TYPE_OID, 0, ""},
      {"o", "1.3.6.99999", false, 0, 0, ""},
      {"q", "1", false, 0, 0, ""},
      {"ii", "1", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SnmpVarBind vb{};
    // A type that no accepted row yields. It must still be there after a refusal, so a caller's
    // record keeps its type when the text is bad.
    vb.valueType = 0x99;
    std::string why;
    EXPECT_EQ(c.ok, SetValueParse(c.type, c.text, &vb, &why)) << c.type << " " << c.text;
    if (!c.ok) {
      EXPECT_EQ(0x99, vb.valueType) << "changed on failure: " << c.text;
      EXPECT_FALSE(why.empty());
      // The expected type and value in a refused row are only fillers, so they must not be
      // compared.
      continue;
    }
    EXPECT_EQ(c.valueType, vb.valueType) << c.text;
    if (c.valueType == SNMP_TYPE_OCTETSTRING) {
      // Built from the length and not from a terminator, because the row "00 1a:2B" starts with a
      // zero byte.
      EXPECT_EQ(c.bytes, std::string(vb.valueText, vb.valueLen)) << c.text;
    } else if (c.valueType == SNMP_TYPE_IPADDRESS) {
      EXPECT_EQ(0, std::memcmp(vb.ipAddr, "\x0a\x00\x00\x01", 4));
    } else if (c.valueType != SNMP_TYPE_OID) {
      // Rows of type OID are checked for success and type only, which is why they are kept out of
      // this comparison.
      EXPECT_EQ(c.intValue, vb.intValue) << c.text;
    }
  }
  // A string as long as the value field holds, and one byte more.
  SnmpVarBind vb{};
  std::string why;
  EXPECT_TRUE(SetValueParse("s", std::string(1024, 'a'), &vb, &why));
  EXPECT_EQ(1024, vb.valueLen);
  // The terminator sits after the 1024 bytes of content, so even the longest value can be read as
  // a C string.
  EXPECT_EQ('\0', vb.valueText[1024]);
  EXPECT_FALSE(SetValueParse("s", std::string(1025, 'a'), &vb, &why));
}

TEST(ToolValueText, LengthPastTheFieldReadsOnlyTheField) {
  // A record whose length says more than the field holds: only the 1024
  // bytes of content count, not the terminator after them nor the fields
  // beyond, so a field of letters still prints as a string.
  SnmpVarBind vb{};
  vb.valueType = SNMP_TYPE_OCTETSTRING;
  // The last byte of the field stays zero from the initialisation above. If it were counted as
  // content, the value would no longer be all letters.
  std::memset(vb.valueText, 'a', SNMP_VALUE_TEXT_SIZE - 1);
  vb.valueLen = SNMP_VALUE_TEXT_SIZE + 75;
  const std::string letters(SNMP_VALUE_TEXT_SIZE - 1, 'a');
  // The type word, the text and the JSON are checked separately, since each of them has to limit
  // the length.
  EXPECT_EQ("STRING", ValueTypeWord(vb));
  EXPECT_EQ("STRING: \"" + letters + "\"", ValueText(vb));
  EXPECT_EQ("\"" + letters + "\"", ValueJson(vb));
}

// Values as the common tools show them: UTF-8 text in quotes, anything
// else in hex; a Counter64 an SNMPv1 agent sends anyway; an Opaque float.
TEST(ToolValueText, TextCounter64AndOpaqueNumbers) {
  // bytes is a std::string so that a row can hold zero bytes, given with an explicit length. A
  // Counter64 may take nine bytes when the first is zero, as the leading zero keeps the number
  // positive; nine bytes starting with 01 exceed 64 bits and are shown in hex. The Opaque row with
  // length 03 has too few bytes for a float, so it stays hex too.
  struct Case {
    uint8_t type;
    std::string bytes;
    const char* text;
    const char* json;
  } const cases[] = {
      {SNMP_TYPE_OCTETSTRING, "caf\xC3\xA9 \xE2\x82\xAC", "STRING: \"caf\xC3\xA9 \xE2\x82\xAC\"",
       "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {SNMP_TYPE_OCTETSTRING, "line\ntwo", "STRING: \"line\\ntwo\"", "\"line\\u000Atwo\""},
      {SNMP_TYPE_OCTETSTRING, "\xC0\x80", "Hex-STRING: C0 80", "\"C0 80\""},        // overlong
      {SNMP_TYPE_OCTETSTRING, "ab\xC3", "Hex-STRING: 61 62 C3", "\"61 62 C3\""},     // cut short
      {SNMP_TYPE_OCTETSTRING, "\xED\xA0\x80", "Hex-STRING: ED A0 80", "\"ED A0 80\""},  // surrogate
      {SNMP_TYPE_OCTETSTRING, "\xC2\x85", "Hex-STRING: C2 85", "\"C2 85\""},         // C1 control
      {SNMP_TYPE_OCTETSTRING, "a\x7F", "Hex-STRING: 61 7F", "\"61 7F\""},
      {0x46, std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9), "Counter64: 18446744073709551615",
       "18446744073709551615"},
      {0x46, std::string("\x01\x00", 2), "Counter64: 256", "256"},
      {0x46, std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9), "Counter64: 01 00 00 00 00 00 00 00 00",
       "\"01 00 00 00 00 00 00 00 00\""},
      {SNMP_TYPE_OPAQUE, std::string("\x9F\x78\x04\x41\xBC\x00\x00", 7), "Opaque: Float: 23.500000", ""},
      {SNMP_TYPE_OPAQUE, std::string("\x9F\x79\x08\x40\x37\x80\x00\x00\x00\x00\x00", 11),
       "Opaque: Double: 23.500000", ""},
      {SNMP_TYPE_OPAQUE, std::string("\x9F\x78\x03\x41\xBC\x00", 6), "Opaque: 9F 78 03 41 BC 00", ""},
  };
  for (const Case& c : cases) {
    SnmpVarBind vb{};
    vb.valueType = c.type;
    // Nothing limits this copy, so a row's bytes must fit the value field.
    std::memcpy(vb.valueText, c.bytes.data(), c.bytes.size());
    vb.valueLen = static_cast<uint16_t>(c.bytes.size());
    EXPECT_EQ(c.text, ValueText(vb)) << c.text;
    // An empty json column means that the row does not check the JSON form, not that empty output
    // is expected.
    if (*c.json != 0) {
      EXPECT_EQ(c.json, ValueJson(vb)) << c.text;
    }
  }
}

// Values given as bytes and a 64-bit number, as the poller hands them out:
// nothing is cut to the records' 1024 bytes, the numbers are whole, and
// each exception value reads as net-snmp's tools print it.
TEST(ToolValueText, ViewsPrintWholeValues) {
  const std::string long3000(3000, 'x');
  const std::string binary = std::string(1500, 'y') + std::string("\x01", 1);
  const std::string hex = HexBytes(binary.data(), binary.size());
  const struct Case {
    uint8_t type;
    std::string bytes;
    uint64_t number;
    const char* word;
    std::string text;
    std::string json;
  } cases[] = {
      {SNMP_TYPE_OCTETSTRING, long3000, 0, "STRING", "STRING: \"" + long3000 + "\"",
       "\"" + long3000 + "\""},
      {SNMP_TYPE_OCTETSTRING, binary, 0, "Hex-STRING", "Hex-STRING: " + hex, "\"" + hex + "\""},
      {SNMP_TYPE_OCTETSTRING, "", 0, "STRING", "\"\"", "\"\""},
      {SNMP_TYPE_INTEGER, "", 0xFFFFFFFFFFFFFFFBull, "INTEGER", "INTEGER: -5", "-5"},
      {SNMP_TYPE_INTEGER, "", 0xFFFFFFFF7FFFFFFFull, "INTEGER", "INTEGER: -2147483649",
       "-2147483649"},
      {0x46, "", 5000000000ull, "Counter64", "Counter64: 5000000000", "5000000000"},
      {0x46, "", 0xFFFFFFFFFFFFFFFFull, "Counter64", "Counter64: 18446744073709551615",
       "18446744073709551615"},
      {SNMP_TYPE_COUNTER, "", 4294967295ull, "Counter32", "Counter32: 4294967295", "4294967295"},
      {SNMP_TYPE_GAUGE, "", 7, "Gauge32", "Gauge32: 7", "7"},
      {SNMP_TYPE_TIMETICKS, "", 49015, "Timeticks", "Timeticks: (49015) 0:08:10.15", "49015"},
      {SNMP_TYPE_IPADDRESS, std::string("\x0A\x00\x00\x01", 4), 0, "IpAddress", "IpAddress: 10.0.0.1",
       "\"10.0.0.1\""},
      {SNMP_TYPE_OPAQUE, std::string("\x9F\x78\x04\x41\xBC\x00\x00", 7), 0, "Opaque",
       "Opaque: Float: 23.500000", "\"9F 78 04 41 BC 00 00\""},
      {SNMP_TYPE_NULL, "", 0, "NULL", "NULL", "null"},
      {0x80, "", 0, "noSuchObject", "No Such Object available on this agent at this OID", "null"},
      {0x81, "", 0, "noSuchInstance", "No Such Instance currently exists at this OID", "null"},
      {0x82, "", 0, "endOfMibView",
       "No more variables left in this MIB View (It is past the end of the MIB tree)", "null"},
  };
  for (const Case& c : cases) {
    ValueView v;
    v.type = c.type;
    v.data = c.bytes.data();
    v.size = c.bytes.size();
    v.number = c.number;
    EXPECT_EQ(c.word, ValueTypeWord(v)) << c.word;
    EXPECT_EQ(c.text, ValueText(v)) << c.word;
    EXPECT_EQ(c.json, ValueJson(v)) << c.word;
  }
}

TEST(ToolStatusText, CodesReadAsWords) {
  for (int32_t status : {SNMP_AGENT_ERR_NOSUCHNAME, SNMP_ERR_NORESPONSE, SNMP_ERR_TOOBIG,
                         SNMP_ERR_WIDENAME, SNMP_ERR_WIDEVALUE, SNMP_ERR_BADPACKET}) {
    EXPECT_EQ(std::string::npos, StatusText(status).find("0x")) << status;
  }
  EXPECT_EQ("noSuchName", StatusText(SNMP_AGENT_ERR_NOSUCHNAME));
  EXPECT_EQ("answer larger than 1024 bytes", StatusText(SNMP_ERR_TOOBIG));
  EXPECT_EQ("agent error 19", StatusText(SNMP_AGENT_ERR_BASE + 19));
  EXPECT_EQ("status 0x2FFF", StatusText(0x2FFF));
}

// An SNMPv2c agent's error-statuses by their names, each its own.
TEST(ToolStatusText, Version2ErrorsByName) {
  const char* const names[] = {"noAccess",          "wrongType",          "wrongLength",
                               "wrongEncoding",     "wrongValue",         "noCreation",
                               "inconsistentValue", "resourceUnavailable", "commitFailed",
                               "undoFailed",        "authorizationError", "notWritable",
                               "inconsistentName"};
  int32_t n = 6;
  for (const char* name : names) EXPECT_EQ(name, StatusText(SNMP_AGENT_ERR_BASE + n++));
  EXPECT_EQ(19, n);
}

// The poller's own codes, and its own limit where it differs from the
// library's: a poll result never speaks of the library's 1024 bytes.
TEST(ToolStatusText, PollerCodesReadAsWords) {
  for (int32_t status : {VSNMP_POLL_BUSY, VSNMP_POLL_FULL, VSNMP_POLL_IDLE, VSNMP_POLL_SKIPPED,
                         VSNMP_POLL_SOCKET, VSNMP_POLL_CANCELLED, VSNMP_POLL_LIMIT,
                         VSNMP_POLL_NOSUCHOBJECT, VSNMP_POLL_NOSUCHINSTANCE,
                         VSNMP_POLL_ENDOFMIBVIEW}) {
    EXPECT_EQ(std::string::npos, PollStatusText(status).find("0x")) << status;
  }
  EXPECT_EQ("cancelled", PollStatusText(VSNMP_POLL_CANCELLED));
  EXPECT_EQ("walk limit reached", PollStatusText(VSNMP_POLL_LIMIT));
  EXPECT_EQ("answer larger than 65507 bytes", PollStatusText(SNMP_ERR_TOOBIG));
  EXPECT_EQ("answer larger than 1024 bytes", StatusText(SNMP_ERR_TOOBIG));
  EXPECT_EQ("noSuchName", PollStatusText(SNMP_AGENT_ERR_NOSUCHNAME));
}

// Echoed words keep printable ASCII alone: a terminal escape, a line break
// or a byte of another encoding reads as \xNN or its letter escape.
TEST(ToolValueText, AsciiEscapedLeavesOnlyPrintableAscii) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"10.0.0.1:161", "10.0.0.1:161"},
      {"\x1b[2J", "\\x1B[2J"},
      {"a\nb\r\t", "a\\nb\\r\\t"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x7f\xff", "\\x7F\\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, AsciiEscaped(c.in)) << c.out;
  EXPECT_EQ("caf\xc3\xa9", ControlEscaped("caf\xc3\xa9"));
}

// Shares add up to the total exactly, the remainder one each to the first
// parts, and no share is more than one above another.
TEST(ToolShare, SharesAddUpToTheTotal) {
  const struct {
    uint32_t total, parts;
    std::vector<uint32_t> shares;
  } cases[] = {
      {2, 2, {1, 1}},
      {10, 4, {3, 3, 2, 2}},
      {256, 3, {86, 85, 85}},
      {7, 7, {1, 1, 1, 1, 1, 1, 1}},
      {3, 8, {1, 1, 1, 0, 0, 0, 0, 0}},
      {5, 1, {5}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < c.parts; ++i) got.push_back(ShareOf(c.total, c.parts, i));
    EXPECT_EQ(c.shares, got) << c.total << " among " << c.parts;
  }
  uint64_t sum = 0;
  for (uint32_t i = 0; i < 256; ++i) sum += ShareOf(100000000, 256, i);
  EXPECT_EQ(100000000u, sum);
}

// What a message echoes: UTF-8 as typed, every control and every byte
// that is not part of a well-formed character escaped.
TEST(MessageText, EscapesWhatATerminalWouldObey) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"sysName.0", "sysName.0"},
      {"a\nb\tc\r", "a\\nb\\tc\\r"},
      {"\x1b[2J", "\\x1B[2J"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x7f", "\\x7F"},
      {"1.3.\x9b" "2J", "1.3.\\x9B2J"},         // the 8-bit CSI alone
      {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},       // the CSI as UTF-8: a C1 control
      {"\xc2\x85", "\\xC2\\x85"},              // NEL
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},        // U+00FC
      {"\xc2\xa0", "\xc2\xa0"},                  // U+00A0, the first after the C1 block
      {"\xe2\x82\xac", "\xe2\x82\xac"},          // U+20AC
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600
      {"\xc3", "\\xC3"},                         // cut short
      {"\xc3(", "\\xC3("},
      {"\xc0\xaf", "\\xC0\\xAF"},              // overlong "/"
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},     // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},     // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xff\xfe", "\\xFF\\xFE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, MessageEscaped(c.in)) << c.out;
}

// An agent's error in net-snmp's words, and a word for what it has none for.
TEST(StatusText, NetSnmpReasons) {
  EXPECT_EQ("(noSuchName) There is no such variable name in this MIB.",
            NetSnmpReason(SNMP_AGENT_ERR_NOSUCHNAME));
  EXPECT_EQ("(genError) A general failure occured", NetSnmpReason(SNMP_AGENT_ERR_GENERR));
  EXPECT_EQ("notWritable (That object does not support modification)",
            NetSnmpReason(SNMP_AGENT_ERR_BASE + 17));
  EXPECT_EQ("inconsistentName (That object can not currently be created)",
            NetSnmpReason(SNMP_AGENT_ERR_BASE + 18));
  EXPECT_EQ("Unknown Error", NetSnmpReason(SNMP_AGENT_ERR_BASE + 19));
  EXPECT_EQ("Unknown Error", NetSnmpReason(SNMP_ERR_NORESPONSE));
}

}  // namespace
