// Names typed with their index as the tools print it: quoted strings,
// IMPLIED strings, enumerated labels and Internet addresses, read back
// into the arcs net-snmp's snmptranslate -On gives for them.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/oid_text.h"

namespace {

using vsnmp::tool::Oid;
using vsnmp::tool::OidFormat;
using vsnmp::tool::OidParse;

TEST(ToolIndexParse, NamesWithTheirIndexAsPrinted) {
  struct Case {
    const char* text;
    const char* numeric;  // empty: refused
    const char* why;      // part of the reason when refused
  } const cases[] = {
      // A string index: its length, then its bytes (snmptranslate -On).
      {"NET-SNMP-EXTEND-MIB::nsExtendOutput1Line.\"hello\"",
       ".1.3.6.1.4.1.8072.1.3.2.3.1.1.5.104.101.108.108.111", ""},
      {"nsExtendOutput1Line.\"\"", ".1.3.6.1.4.1.8072.1.3.2.3.1.1.0", ""},
      {"nsExtendOutput1Line.\"a\".5", ".1.3.6.1.4.1.8072.1.3.2.3.1.1.1.97.5", ""},
      // A backslash takes the next character as it stands.
      {"nsExtendOutput1Line.\"he\\\"l\\\\lo\"",
       ".1.3.6.1.4.1.8072.1.3.2.3.1.1.7.104.101.34.108.92.108.111", ""},
      {"nsExtendOutput1Line.\"a.b::c\"", ".1.3.6.1.4.1.8072.1.3.2.3.1.1.6.97.46.98.58.58.99", ""},
      // Single quotes: the bytes alone, an IMPLIED index's form.
      {"SNMP-TARGET-MIB::snmpTargetAddrTDomain.'ab'", ".1.3.6.1.6.3.12.1.2.1.2.97.98", ""},
      {"vacmAccessContextMatch.\"A\".'B'.3.1", ".1.3.6.1.6.3.16.1.4.1.4.1.65.66.3.1", ""},
      {"vacmAccessContextMatch.\"A\".\"B\".3.1", ".1.3.6.1.6.3.16.1.4.1.4.1.65.1.66.3.1", ""},
      // An enumerated index by its label.
      {"vacmAccessContextMatch.\"A\".'B'.3.noAuthNoPriv", ".1.3.6.1.6.3.16.1.4.1.4.1.65.66.3.1",
       ""},
      // Quoted strings after a scalar, as snmptranslate takes them.
      {"SNMPv2-MIB::sysName.\"ab\"", ".1.3.6.1.2.1.1.5.2.97.98", ""},
      // Internet addresses after their type, as the index prints.
      {"UDP-MIB::udpEndpointProcess.ipv4.\"127.0.0.1\".16161.ipv4.\"0.0.0.0\".0.4999023",
       ".1.3.6.1.2.1.7.7.1.8.1.4.127.0.0.1.16161.1.4.0.0.0.0.0.4999023", ""},
      {"ipAddressIfIndex.1.\"10.0.0.1\"", ".1.3.6.1.2.1.4.34.1.3.1.4.10.0.0.1", ""},
      {"ipAddressIfIndex.ipv6.\"00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:01\"",
       ".1.3.6.1.2.1.4.34.1.3.2.16.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1", ""},
      // Not an address of that type: the text's bytes.
      {"ipAddressIfIndex.dns.\"a.b\"", ".1.3.6.1.2.1.4.34.1.3.16.3.97.46.98", ""},
      {"ipAddressIfIndex.ipv4.\"10.0.0\"", ".1.3.6.1.2.1.4.34.1.3.1.6.49.48.46.48.46.48", ""},
      // Numbers stay numbers; past an index typed in numbers, labels
      // still find their object.
      {"ipAddressIfIndex.1.4.10.0.0.1", ".1.3.6.1.2.1.4.34.1.3.1.4.10.0.0.1", ""},
      {"tcpConnectionState.ipv4.4.1.2.3.4.80.ipv4.\"1.2.3.5\".99",
       ".1.3.6.1.2.1.6.19.1.7.1.4.1.2.3.4.80.1.4.1.2.3.5.99", ""},
      {"ifAdminStatus.7", ".1.3.6.1.2.1.2.2.1.7.7", ""},
      // Errors.
      {"nsExtendOutput1Line.\"ab", "", "without its closing quote"},
      {"nsExtendOutput1Line.\"a\"x", "", "\"x\" after a quoted string"},
      {"nsExtendOutput1Line.\"a\".", "", "a trailing dot"},
      {"nsExtendOutput1Line.\"a\"..1", "", "nothing between"},
      {"ifDescr.up", "", "\"up\" is neither a number nor a label of ifIndex"},
      {"ipAddressIfIndex.ipv9.\"1\"", "", "label of ipAddressAddrType"},
      {"sysName.foo", "", "\"foo\" where a number should be"},
      {"sysName.\"a\".4294967296", "", "above 4294967295"},
      {"sysName.\"a\".1x", "", "\"x\" after a number"},
  };
  for (const Case& c : cases) {
    Oid oid{9};
    std::string why;
    const bool ok = OidParse(c.text, &oid, &why);
    if (*c.numeric == '\0') {
      EXPECT_FALSE(ok) << c.text << " read as " << OidFormat(oid);
      EXPECT_NE(std::string::npos, why.find(c.why)) << c.text << ": " << why;
      EXPECT_EQ(Oid{9}, oid) << "changed on failure: " << c.text;
      continue;
    }
    ASSERT_TRUE(ok) << c.text << ": " << why;
    EXPECT_EQ(c.numeric, OidFormat(oid)) << c.text;
  }
  // No more arcs than any name may have.
  Oid oid;
  std::string why;
  const std::string longest = "nsExtendOutput1Line.\"" + std::string(128 - 14, 'a');
  EXPECT_TRUE(OidParse(longest + "\"", &oid, &why)) << why;
  EXPECT_FALSE(OidParse(longest + "a\"", &oid, &why));
  EXPECT_NE(std::string::npos, why.find("more than 128 arcs")) << why;
}

}  // namespace
