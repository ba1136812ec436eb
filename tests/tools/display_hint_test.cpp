// Display hints, units, named bits and the -O flags, as net-snmp's tools
// print values with the MIB files loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/display_hint.h"
#include "common/mib_names.h"
#include "common/value_text.h"

namespace {

using vsnmp::tool::HintInteger;
using vsnmp::tool::HintOctets;
using vsnmp::tool::MibObject;
using vsnmp::tool::ValueStyle;
using vsnmp::tool::ValueText;
using vsnmp::tool::ValueView;

std::vector<unsigned char> Bytes(std::initializer_list<int> list) {
  std::vector<unsigned char> out;
  for (int b : list) out.push_back(static_cast<unsigned char>(b));
  return out;
}

TEST(ToolDisplayHint, OctetStrings) {
  struct Case {
    const char* hint;
    std::vector<unsigned char> bytes;
    const char* text;
  } const cases[] = {
      {"255a", Bytes({'L', 'i', 'n', 'u', 'x'}), "Linux"},
      {"255a", {}, ""},
      {"255t", Bytes({0xC3, 0xA9}), "\xC3\xA9"},
      // A byte's hex digits are not padded, as net-snmp prints them.
      {"1x:", Bytes({0xFE, 0xFD, 0xA8, 0x0A, 0xAA, 0x28}), "fe:fd:a8:a:aa:28"},
      {"1x:", Bytes({0x05}), "5"},
      {"2x:", Bytes({0x20, 0x01, 0x0d, 0xb8, 0x00, 0x00}), "2001:db8:0"},
      {"1d.1d.1d.1d", Bytes({127, 0, 0, 1}), "127.0.0.1"},
      {"1d.", Bytes({10, 0, 0, 1}), "10.0.0.1"},
      {"2d", Bytes({0x01, 0x00}), "256"},
      {"1o", Bytes({8, 9}), "1011"},
      // DateAndTime, with and without its time zone.
      {"2d-1d-1d,1d:1d:1d.1d,1a1d:1d", Bytes({0x07, 0xEB, 1, 4, 1, 59, 32, 0, '+', 0, 0}),
       "2027-1-4,1:59:32.0,+0:0"},
      {"2d-1d-1d,1d:1d:1d.1d,1a1d:1d", Bytes({0x07, 0xD0, 12, 31, 23, 5, 9, 7}),
       "2000-12-31,23:5:9.7"},
      // "*": the count of what follows comes first; the terminator goes
      // between the groups, after the separator as net-snmp prints it.
      {"*1x:/", Bytes({2, 0xAB, 0xCD, 1, 0x01}), "ab:cd:/1"},
      // The last part of the hint serves for the bytes that remain, and a
      // width past the bytes left takes what is there.
      {"1d-", Bytes({1, 2, 3, 4}), "1-2-3-4"},
      {"4d", Bytes({0, 1}), "1"},
      {"1d:2x", Bytes({1, 0xAB, 0xCD, 0xEF}), "1:abcdef"},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_TRUE(HintOctets(c.hint, c.bytes.data(), c.bytes.size(), &out)) << c.hint;
    EXPECT_EQ(c.text, out) << c.hint;
  }
  for (const char* bad : {"", "1q", "255", "*"}) {
    std::string out = "untouched";
    const std::vector<unsigned char> b = Bytes({1, 2});
    EXPECT_FALSE(HintOctets(bad, b.data(), b.size(), &out)) << bad;
    EXPECT_EQ("untouched", out) << bad;
  }
}

TEST(ToolDisplayHint, Integers) {
  struct Case {
    const char* hint;
    int64_t value;
    const char* text;
  } const cases[] = {
      {"d", 1234, "1234"},      {"d", -5, "-5"},
      {"d-2", 1234, "12.34"},   {"d-2", 5, ".05"},
      {"d-2", 12, ".12"},       {"d-2", -1234, "-12.34"},
      {"d-1", 0, ".0"},         {"x", 1234, "4d2"},
      {"o", 8, "10"},           {"b", 10, "1010"},
      {"b", 0, "0"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(HintInteger(c.hint, c.value, &out)) << c.hint;
    EXPECT_EQ(c.text, out) << c.hint << " " << c.value;
  }
  for (const char* bad : {"", "q", "d-", "d+2", "xx", "d-x"}) {
    std::string out = "untouched";
    EXPECT_FALSE(HintInteger(bad, 7, &out)) << bad;
    EXPECT_EQ("untouched", out);
  }
}

MibObject Object(const char* base, const char* hint, const char* units,
                 std::vector<std::pair<int64_t, std::string>> enums = {}) {
  MibObject o;
  o.kind = "scalar";
  o.base = base;
  o.hint = hint;
  o.units = units;
  o.enums = std::move(enums);
  return o;
}

// The bytes stay where they are for the test's run: a deque's elements
// never move.
ValueView Octets(const std::string& bytes) {
  static std::deque<std::string> keep;
  keep.push_back(bytes);
  ValueView v;
  v.type = SNMP_TYPE_OCTETSTRING;
  v.data = keep.back().data();
  v.size = keep.back().size();
  return v;
}

ValueView Number(uint8_t type, uint64_t number) {
  ValueView v;
  v.type = type;
  v.number = number;
  return v;
}

// Each value by its object and the flags, against what snmpget prints.
TEST(ToolValueText, ByTheObjectAndTheFlags) {
  const MibObject display = Object("string", "255a", "");
  const MibObject phys = Object("string", "1x:", "");
  const MibObject plain = Object("string", "", "");
  const MibObject kbytes = Object("integer", "", "KBytes");
  const MibObject status = Object("integer", "", "", {{1, "up"}, {2, "down"}});
  const MibObject actions = Object("bits", "", "", {{0, "notification"}, {1, "set"}});
  const MibObject hundredths = Object("integer", "d-2", "degrees");
  ValueStyle mibs;
  mibs.mibs = true;
  mibs.numericEnums = false;
  ValueStyle quick = mibs;
  quick.quick = true;
  ValueStyle hex = mibs;
  hex.hexStrings = true;
  ValueStyle ascii = mibs;
  ascii.asciiStrings = true;
  ValueStyle noUnits = mibs;
  noUnits.units = false;
  ValueStyle ticks = mibs;
  ticks.numericTicks = true;
  ValueStyle numeric = mibs;
  numeric.numericEnums = true;
  struct Case {
    const char* what;
    ValueView value;
    const MibObject* object;
    ValueStyle style;
    const char* text;
  } const cases[] = {
      {"255a bare", Octets("Linux vm"), &display, mibs, "STRING: Linux vm"},
      {"without MIBs quoted", Octets("Linux vm"), &display, ValueStyle(), "STRING: \"Linux vm\""},
      {"255a empty", Octets(""), &display, mibs, "STRING: "},
      {"no hint, empty", Octets(""), &plain, mibs, "\"\""},
      {"no hint, text", Octets("abc"), &plain, mibs, "STRING: \"abc\""},
      {"an unknown object", Octets("abc"), nullptr, mibs, "STRING: \"abc\""},
      {"1x:", Octets("\xFE\xFD\x07"), &phys, mibs, "STRING: fe:fd:7"},
      {"a hint's text with control bytes", Octets("a\nb\x1B[2J"), &display, mibs,
       "STRING: a\nb\\x1B[2J"},
      {"BITS", Octets("\x80"), &actions, mibs, "BITS: 80 notification(0) "},
      {"BITS, two and one unnamed", Octets("\xC0\x01"), &actions, mibs,
       "BITS: C0 01 notification(0) set(1) 15 "},
      {"BITS, -Oe", Octets("\x40"), &actions, numeric, "BITS: 40 1 "},
      {"BITS, -Oq", Octets("\x40"), &actions, quick, "40 set(1) "},
      {"units", Number(SNMP_TYPE_INTEGER, 15812), &kbytes, mibs, "INTEGER: 15812 KBytes"},
      {"units, -OU", Number(SNMP_TYPE_INTEGER, 15812), &kbytes, noUnits, "INTEGER: 15812"},
      {"units, -Oq", Number(SNMP_TYPE_INTEGER, 15812), &kbytes, quick, "15812 KBytes"},
      {"an integer hint", Number(SNMP_TYPE_INTEGER, 2150), &hundredths, mibs,
       "INTEGER: 21.50 degrees"},
      {"an enumeration", Number(SNMP_TYPE_INTEGER, 2), &status, mibs, "INTEGER: down(2)"},
      {"an enumeration, -Oq", Number(SNMP_TYPE_INTEGER, 2), &status, quick, "down"},
      {"an enumeration, -Oe", Number(SNMP_TYPE_INTEGER, 2), &status, numeric, "INTEGER: 2"},
      {"not one of them", Number(SNMP_TYPE_INTEGER, 7), &status, mibs, "INTEGER: 7"},
      {"-Oq Timeticks", Number(SNMP_TYPE_TIMETICKS, 49015), nullptr, quick, "0:0:08:10.15"},
      {"-Oq Timeticks, days", Number(SNMP_TYPE_TIMETICKS, 8640000 * 3 + 1), nullptr, quick,
       "3:0:00:00.01"},
      {"-Ot", Number(SNMP_TYPE_TIMETICKS, 49015), nullptr, ticks, "49015"},
      {"-Oq Gauge32", Number(SNMP_TYPE_GAUGE, 9), nullptr, quick, "9"},
      {"-Ox", Octets("abc"), &plain, hex, "Hex-STRING: 61 62 63"},
      {"-Ox keeps a hint", Octets("abc"), &display, hex, "STRING: abc"},
      {"-Oa", Octets("a\x01\x80"), &plain, ascii, "STRING: \"a..\""},
      {"-Oq hex", Octets("\x01\x02"), &plain, quick, "\"01 02\""},
      {"-Oq text", Octets("abc"), &plain, quick, "\"abc\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, ValueText(c.value, c.object, c.style)) << c.what;
  }
}

// The data file holds the hints, units and named bits net-snmp's MIB
// files give these objects.
TEST(ToolMibNames, HintsUnitsAndBitsFromTheData) {
  struct Case {
    const char* module;
    const char* name;
    const char* hint;
    const char* units;
  } const cases[] = {
      {"SNMPv2-MIB", "sysDescr", "255a", ""},
      {"IF-MIB", "ifPhysAddress", "1x:", ""},
      {"HOST-RESOURCES-MIB", "hrSystemDate", "2d-1d-1d,1d:1d:1d.1d,1a1d:1d", ""},
      {"HOST-RESOURCES-MIB", "hrMemorySize", "", "KBytes"},
      {"SNMP-FRAMEWORK-MIB", "snmpEngineTime", "", "seconds"},
      {"UCD-SNMP-MIB", "memTotalReal", "", "kB"},
      {"NET-SNMP-EXTEND-MIB", "nsExtendCommand", "255a", ""},
  };
  for (const Case& c : cases) {
    const MibObject* o = vsnmp::tool::MibFind(c.module, c.name);
    ASSERT_NE(nullptr, o) << c.name;
    EXPECT_EQ(c.hint, o->hint) << c.name;
    EXPECT_EQ(c.units, o->units) << c.name;
  }
  const MibObject* storage = vsnmp::tool::MibFind("NET-SNMP-EXTEND-MIB", "nsExtendStorage");
  ASSERT_NE(nullptr, storage);
  ASSERT_EQ(5u, storage->enums.size());
  EXPECT_EQ("permanent", storage->enums[3].second);
  const MibObject* actions = vsnmp::tool::MibFind("DISMAN-EVENT-MIB", "mteEventActions");
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ("bits", actions->base);
  ASSERT_EQ(2u, actions->enums.size());
  EXPECT_EQ("notification", actions->enums[0].second);
  // By the arcs of a name, as the poller holds them: an instance past
  // the record's reach still finds its column.
  const uint32_t descr[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 196608};
  const MibObject* column = vsnmp::tool::MibValueObject(descr, 11);
  ASSERT_NE(nullptr, column);
  EXPECT_EQ("ifDescr", column->name);
  const uint32_t table[] = {1, 3, 6, 1, 2, 1, 2, 2};
  EXPECT_EQ(nullptr, vsnmp::tool::MibValueObject(table, 8));
  const MibObject* linux = vsnmp::tool::MibFind("NET-SNMP-TC", "linux");
  ASSERT_NE(nullptr, linux);
  EXPECT_EQ("1.3.6.1.4.1.8072.3.2.10", linux->dotted);
}

}  // namespace
