// vsnmp poll's answers in Prometheus's text exposition format: a metric
// family per object of the names data, named after the object in
// snake_case ("ifHCInOctets" is if_hc_in_octets_total), since promtool's
// lint refuses camelCase names and a counter without "_total"; a word of
// the name that the lint refuses there (a type, a unit other than the base
// one, "_count" ending a gauge) is joined to the word before it
// ("ifCounterDiscontinuityTime" is ifcounter_discontinuity_time). Labels are
// the target and the table's index objects by name (if_index="2"); a
// string value is a label of "<name>_info" of value 1.
#ifndef VANTSNMP_TOOLS_VSNMP_PROMETHEUS_TEXT_H
#define VANTSNMP_TOOLS_VSNMP_PROMETHEUS_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace vsnmp::tool {

// One binding, the parts a sample needs; pointers valid during the call.
struct PromBinding {
  const uint32_t* name = nullptr;
  uint32_t nameCount = 0;
  uint8_t type = 0;             // the tag as sent
  uint64_t value = 0;           // INTEGER sign-extended, the unsigned types
  const uint8_t* bytes = nullptr;  // OCTET STRING, IpAddress, Opaque
  uint32_t byteCount = 0;
  const uint32_t* oid = nullptr;   // OBJECT IDENTIFIER values
  uint32_t oidCount = 0;
};

// A sample of one target, before the document puts it in its family.
struct PromSample {
  std::string family;  // "if_hc_in_octets_total"
  std::string help;    // "IF-MIB::ifHCInOctets 1.3.6.1.2.1.31.1.1.1.6"
  bool counter = false;
  std::string labels;  // after the target's: ",if_index=\"2\"", or empty
  std::string value;   // "5000001000"
};

// The binding's sample; false when it makes none: an object the names
// data does not know, a NULL, an exception value.
bool PromSampleOf(const PromBinding& binding, PromSample* out);

// A target's cycle: its samples, whether the agent answered (vsnmp_up)
// and how long from the cycle's start to its last result.
struct PromTarget {
  std::string name;
  bool up = false;
  double seconds = 0;
  std::vector<PromSample> samples;
};

// The document of one cycle: every family once, its samples together,
// then vsnmp_up and vsnmp_poll_duration_seconds of every target. A sample
// whose family was seen with the other type (an agent that sends a
// Gauge32 where another sent a Counter32) is left out: a family has one.
std::string PromDocument(const std::vector<const PromTarget*>& targets);

// "ifHCInOctets" as "if_hc_in_octets": a capital begins a word after a
// small letter or a digit, and before a small letter after a capital.
std::string PromSnakeName(const std::string& name);

// A label value in its quotes, with backslash, double quote and line
// feed escaped as the format requires.
std::string PromLabelValue(const std::string& text);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_PROMETHEUS_TEXT_H
