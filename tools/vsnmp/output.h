// What the tool prints: one line per binding on standard output, as text
// ("name = TYPE: value") or as one JSON object; messages on standard error.
#ifndef VANTSNMP_TOOLS_VSNMP_OUTPUT_H
#define VANTSNMP_TOOLS_VSNMP_OUTPUT_H

#include <string>

#include <vantsnmp.h>

namespace vsnmp::tool {

class Printer {
 public:
  explicit Printer(bool json) : json_(json) {}

  // An answered binding. A cut identifier value is shown as cut, never as
  // the agent's, and reported on standard error.
  void Binding(const SnmpVarBind& vb);
  // A binding that got no value; text says why. In JSON mode an object
  // with a null value goes to standard output as well.
  void Failure(const SnmpOid& name, const std::string& text);
  // A message on standard error, "vsnmp: " in front; control bytes (from
  // whatever the user typed or the agent sent) are shown escaped.
  static void Message(const std::string& text);

  // Objects shown some other way (a table's cells), counted as printed.
  void Count(long objects) { printed_ += objects; }

  long printed() const { return printed_; }
  // Bindings printed with a cut identifier value.
  long cut() const { return cut_; }
  bool json() const { return json_; }

 private:
  bool json_;
  long printed_ = 0;
  long cut_ = 0;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OUTPUT_H
