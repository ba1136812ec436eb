// Agents as operators of net-snmp's tools type them: the transport
// prefixes, IPv6 in brackets or bare, ports, and the address each reads as.
#include <gtest/gtest.h>

#include <string>

#include "tools/vsnmp/agent_address.h"

namespace vsnmp::tool {
namespace {

TEST(AgentAddress, SplitsAsNetSnmpWritesThem) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    uint16_t port;
    AgentFamily family;
    const char* why;  // part of the reason when refused
  } const cases[] = {
      {"router", "router", 161, AgentFamily::kAny, ""},
      {"router:1161", "router", 1161, AgentFamily::kAny, ""},
      {"udp:10.0.0.1:1161", "10.0.0.1", 1161, AgentFamily::kIpv4, ""},
      {"UDP:10.0.0.1", "10.0.0.1", 161, AgentFamily::kIpv4, ""},
      {"udp6:[::1]:1161", "::1", 1161, AgentFamily::kIpv6, ""},
      {"udp6:[::1]", "::1", 161, AgentFamily::kIpv6, ""},
      {"udp6:router:1161", "router", 1161, AgentFamily::kIpv6, ""},
      {"udpv6:::1", "::1", 161, AgentFamily::kIpv6, ""},
      {"[fe80::1%lo]:162", "fe80::1%lo", 162, AgentFamily::kIpv6, ""},
      {"::1", "::1", 161, AgentFamily::kIpv6, ""},
      {"udp:[::1]:161", nullptr, 0, AgentFamily::kAny, "an IPv6 address after udp:"},
      {"[::1", nullptr, 0, AgentFamily::kAny, "no \"]\""},
      {"[::1]x", nullptr, 0, AgentFamily::kAny, "after the IPv6 address"},
      {"[::1]:65536", nullptr, 0, AgentFamily::kAny, "bad port"},
      {"router:0", nullptr, 0, AgentFamily::kAny, "bad port"},
      {"tcp:router", nullptr, 0, AgentFamily::kAny, "tcp transport"},
      {":161", nullptr, 0, AgentFamily::kAny, "no host"},
  };
  for (const Case& c : cases) {
    std::string host, why;
    uint16_t port = 0;
    AgentFamily family = AgentFamily::kAny;
    const bool ok = AgentSplit(c.text, &host, &port, &family, &why);
    ASSERT_EQ(c.host != nullptr, ok) << c.text << ": " << why;
    if (ok) {
      EXPECT_EQ(c.host, host) << c.text;
      EXPECT_EQ(c.port, port) << c.text;
      EXPECT_EQ(c.family, family) << c.text;
    } else {
      EXPECT_NE(std::string::npos, why.find(c.why)) << c.text << ": " << why;
    }
  }
}

TEST(AgentAddress, ResolvesNumericAddressesOfBothFamilies) {
  struct Case {
    const char* text;
    uint8_t family;
    const char* display;
  } const cases[] = {
      {"127.0.0.1", VSNMP_POLL_FAMILY_IPV4, "127.0.0.1:161"},
      {"udp:127.0.0.1:1161", VSNMP_POLL_FAMILY_IPV4, "127.0.0.1:1161"},
      {"udp6:[::1]:1161", VSNMP_POLL_FAMILY_IPV6, "[::1]:1161"},
      {"[::1]", VSNMP_POLL_FAMILY_IPV6, "[::1]:161"},
      {"::ffff:10.0.0.1", VSNMP_POLL_FAMILY_IPV6, "[::ffff:10.0.0.1]:161"},
  };
  for (const Case& c : cases) {
    VsnmpPollAddress address{};
    std::string display, why;
    ASSERT_TRUE(AgentResolve(c.text, &address, &display, &why)) << c.text << ": " << why;
    EXPECT_EQ(c.family, address.family) << c.text;
    EXPECT_EQ(c.display, display) << c.text;
  }
  VsnmpPollAddress address{};
  std::string display, why;
  // A numeric IPv4 address is no IPv6 agent's.
  EXPECT_FALSE(AgentResolve("udp6:127.0.0.1", &address, &display, &why));
  EXPECT_NE(std::string::npos, why.find("unknown host \"127.0.0.1\" (for IPv6)")) << why;
}

}  // namespace
}  // namespace vsnmp::tool
