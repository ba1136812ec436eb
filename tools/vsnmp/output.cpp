#include "vsnmp/output.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/message_text.h"
#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"

namespace vsnmp::tool {

namespace {

// JSON keeps the numeric identifier in "oid" for scripts, and gains the
// name in "name" unless numbers were asked for.
std::string JsonName(const SnmpOid& oid, NameStyle style) {
  // The result carries its own leading comma, so callers can append it right after the "oid"
  // member, and an empty string leaves the object well formed.
  if (style == NameStyle::kNumeric) return std::string();
  return ",\"name\":" + JsonString(MibFormat(oid, style));
}

}  // namespace

void Printer::Flags(const OutputFlags& flags) {
  style_.mibs = flags.mibs;
  style_.quick = flags.quick || flags.quickEquals;
  style_.numericTicks = flags.numericTicks;
  style_.hexStrings = flags.hexStrings;
  style_.asciiStrings = flags.asciiStrings;
  style_.units = flags.units;
  valueOnly_ = flags.valueOnly;
  equals_ = !flags.quick || flags.quickEquals;
  if (!flags.mibs) {
    // With no MIB data nothing is named: numbers, and net-snmp's root
    // names ("iso.3.6.1.2.1.1.5.0") in the styles that ask for names.
    style_.numericEnums = true;
  }
}

std::string Printer::Name(const SnmpOid& oid) const {
  return style_.mibs ? MibFormat(oid, style_.names) : MibFormatUnnamed(oid, style_.names);
}

std::string Printer::Line(const SnmpVarBind& vb) const {
  if (valueOnly_) return Value(vb);
  return Name(vb.name) + (equals_ ? " = " : " ") + Value(vb);
}

std::string Printer::ColumnName(const SnmpOid& entry, uint16_t arc) const {
  return style_.names == NameStyle::kNumeric ? std::to_string(arc) : MibColumnName(entry, arc);
}

void Printer::Out(const std::string& line) {
  if (holding_) {
    held_.push_back({slot_, line, false, false});
  } else {
    std::fputs(line.c_str(), stdout);
  }
}

void Printer::Err(const std::string& text, bool plain) {
  if (holding_) {
    held_.push_back({slot_, text, true, plain});
  } else if (plain) {
    Plain(text);
  } else {
    Message(text);
  }
}

void Printer::Hold() {
  holding_ = true;
  slot_ = 0;
}

void Printer::Release() {
  // Stable: what one slot printed keeps its own order.
  std::stable_sort(held_.begin(), held_.end(),
                   [](const Held& a, const Held& b) { return a.slot < b.slot; });
  holding_ = false;
  for (const Held& h : held_) {
    if (h.err && h.plain) {
      Plain(h.text);
    } else if (h.err) {
      Message(h.text);
    } else {
      std::fputs(h.text.c_str(), stdout);
    }
  }
  held_.clear();
}

void Printer::Binding(const SnmpVarBind& vb) {
  FlushRun();
  const std::string name = Name(vb.name);
  if (json_) {
    const std::string status = vb.status == SNMP_OK ? "ok" : StatusText(vb.status);
    Out("{\"oid\":" + JsonString(OidFormat(vb.name)) + JsonName(vb.name, style_.names) +
        ",\"type\":" + JsonString(ValueTypeWord(vb)) + ",\"value\":" + tool::ValueJson(vb) +
        ",\"status\":" + JsonString(status) + "}\n");
  } else {
    Out(Line(vb) + "\n");
  }
  ++printed_;
  if (vb.status == SNMP_ERR_WIDEVALUE) {
    ++cut_;
    Err(name + ": the value has an arc above 65535; shown cut");
  }
}

// Leaves printed_ and the current run of skips untouched.
void Printer::Failure(const SnmpOid& name, const std::string& text) {
  if (json_) {
    Out("{\"oid\":" + JsonString(OidFormat(name)) + JsonName(name, style_.names) +
        ",\"type\":null,\"value\":null,\"status\":" + JsonString(text) + "}\n");
  }
  Err(Name(name) + ": " + text);
}

void Printer::Failure(const Oid& name, const std::string& text) {
  if (json_) {
    const std::string named =
        style_.names == NameStyle::kNumeric ? std::string() : ",\"name\":" + JsonString(Name(name));
    Out("{\"oid\":" + JsonString(OidFormat(name)) + named +
        ",\"type\":null,\"value\":null,\"status\":" + JsonString(text) + "}\n");
  }
  Err(Name(name) + ": " + text);
}

std::string Printer::Name(const Oid& oid) const {
  SnmpOid record{};
  if (OidToRecord(oid, &record)) return Name(record);
  // Wider than the record: named from the data as far as it goes, or
  // numbers where no MIB data is loaded.
  const std::string text = style_.mibs ? MibFormat(oid, style_.names) : std::string();
  return text.empty() ? OidFormat(oid) : text;
}

bool Printer::Record(const Bound& b, bool* nameFits) const {
  SnmpVarBind& vb = *scratch_;
  std::memset(&vb, 0, sizeof vb);
  *nameFits = OidToRecord(b.name, &vb.name);
  if (!*nameFits) OidToRecordPrefix(b.name, &vb.name);
  vb.valueType = b.type;
  switch (b.type) {
    case SNMP_TYPE_INTEGER: {
      const int64_t n = static_cast<int64_t>(b.number);
      vb.intValue = static_cast<uint32_t>(b.number);
      return n >= INT32_MIN && n <= INT32_MAX;
    }
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      vb.intValue = static_cast<uint32_t>(b.number);
      return b.number <= UINT32_MAX;
    case SNMP_TYPE_OCTETSTRING:
    case SNMP_TYPE_OPAQUE:
    case SNMP_TYPE_BITSTRING:
      if (b.bytes.size() >= SNMP_VALUE_TEXT_SIZE) return false;
      std::memcpy(vb.valueText, b.bytes.data(), b.bytes.size());
      vb.valueLen = static_cast<uint16_t>(b.bytes.size());
      return true;
    case SNMP_TYPE_IPADDRESS:
      if (b.bytes.size() != 4) return false;
      std::memcpy(vb.ipAddr, b.bytes.data(), 4);
      return true;
    case SNMP_TYPE_OID:
      return OidToRecord(b.oidValue, &vb.oidValue);
    case SNMP_TYPE_NULL:
    case 0x80:
    case 0x81:
    case 0x82:
      return true;
    default:
      // Counter64 and types the record does not know: read whole below.
      return false;
  }
}

void Printer::AgentError(const SnmpOid& name, int32_t status, bool fullStop) {
  if (json_) {
    Out("{\"oid\":" + JsonString(OidFormat(name)) + JsonName(name, style_.names) +
        ",\"type\":null,\"value\":null,\"status\":" + JsonString(StatusText(status)) + "}\n");
  }
  Err(ErrorInPacket(status, fullStop, Name(name)), true);
}

std::string Printer::ErrorInPacket(int32_t status, bool fullStop, const std::string& name) {
  // Built by appending: GCC 12 at -O3 warns of "literal + string&&".
  std::string text = fullStop ? "Error in packet.\n" : "Error in packet\n";
  text += "Reason: ";
  text += NetSnmpReason(status);
  if (name.empty()) return text;
  text += "\nFailed object: ";
  text += name;
  // net-snmp's tools end the object's line twice: an empty line follows.
  text += '\n';
  return text;
}

void Printer::AgentError(const Oid& name, int32_t status, bool fullStop) {
  SnmpOid record{};
  if (OidToRecord(name, &record)) return AgentError(record, status, fullStop);
  if (json_) {
    const std::string named =
        style_.names == NameStyle::kNumeric ? std::string() : ",\"name\":" + JsonString(Name(name));
    Out("{\"oid\":" + JsonString(OidFormat(name)) + named +
        ",\"type\":null,\"value\":null,\"status\":" + JsonString(StatusText(status)) + "}\n");
  }
  Err(ErrorInPacket(status, fullStop, Name(name)), true);
}

namespace {

ValueView ViewOf(const Bound& b) {
  ValueView v;
  v.type = b.type;
  v.data = b.bytes.data();
  v.size = b.bytes.size();
  v.number = b.number;
  return v;
}

}  // namespace

std::string Printer::TypeWord(const Bound& b) const {
  bool nameFits = false;
  if (Record(b, &nameFits)) return ValueTypeWord(*scratch_);
  return b.type == SNMP_TYPE_OID ? "OID" : ValueTypeWord(ViewOf(b));
}

std::string Printer::Value(const Bound& b) const {
  bool nameFits = false;
  if (Record(b, &nameFits)) return ValueText(*scratch_, style_);
  // Wider than the record: the same forms, from the binding itself.
  if (b.type == SNMP_TYPE_OID) {
    std::string text = style_.quick ? std::string() : std::string("OID: ");
    text += Name(b.oidValue);
    return text;
  }
  const MibObject* object = MibValueObject(b.name.data(), b.name.size());
  return ValueText(ViewOf(b), object, style_);
}

std::string Printer::Cell(const Bound& b) {
  const ValueStyle kept = style_;
  style_.quick = true;
  std::string text = Value(b);
  style_ = kept;
  return text;
}

std::string Printer::ValueJson(const Bound& b) const {
  bool nameFits = false;
  if (Record(b, &nameFits)) return tool::ValueJson(*scratch_);
  if (b.type == SNMP_TYPE_OID) return JsonString(OidFormat(b.oidValue));
  return tool::ValueJson(ViewOf(b));
}

void Printer::Binding(const Bound& b) {
  FlushRun();
  const std::string name = Name(b.name);
  if (json_) {
    const bool ok = b.status == SNMP_OK || BoundIsException(b);
    const std::string status = ok ? "ok" : StatusText(b.status);
    const std::string named =
        style_.names == NameStyle::kNumeric ? std::string() : ",\"name\":" + JsonString(name);
    Out("{\"oid\":" + JsonString(OidFormat(b.name)) + named +
        ",\"type\":" + JsonString(TypeWord(b)) + ",\"value\":" + ValueJson(b) +
        ",\"status\":" + JsonString(status) + "}\n");
  } else {
    Out((valueOnly_ ? Value(b) : name + (equals_ ? " = " : " ") + Value(b)) + "\n");
  }
  ++printed_;
}

namespace {

constexpr char kTooBigWhy[] = "the agent answers tooBig for it, even asked alone";

}  // namespace

// Why, for JSON's status and for the messages.
std::string SkipReason(const Skip& s) {
  switch (s.kind) {
    case SkipKind::kObject:
      return kTooBigWhy;
    case SkipKind::kBetween:
      return "what lies between " + OidFormat(s.name) + " and " + OidFormat(s.until) +
             ": the agent answers tooBig";
    case SkipKind::kSearchCut:
      return "whatever else lies between " + OidFormat(s.name) + " and " + OidFormat(s.until) +
             ": the search for objects the agent answers tooBig for stopped after " +
             std::to_string(s.requests) + " requests";
    case SkipKind::kRest:
      return "whatever lies under " + OidFormat(s.name) + " after " + OidFormat(s.until) +
             ": the agent answers tooBig for the next object (which may lie outside " +
             OidFormat(s.name) + ")";
  }
  return std::string();
}

std::string SkipText(const Skip& s) {
  if (s.kind == SkipKind::kObject) return OidFormat(s.name) + ": " + SkipReason(s);
  return SkipReason(s);
}

void Printer::Skipped(const Skip& skip) {
  ++skipped_;
  if (json_ && jsonSkips_) {
    const bool named = skip.kind == SkipKind::kObject;
    std::string line = "{\"oid\":";
    line += named ? JsonString(OidFormat(skip.name)) : "null";
    if (named && style_.names != NameStyle::kNumeric) line += ",\"name\":" + JsonString(Name(skip.name));
    line += ",\"type\":null,\"value\":null,\"status\":" + JsonString("skipped: " + SkipReason(skip)) +
            "}\n";
    std::fputs(line.c_str(), stdout);
  }
  if (verbose_) Message("skipped " + SkipText(skip));
  if (runCount_ == 0) runFirst_ = skip;
  runLast_ = skip;
  ++runCount_;
  runOther_ = runOther_ || skip.kind != SkipKind::kObject;
}

void Printer::FlushRun() {
  if (runCount_ == 0) return;
  ++runs_;
  if (!verbose_) {
    if (runCount_ == 1 || runOther_) {
      // One skip, or ones that say more than a name: the first and the last.
      Message("skipped " + SkipText(runFirst_));
      if (runCount_ > 1) {
        Message("... and " + std::to_string(runCount_ - 1) + " more, up to " + SkipText(runLast_));
      }
    } else {
      Message("skipped " + std::to_string(runCount_) + " objects in a row, " +
              OidFormat(runFirst_.name) + " to " + OidFormat(runLast_.name) +
              ": the agent answers tooBig for each, even asked alone");
    }
  }
  runCount_ = 0;
  runOther_ = false;
}

void Printer::Finish() {
  FlushRun();
  if (skipped_ == 0) return;
  Message("walk incomplete: " + std::to_string(printed_) + " objects shown, " +
          std::to_string(skipped_) + " skipped in " + std::to_string(runs_) +
          (runs_ == 1 ? " run" : " runs") + (verbose_ ? "" : " (--verbose lists each)") +
          ": the agent answered tooBig for them even asked alone");
}

void Printer::Message(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vsnmp: %s\n", MessageEscaped(text).c_str());
}

void Printer::Plain(const std::string& lines) {
  std::fflush(stdout);
  size_t at = 0;
  while (at <= lines.size()) {
    const size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::fprintf(stderr, "%s\n", MessageEscaped(line).c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

}  // namespace vsnmp::tool
