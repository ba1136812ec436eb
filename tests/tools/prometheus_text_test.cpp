// vsnmp poll's Prometheus formatter: bindings to samples, and a cycle's
// document as promtool reads it.
#include "vsnmp/prometheus_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vantsnmp.h>

#include "tests/common/promtool.h"
#include "tools/common/mib_names.h"

namespace vsnmp::tool {
namespace {

std::vector<uint32_t> Arcs(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  size_t at = 0;
  while (at < dotted.size()) {
    size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(at, dot - at))));
    at = dot + 1;
  }
  return arcs;
}

struct Case {
  const char* what;
  const char* name;
  uint8_t type;
  uint64_t value;
  std::string bytes;
  bool made;
  const char* family;
  bool counter;
  std::string labels;
  const char* value_text;
};

TEST(PrometheusText, BindingsToSamples) {
  const Case cases[] = {
      {"a Counter64 column by its integer index", "1.3.6.1.2.1.31.1.1.1.6.2", 0x46,
       5000002000u, "", true, "if_hc_in_octets_total", true, ",if_index=\"2\"", "5000002000"},
      {"a Counter32 column", "1.3.6.1.2.1.2.2.1.10.1", SNMP_TYPE_COUNTER, 4294967295u, "",
       true, "if_in_octets_total", true, ",if_index=\"1\"", "4294967295"},
      {"a Gauge32 column", "1.3.6.1.2.1.2.2.1.5.3", SNMP_TYPE_GAUGE, 1000000000, "", true,
       "if_speed", false, ",if_index=\"3\"", "1000000000"},
      {"a negative INTEGER", "1.3.6.1.2.1.2.2.1.8.1", SNMP_TYPE_INTEGER,
       static_cast<uint64_t>(-2), "", true, "if_oper_status", false, ",if_index=\"1\"", "-2"},
      {"TimeTicks of a scalar: no index labels", "1.3.6.1.2.1.1.3.0", SNMP_TYPE_TIMETICKS,
       49015, "", true, "sys_up_time", false, "", "49015"},
      {"a string as the label of _info", "1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETSTRING, 0,
       "core\"sw\\1\n", true, "sys_name_info", false, ",sys_name=\"core\\\"sw\\\\1\\n\"", "1"},
      {"a string that is not text, in hex", "1.3.6.1.2.1.2.2.1.6.2", SNMP_TYPE_OCTETSTRING, 0,
       std::string("\x00\x1a\xff", 3), true, "if_phys_address_info", false,
       ",if_index=\"2\",if_phys_address=\"00 1A FF\"", "1"},
      {"an index not of integers, as its arcs", "1.3.6.1.2.1.31.1.4.1.2.3.2.170.187",
       SNMP_TYPE_INTEGER, 1, "", true, "if_rcv_address_status", false,
       ",index=\"3.2.170.187\"", "1"},
      {"a scalar's instance other than 0", "1.3.6.1.2.1.1.3.7", SNMP_TYPE_TIMETICKS, 1, "",
       true, "sys_up_time", false, ",index=\"7\"", "1"},
      // Words promtool's lint refuses in a name, joined to the word before.
      {"a metric type in the name", "1.3.6.1.2.1.31.1.1.1.19.2", SNMP_TYPE_TIMETICKS, 5, "",
       true, "ifcounter_discontinuity_time", false, ",if_index=\"2\"", "5"},
      {"a counter's suffix ending a gauge", "1.3.6.1.4.1.2021.9.1.6.1", SNMP_TYPE_INTEGER, 9,
       "", true, "dsktotal", false, ",dsk_index=\"1\"", "9"},
      {"a suffix not at the end stays", "1.3.6.1.4.1.2021.9.1.11.1", SNMP_TYPE_GAUGE, 9, "",
       true, "dsk_total_low", false, ",dsk_index=\"1\"", "9"},
      {"an object the names do not know", "1.3.6.1.4.1.99999.1.0", SNMP_TYPE_INTEGER, 1, "",
       false, "", false, "", ""},
      {"a table, not an object with a value", "1.3.6.1.2.1.2.2", SNMP_TYPE_INTEGER, 1, "",
       false, "", false, "", ""},
      {"a NULL", "1.3.6.1.2.1.1.3.0", SNMP_TYPE_NULL, 0, "", false, "", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> name = Arcs(c.name);
    PromBinding b;
    b.name = name.data();
    b.nameCount = static_cast<uint32_t>(name.size());
    b.type = c.type;
    b.value = c.value;
    b.bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    b.byteCount = static_cast<uint32_t>(c.bytes.size());
    PromSample s;
    ASSERT_EQ(PromSampleOf(b, &s), c.made) << c.what;
    if (!c.made) continue;
    EXPECT_EQ(s.family, c.family) << c.what;
    EXPECT_EQ(s.counter, c.counter) << c.what;
    EXPECT_EQ(s.labels, c.labels) << c.what;
    EXPECT_EQ(s.value, c.value_text) << c.what;
  }
}

TEST(PrometheusText, SnakeNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"ifHCInOctets", "if_hc_in_octets"}, {"sysUpTime", "sys_up_time"},
      {"dot1dTpFdbAddress", "dot1d_tp_fdb_address"}, {"ipv6IfStats", "ipv6_if_stats"},
      {"hrSWRunName", "hr_sw_run_name"}, {"ifMtu", "if_mtu"}, {"a-b", "a_b"},
  };
  for (const auto& [camel, snake] : cases) EXPECT_EQ(PromSnakeName(camel), snake) << camel;
}

