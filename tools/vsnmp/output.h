// What the tool prints: one line per binding on standard output, as text
// ("name = TYPE: value") or as one JSON object; messages on standard error.
#ifndef VANTSNMP_TOOLS_VSNMP_OUTPUT_H
#define VANTSNMP_TOOLS_VSNMP_OUTPUT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <vantsnmp.h>
#include "common/mib_names.h"
#include "common/oid_text.h"
#include "common/value_text.h"
#include "vsnmp/binding.h"

namespace vsnmp::tool {

// What the -O flags and -m ask of the lines printed, beyond the names'
// style: net-snmp's meanings, combined as its tools combine them.
struct OutputFlags {
  bool mibs = true;          // -m '' clears: numeric names, values by type alone
  bool quick = false;        // -Oq: "name value", no type words
  bool quickEquals = false;  // -OQ: -Oq with " = " kept
  bool valueOnly = false;    // -Ov: the value alone
  bool numericTicks = false;  // -Ot
  bool hexStrings = false;    // -Ox
  bool asciiStrings = false;  // -Oa
  bool units = true;          // -OU clears
};

// Something a walk could not show, as data: which kind, the names it
// concerns, and what the search had spent. SkipText words each kind, in
// one place.
enum class SkipKind {
  kObject,     // name: the agent answers tooBig for it, even asked alone
  kBetween,    // what lies between name and until answers tooBig
  kSearchCut,  // the same, not all searched: the search stopped after requests
  kRest,       // whatever lies under name (the walk's root) after until
};
struct Skip {
  SkipKind kind = SkipKind::kObject;
  Oid name;
  Oid until;
  long requests = 0;
};

// "NAME: why" for an object, a sentence for the others (numeric names);
// SkipReason is the why alone.
std::string SkipText(const Skip& skip);
std::string SkipReason(const Skip& skip);

class Printer {
 public:
  explicit Printer(bool json, NameStyle names = NameStyle::kSymbolic, bool numericEnums = false,
                   bool verbose = false)
      : json_(json), verbose_(verbose) {
    style_.names = names;
    style_.numericEnums = numericEnums;
    style_.mibs = true;
    // Text lines as net-snmp's tools print them; JSON holds the bytes
    // in hex on one line.
    style_.hexLines = !json;
  }

  // The -O flags and -m beyond the names' style and -Oe.
  void Flags(const OutputFlags& flags);

  // An answered binding. A cut identifier value is shown as cut, never as
  // the agent's, and reported on standard error.
  void Binding(const SnmpVarBind& vb);
  // A binding read through the poller: a name of any arcs, a value of any
  // size, shown as the record's would be where the record can hold it.
  void Binding(const Bound& b);
  // A binding that got no value; text says why. In JSON mode an object
  // with a null value goes to standard output as well.
  void Failure(const SnmpOid& name, const std::string& text);
  void Failure(const Oid& name, const std::string& text);
  // An agent's error for one object, as net-snmp's tools tell it on
  // standard error: "Error in packet" (with a full stop for set, getnext
  // and walk, as theirs), "Reason: ..." and "Failed object: NAME". In JSON
  // mode an object with a null value and the status's word goes to
  // standard output as well.
  void AgentError(const SnmpOid& name, int32_t status, bool fullStop);
  void AgentError(const Oid& name, int32_t status, bool fullStop);
  // Those lines for Plain: the "Failed object" line (and the empty one
  // after it) only when a name is given.
  static std::string ErrorInPacket(int32_t status, bool fullStop, const std::string& name);
  // A message on standard error, "vsnmp: " in front; control bytes and
  // bytes that are not UTF-8 (from whatever the user typed or the agent
  // sent) are shown escaped.
  static void Message(const std::string& text);
  // Lines on standard error in net-snmp's words, with no prefix
  // ("Timeout: No Response from HOST."), each escaped as Message's.
  static void Plain(const std::string& lines);
  // Something a walk could not show. Skips of objects in a row, with no
  // object printed between them, are told as one line (each one under
  // verbose); with JsonSkips, JSON gains a line for each.
  void Skipped(const Skip& skip);
  // Whether a skip also gets a JSON line (a walk's; a table prints its
  // skipped cells itself).
  void JsonSkips(bool on) { jsonSkips_ = on; }
  // Tells of the last run of skips and sums them up.
  void Finish();

  // Between Hold and Release, what Binding and Failure print is kept, and
  // then printed in the order of the slots set before each: the order
  // the objects were asked in, whatever order their answers came in.
  void Hold();
  void Slot(size_t slot) { slot_ = slot; }
  void Release();

  // Objects shown some other way (a table's cells), counted as printed.
  void Count(long objects) { printed_ += objects; }
  // A name, a value ("TYPE: value") and a table's column heading in the
  // style asked for.
  std::string Name(const SnmpOid& oid) const;
  std::string Name(const Oid& oid) const;
  std::string Value(const SnmpVarBind& vb) const { return ValueText(vb, style_); }
  // "TYPE: value" of a binding read through the poller, and its type word.
  std::string Value(const Bound& b) const;
  std::string TypeWord(const Bound& b) const;
  // A table cell's value as snmptable prints it: -Oq's form, the value
  // alone (enumerations by label, Timeticks as 0:0:08:10.15).
  std::string Cell(const Bound& b);
  // A binding's line without its line end: "name = value", "name value"
  // (-Oq), the value alone (-Ov).
  std::string Line(const SnmpVarBind& vb) const;
  std::string ColumnName(const SnmpOid& entry, uint16_t arc) const;

  long printed() const { return printed_; }
  // Bindings printed with a cut identifier value.
  long cut() const { return cut_; }
  bool json() const { return json_; }

 private:
  void FlushRun();
  // The record's form of b's value (and of its name, or the longest
  // beginning of it, for the object's enumerations) in *scratch_; false
  // when the record cannot hold the value.
  bool Record(const Bound& b, bool* nameFits) const;
  std::string ValueJson(const Bound& b) const;
  void Out(const std::string& line);
  void Err(const std::string& text, bool plain = false);

  struct Held {
    size_t slot;
    std::string text;
    bool err;
    bool plain;
  };
  bool holding_ = false;
  size_t slot_ = 0;
  std::vector<Held> held_;

  bool json_;
  bool verbose_;
  bool jsonSkips_ = false;
  ValueStyle style_;
  bool valueOnly_ = false;
  bool equals_ = true;  // " = " between a name and its value
  // The skips since the last object printed.
  long runCount_ = 0;
  Skip runFirst_, runLast_;
  bool runOther_ = false;  // one of them is not a single object
  std::unique_ptr<SnmpVarBind> scratch_{new SnmpVarBind};
  long skipped_ = 0;
  long runs_ = 0;
  long printed_ = 0;
  long cut_ = 0;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OUTPUT_H
