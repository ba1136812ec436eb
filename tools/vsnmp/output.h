// What the tool prints: one line per binding on standard output, as text
// ("name = TYPE: value") or as one JSON object; messages on standard error.
#ifndef VANTSNMP_TOOLS_VSNMP_OUTPUT_H
#define VANTSNMP_TOOLS_VSNMP_OUTPUT_H

#include <string>

#include <vantsnmp.h>
#include "common/mib_names.h"
#include "common/value_text.h"

namespace vsnmp::tool {

class Printer {
 public:
  explicit Printer(bool json, NameStyle names = NameStyle::kSymbolic, bool numericEnums = false)
      : json_(json), style_{names, numericEnums} {}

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
  // A name, a value ("TYPE: value") and a table's column heading in the
  // style asked for.
  std::string Name(const SnmpOid& oid) const { return MibFormat(oid, style_.names); }
  std::string Value(const SnmpVarBind& vb) const { return ValueText(vb, style_); }
  std::string ColumnName(const SnmpOid& entry, uint16_t arc) const;

  long printed() const { return printed_; }
  // Bindings printed with a cut identifier value.
  long cut() const { return cut_; }
  bool json() const { return json_; }

 private:
  bool json_;
  ValueStyle style_;
  long printed_ = 0;
  long cut_ = 0;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OUTPUT_H
