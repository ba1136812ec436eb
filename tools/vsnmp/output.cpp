#include "vsnmp/output.h"

#include <cstdio>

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

void Printer::Binding(const SnmpVarBind& vb) {
  const std::string name = Name(vb.name);
  if (json_) {
    const std::string status = vb.status == SNMP_OK ? "ok" : StatusText(vb.status);
    std::printf("{\"oid\":%s%s,\"type\":%s,\"value\":%s,\"status\":%s}\n",
                JsonString(OidFormat(vb.name)).c_str(), JsonName(vb.name, style_.names).c_str(),
                JsonString(ValueTypeWord(vb)).c_str(), ValueJson(vb).c_str(),
                JsonString(status).c_str());
  } else {
    std::printf("%s = %s\n", name.c_str(), Value(vb).c_str());
  }
  ++printed_;
  if (vb.status == SNMP_ERR_WIDEVALUE) {
    ++cut_;
    Message(name + ": the value has an arc above 65535; shown cut");
  }
}

void Printer::Failure(const SnmpOid& name, const std::string& text) {
  if (json_) {
    std::printf("{\"oid\":%s%s,\"type\":null,\"value\":null,\"status\":%s}\n",
                JsonString(OidFormat(name)).c_str(), JsonName(name, style_.names).c_str(),
                JsonString(text).c_str());
  }
  Message(Name(name) + ": " + text);
}

void Printer::Message(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vsnmp: %s\n", ControlEscaped(text).c_str());
}

}  // namespace vsnmp::tool
