// Set values read by the object they are for, as net-snmp's snmpset reads
// them: enumeration labels for "i", bit names for "b", and the type typed
// checked against the object's syntax, with snmpset's words.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/mib_names.h"
#include "tools/common/set_value.h"

namespace {

using namespace vsnmp::tool;

TEST(ToolSetValue, ValuesByTheirObject) {
  struct Case {
    const char* type;
    const char* text;
    const char* object;  // its name in the names data; "" for none
    bool ok;
    uint8_t valueType;
    uint32_t intValue;
    std::string bytes;
    const char* why;  // part of the reason when refused
  } const cases[] = {
      {"i", "down", "ifAdminStatus", true, SNMP_TYPE_INTEGER, 2, "", ""},
      {"i", "testing", "ifAdminStatus", true, SNMP_TYPE_INTEGER, 3, "", ""},
      {"i", "7", "ifAdminStatus", true, SNMP_TYPE_INTEGER, 7, "", ""},  // as typed
      {"i", "-1", "ifAdminStatus", true, SNMP_TYPE_INTEGER, 0xFFFFFFFFu, "", ""},
      {"i", "low", "ipDefaultRouterPreference", true, SNMP_TYPE_INTEGER, 0xFFFFFFFFu, "", ""},
      {"i", "downx", "ifAdminStatus", false, 0, 0, "", "Value out of range (downx)"},
      {"i", "Down", "ifAdminStatus", false, 0, 0, "", "Value out of range (Down)"},
      {"i", "down", "ifMtu", false, 0, 0, "", "whole number"},
      {"i", "down", "", false, 0, 0, "", "whole number"},
      // BITS by names or numbers, bit 0 the first byte's high bit.
      {"b", "monday friday", "schedWeekDay", true, SNMP_TYPE_OCTETSTRING, 0, "\x44", ""},
      {"b", "0,2", "schedWeekDay", true, SNMP_TYPE_OCTETSTRING, 0, "\xa0", ""},
      {"b", "0 saturday\t9", "schedWeekDay", true, SNMP_TYPE_OCTETSTRING, 0, "\x82\x40", ""},
      {"b", "december", "schedMonth", true, SNMP_TYPE_OCTETSTRING, 0, std::string("\x00\x10", 2),
       ""},
      {"b", "monday x", "schedWeekDay", false, 0, 0, "", "Value out of range (x)"},
      {"b", "monday", "", false, 0, 0, "", "bit numbers"},
      {"b", "9", "", true, SNMP_TYPE_OCTETSTRING, 0, std::string("\x00\x40", 2), ""},
  };
  for (const Case& c : cases) {
    const MibObject* object = *c.object == '\0' ? nullptr : MibFind("", c.object);
    if (*c.object != '\0') {
      ASSERT_NE(nullptr, object) << c.object;
    }
    SnmpVarBind vb{};
    vb.valueType = 0x99;
    std::string why;
    const std::string what = std::string(c.type) + " " + c.text + " for " + c.object;
    EXPECT_EQ(c.ok, SetValueParse(c.type, c.text, object, &vb, &why)) << what << ": " << why;
    if (!c.ok) {
      EXPECT_EQ(0x99, vb.valueType) << "changed on failure: " << what;
      EXPECT_NE(std::string::npos, why.find(c.why)) << what << ": " << why;
      continue;
    }
    EXPECT_EQ(c.valueType, vb.valueType) << what;
    if (c.valueType == SNMP_TYPE_OCTETSTRING) {
      EXPECT_EQ(c.bytes, std::string(vb.valueText, vb.valueLen)) << what;
    } else {
      EXPECT_EQ(c.intValue, vb.intValue) << what;
    }
  }
}

// The type typed against the object's syntax, in snmpset's words (seen
// with net-snmp 5.9.3's snmpset and its MIB files).
TEST(ToolSetValue, TypeCheckedAgainstTheSyntax) {
  struct Case {
    const char* object;
    const char* type;
    const char* why;  // "" when it fits
  } const cases[] = {
      {"sysName", "s", ""},
      {"sysName", "x", ""},
      {"sysName", "d", ""},
      {"sysName", "i", "Type of attribute is OCTET STRING, not INTEGER"},
      {"sysName", "a", "Type of attribute is OCTET STRING, not IpAddress"},
      {"sysName", "b", "Type of attribute is OCTET STRING, not BITS"},
      {"sysName", "o", "Type of attribute is OCTET STRING, not OBJECT IDENTIFIER"},
      {"ifAdminStatus", "i", ""},
      {"ifAdminStatus", "s", "Type of attribute is INTEGER, not OCTET STRING"},
      {"ifAdminStatus", "x", "Type of attribute is INTEGER, not OCTET STRING"},
      {"ifMtu", "i", ""},
      {"ifMtu", "u", "Type of attribute is Integer32, not Unsigned32"},
      {"ifMtu", "s", "Type of attribute is Integer32, not OCTET STRING"},
      {"ifSpeed", "u", ""},
      {"ifSpeed", "g", ""},
      {"ifSpeed", "i", "Type of attribute is Gauge32, not INTEGER"},
      {"ifInOctets", "c", ""},
      {"ifInOctets", "u", "Type of attribute is Counter32, not Unsigned32"},
      {"ifInOctets", "i", "Type of attribute is Counter32, not INTEGER"},
      {"ifInOctets", "t", "Type of attribute is Counter32, not Timeticks"},
      {"sysUpTime", "t", ""},
      {"sysUpTime", "i", "Type of attribute is Timeticks, not INTEGER"},
      {"sysUpTime", "u", "Type of attribute is Timeticks, not Unsigned32"},
      {"sysObjectID", "o", ""},
      {"sysObjectID", "s", "Type of attribute is OBJECT IDENTIFIER, not OCTET STRING"},
      {"ipAdEntAddr", "a", ""},
      {"ipAdEntAddr", "s", "Type of attribute is IpAddress, not OCTET STRING"},
      {"ifHCInOctets", "i", "Type of attribute is Counter64, not INTEGER"},
      {"snmpTargetAddrTimeout", "s", "Type of attribute is INTEGER, not OCTET STRING"},
      {"schedWeekDay", "b", ""},
      {"schedWeekDay", "x", ""},
      {"schedWeekDay", "i", "Type of attribute is BITS, not INTEGER"},
  };
  for (const Case& c : cases) {
    const MibObject* object = MibFind("", c.object);
    ASSERT_NE(nullptr, object) << c.object;
    std::string why;
    EXPECT_EQ(*c.why == '\0', SetTypeFits(object, c.type, &why)) << c.object << " " << c.type;
    EXPECT_EQ(c.why, why) << c.object << " " << c.type;
  }
  // What the names data does not know goes as typed.
  std::string why;
  for (const char* type : {"i", "s", "x", "d", "b", "o", "a", "c", "u", "g", "t"}) {
    EXPECT_TRUE(SetTypeFits(nullptr, type, &why)) << type;
  }
  EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
