#include "vsnmp/output.h"

#include <algorithm>
#include <cstdio>

#include "common/message_text.h"
#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"

namespace vsnmp::tool {

namespace {

// JSON keeps the numeric identifier in "oid" for scripts, and gains the
// name in "name" unless numbers were asked for.
std::string JsonName(const SnmpOid& oid, NameStyle style) {
  if (style == NameStyle::kNumeric) return std::string();
  return ",\"name\":" + JsonString(MibFormat(oid, style));
}

}  // namespace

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
        ",\"type\":" + JsonString(ValueTypeWord(vb)) + ",\"value\":" + ValueJson(vb) +
        ",\"status\":" + JsonString(status) + "}\n");
  } else {
    Out(name + " = " + Value(vb) + "\n");
  }
  ++printed_;
  if (vb.status == SNMP_ERR_WIDEVALUE) {
    ++cut_;
    Err(name + ": the value has an arc above 65535; shown cut");
  }
}

void Printer::Failure(const SnmpOid& name, const std::string& text) {
  if (json_) {
    Out("{\"oid\":" + JsonString(OidFormat(name)) + JsonName(name, style_.names) +
        ",\"type\":null,\"value\":null,\"status\":" + JsonString(text) + "}\n");
  }
  Err(Name(name) + ": " + text);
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

namespace {

// The name a skip's text begins with, or empty when it begins with words.
std::string SkipName(const std::string& text) {
  if (text.empty() || text[0] != '.') return std::string();
  return text.substr(0, text.find(':'));
}

}  // namespace

void Printer::Skipped(const std::string& text) {
  ++skipped_;
  if (json_ && jsonSkips_) {
    const std::string name = SkipName(text);
    const std::string why = name.empty() ? text : text.substr(name.size() + 2);
    SnmpOid oid{};
    std::string unused;
    const bool named = !name.empty() && OidParse(name, &oid, &unused);
    std::printf("{\"oid\":%s%s,\"type\":null,\"value\":null,\"status\":%s}\n",
                name.empty() ? "null" : JsonString(name).c_str(),
                named ? JsonName(oid, style_.names).c_str() : "",
                JsonString("skipped: " + why).c_str());
  }
  if (verbose_) Message("skipped " + text);
  if (runCount_ == 0) runFirst_ = text;
  runLast_ = text;
  ++runCount_;
  const bool wide = text.find("above 65535") != std::string::npos;
  const bool big = text.find("larger than 1024") != std::string::npos;
  runWide_ = runWide_ || wide;
  runBig_ = runBig_ || big;
  runOther_ = runOther_ || (!wide && !big);
}

void Printer::FlushRun() {
  if (runCount_ == 0) return;
  ++runs_;
  if (!verbose_) {
    const std::string first = SkipName(runFirst_);
    const std::string last = SkipName(runLast_);
    if (runCount_ == 1 || first.empty() || last.empty() || runOther_) {
      // One skip, or ones whose texts say more than a name: each as it is.
      Message("skipped " + runFirst_);
      if (runCount_ > 1) {
        Message("... and " + std::to_string(runCount_ - 1) + " more, up to " + runLast_);
      }
    } else {
      std::string why = runWide_ ? "names with an arc above 65535" : "";
      if (runBig_) why += std::string(why.empty() ? "" : " or ") + "answers larger than 1024 bytes";
      Message("skipped " + std::to_string(runCount_) + " subtrees in a row, " + first + " to " +
              last + ": " + why);
    }
  }
  runCount_ = 0;
  runWide_ = runBig_ = runOther_ = false;
}

void Printer::Finish() {
  FlushRun();
  if (skipped_ == 0) return;
  Message("walk incomplete: " + std::to_string(printed_) + " objects shown, " +
          std::to_string(skipped_) + " skipped in " + std::to_string(runs_) +
          (runs_ == 1 ? " run" : " runs") + (verbose_ ? "" : " (--verbose lists each)") +
          "; the library holds identifiers with arcs up to 65535 and messages up to 1024 bytes");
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