// Two targets' samples of one family come together under one header; a
// sample of the other type for a family is left out.
TEST(PrometheusText, DocumentGroupsFamilies) {
  PromTarget a, b;
  a.name = "10.0.0.1:161";
  a.up = true;
  a.seconds = 0.0126;
  a.samples.push_back({"if_in_octets_total", "IF-MIB::ifInOctets 1.3.6.1.2.1.2.2.1.10", true,
                       ",if_index=\"1\"", "7"});
  a.samples.push_back({"sys_up_time", "SNMPv2-MIB::sysUpTime 1.3.6.1.2.1.1.3", false, "", "5"});
  b.name = "[::1]:1161";
  b.samples.push_back({"if_in_octets_total", "IF-MIB::ifInOctets 1.3.6.1.2.1.2.2.1.10", true,
                       ",if_index=\"1\"", "9"});
  b.samples.push_back({"sys_up_time", "SNMPv2-MIB::sysUpTime 1.3.6.1.2.1.1.3", true, "", "6"});
  const std::string document = PromDocument({&a, &b});
  EXPECT_EQ(document,
            "# HELP if_in_octets_total IF-MIB::ifInOctets 1.3.6.1.2.1.2.2.1.10\n"
            "# TYPE if_in_octets_total counter\n"
            "if_in_octets_total{target=\"10.0.0.1:161\",if_index=\"1\"} 7\n"
            "if_in_octets_total{target=\"[::1]:1161\",if_index=\"1\"} 9\n"
            "# HELP sys_up_time SNMPv2-MIB::sysUpTime 1.3.6.1.2.1.1.3\n"
            "# TYPE sys_up_time gauge\n"
            "sys_up_time{target=\"10.0.0.1:161\"} 5\n"
            "# HELP vsnmp_up 1 when the agent answered this cycle, 0 otherwise\n"
            "# TYPE vsnmp_up gauge\n"
            "vsnmp_up{target=\"10.0.0.1:161\"} 1\n"
            "vsnmp_up{target=\"[::1]:1161\"} 0\n"
            "# HELP vsnmp_poll_duration_seconds from the cycle's start to the target's last "
            "result\n"
            "# TYPE vsnmp_poll_duration_seconds gauge\n"
            "vsnmp_poll_duration_seconds{target=\"10.0.0.1:161\"} 0.013\n"
            "vsnmp_poll_duration_seconds{target=\"[::1]:1161\"} 0.000\n");
  if (!testkit::PromtoolFound()) GTEST_SKIP() << "promtool not found (Debian's prometheus)";
  const auto check = testkit::PromtoolCheck(document);
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

// Every object of the names data as a sample of the tag its syntax is
// sent with, in one document: each family's name and help must pass
// promtool's lint, whatever the object is called.
TEST(PrometheusText, EveryObjectOfTheNamesDataPassesPromtool) {
  if (!testkit::PromtoolFound()) GTEST_SKIP() << "promtool not found (Debian's prometheus)";
  auto tagOf = [](const MibObject& o) -> uint8_t {
    if (o.syntax == "Counter32") return SNMP_TYPE_COUNTER;
    if (o.syntax == "Gauge32" || o.syntax == "Unsigned32") return SNMP_TYPE_GAUGE;
    if (o.syntax == "TimeTicks" || o.syntax == "TimeStamp") return SNMP_TYPE_TIMETICKS;
    if (o.base == "counter64") return 0x46;
    if (o.base == "integer") return SNMP_TYPE_INTEGER;
    if (o.base == "string" || o.base == "bits") return SNMP_TYPE_OCTETSTRING;
    if (o.base == "ipaddress") return SNMP_TYPE_IPADDRESS;
    return 0;
  };
  PromTarget target;
  target.name = "10.0.0.1:161";
  target.up = true;
  const uint8_t text[] = {'a', 'b'};
  size_t objects = 0;
  for (const MibObject& o : MibObjects()) {
    if (o.kind != "scalar" && o.kind != "column") continue;
    const uint8_t tag = tagOf(o);
    if (tag == 0) continue;
    // A scalar's instance, or row 1 of every index arc a column's entry
    // may read (a string index takes its length and one byte).
    std::vector<uint32_t> name = Arcs(o.dotted + (o.kind == "scalar" ? ".0" : ".1.1.1.1.1"));
    PromBinding b;
    b.name = name.data();
    b.nameCount = static_cast<uint32_t>(name.size());
    b.type = tag;
    b.value = 3;
    b.bytes = text;
    b.byteCount = tag == SNMP_TYPE_IPADDRESS ? 0 : sizeof text;
    if (tag == SNMP_TYPE_IPADDRESS) {
      static const uint8_t address[] = {10, 0, 0, 1};
      b.bytes = address;
      b.byteCount = sizeof address;
    }
    PromSample sample;
    if (PromSampleOf(b, &sample)) {
      target.samples.push_back(std::move(sample));
      ++objects;
    }
  }
  EXPECT_GT(objects, 1000u);
  const auto check = testkit::PromtoolCheck(PromDocument({&target}));
  EXPECT_EQ(check.exitCode, 0) << check.out.substr(0, 4000);
}

}  // namespace
}  // namespace vsnmp::tool
