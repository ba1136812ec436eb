#include "vsnmp/output.h"

#include <cstdio>

#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"

namespace vsnmp::tool {

void Printer::Binding(const SnmpVarBind& vb) {
  const std::string name = OidFormat(vb.name);
  if (json_) {
    const std::string status = vb.status == SNMP_OK ? "ok" : StatusText(vb.status);
    std::printf("{\"oid\":%s,\"type\":%s,\"value\":%s,\"status\":%s}\n",
                JsonString(name).c_str(), JsonString(ValueTypeWord(vb)).c_str(),
                ValueJson(vb).c_str(), JsonString(status).c_str());
  } else {
    std::printf("%s = %s\n", name.c_str(), ValueText(vb).c_str());
  }
  ++printed_;
  if (vb.status == SNMP_ERR_WIDEVALUE) {
    ++cut_;
    Message(name + ": the value has an arc above 65535; shown cut");
  }
}

void Printer::Failure(const SnmpOid& name, const std::string& text) {
  const std::string dotted = OidFormat(name);
  if (json_) {
    std::printf("{\"oid\":%s,\"type\":null,\"value\":null,\"status\":%s}\n",
                JsonString(dotted).c_str(), JsonString(text).c_str());
  }
  Message(dotted + ": " + text);
}

void Printer::Message(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vsnmp: %s\n", ControlEscaped(text).c_str());
}

}  // namespace vsnmp::tool
