#include "common/value_text.h"

#include <cstdint>
#include <cstdio>

#include "common/oid_text.h"

namespace vsnmp::tool {

namespace {

// The bytes of a string value: the decoder cuts to the field, valueLen
// says how many it kept.
size_t StringSize(const SnmpVarBind& vb) {
  return vb.valueLen < SNMP_VALUE_TEXT_SIZE ? vb.valueLen : SNMP_VALUE_TEXT_SIZE - 1;
}

bool Printable(const SnmpVarBind& vb) {
  const size_t size = StringSize(vb);
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(vb.valueText[i]);
    const bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    if (!space && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::string Quoted(const SnmpVarBind& vb) {
  std::string out = "\"";
  for (size_t i = 0; i < StringSize(vb); ++i) {
    const char c = vb.valueText[i];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      default: out += c; break;
    }
  }
  out += '"';
  return out;
}

// "0:08:10.15", with "1 day, " or "N days, " in front when there are any.
std::string Duration(uint32_t ticks) {
  const uint32_t days = ticks / 8640000;
  const uint32_t hours = ticks / 360000 % 24;
  const uint32_t minutes = ticks / 6000 % 60;
  const uint32_t seconds = ticks / 100 % 60;
  const uint32_t hundredths = ticks % 100;
  char text[64];
  if (days == 0) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%02u", hours, minutes, seconds, hundredths);
  } else {
    std::snprintf(text, sizeof text, "%u day%s, %u:%02u:%02u.%02u", days,
                  days == 1 ? "" : "s", hours, minutes, seconds, hundredths);
  }
  return text;
}

std::string IpText(const SnmpVarBind& vb) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", vb.ipAddr[0], vb.ipAddr[1],
                vb.ipAddr[2], vb.ipAddr[3]);
  return text;
}

std::string OidValueText(const SnmpVarBind& vb, NameStyle names = NameStyle::kNumeric) {
  if (vb.status == SNMP_ERR_WIDEVALUE) {
    return "(cut: an arc above 65535 follows " + MibFormat(vb.oidValue, names) + ")";
  }
  return vb.oidValue.count == 0 ? std::string("(empty)") : MibFormat(vb.oidValue, names);
}

}  // namespace

std::string ControlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      default: {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

std::string HexBytes(const char* data, size_t size) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", static_cast<unsigned char>(data[i]));
    out += b;
  }
  return out;
}

std::string ValueTypeWord(const SnmpVarBind& vb) {
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER: return "INTEGER";
    case SNMP_TYPE_OCTETSTRING: return Printable(vb) ? "STRING" : "Hex-STRING";
    case SNMP_TYPE_NULL: return "NULL";
    case SNMP_TYPE_OID: return "OID";
    case SNMP_TYPE_IPADDRESS: return "IpAddress";
    case SNMP_TYPE_COUNTER: return "Counter32";
    case SNMP_TYPE_GAUGE: return "Gauge32";
    case SNMP_TYPE_TIMETICKS: return "Timeticks";
    case SNMP_TYPE_OPAQUE: return "Opaque";
    case SNMP_TYPE_BITSTRING: return "BITS";
    default: {
      char word[32];
      std::snprintf(word, sizeof word, "Type-0x%02X", vb.valueType);
      return word;
    }
  }
}

std::string ValueText(const SnmpVarBind& vb, const ValueStyle& style) {
  const std::string word = ValueTypeWord(vb);
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER: {
      const int32_t value = static_cast<int32_t>(vb.intValue);
      const std::string label = style.numericEnums ? std::string() : MibEnumText(vb.name, value);
      return word + ": " + (label.empty() ? std::to_string(value) : label);
    }
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
      return word + ": " + std::to_string(vb.intValue);
    case SNMP_TYPE_TIMETICKS:
      return word + ": (" + std::to_string(vb.intValue) + ") " + Duration(vb.intValue);
    case SNMP_TYPE_OCTETSTRING:
      // The common tools print an empty string as its quotes alone.
      if (vb.valueLen == 0) return "\"\"";
      if (word == "STRING") return word + ": " + Quoted(vb);
      return word + ": " + HexBytes(vb.valueText, StringSize(vb));
    case SNMP_TYPE_NULL:
      return word;
    case SNMP_TYPE_OID:
      return word + ": " + OidValueText(vb, style.names);
    case SNMP_TYPE_IPADDRESS:
      return word + ": " + IpText(vb);
    default:
      return word + ": " + HexBytes(vb.valueText, StringSize(vb));
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

std::string ValueJson(const SnmpVarBind& vb) {
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER:
      return std::to_string(static_cast<int32_t>(vb.intValue));
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return std::to_string(vb.intValue);
    case SNMP_TYPE_NULL:
      return "null";
    case SNMP_TYPE_OCTETSTRING:
      if (Printable(vb)) return JsonString(std::string(vb.valueText, StringSize(vb)));
      return JsonString(HexBytes(vb.valueText, StringSize(vb)));
    case SNMP_TYPE_OID:
      return JsonString(vb.status == SNMP_ERR_WIDEVALUE ? OidValueText(vb)
                                                        : OidFormat(vb.oidValue));
    case SNMP_TYPE_IPADDRESS:
      return JsonString(IpText(vb));
    default:
      return JsonString(HexBytes(vb.valueText, StringSize(vb)));
  }
}

}  // namespace vsnmp::tool
