#include "common/value_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/oid_text.h"

namespace vsnmp::tool {

namespace {

// Counter64 has no place in SNMPv1, but agents send it anyway; the decoder
// keeps its contents as bytes.
constexpr uint8_t kTypeCounter64 = 0x46;

// The bytes of a string value: the decoder cuts to the field, valueLen
// says how many it kept.
size_t StringSize(const SnmpVarBind& vb) {
  return vb.valueLen < SNMP_VALUE_TEXT_SIZE ? vb.valueLen : SNMP_VALUE_TEXT_SIZE - 1;
}

// Text is valid UTF-8 (ASCII included) without control characters other
// than white space: the common tools show such a string in quotes, and
// anything else in hex.
bool IsText(const char* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      const bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
      if (!space && (c < 0x20 || c == 0x7F)) return false;
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code point it may hold
    // (longer forms of smaller ones are not UTF-8).
    size_t n = 0;
    uint32_t cp = 0, least = 0;
    if ((c & 0xE0) == 0xC0) {
      n = 2, cp = c & 0x1Fu, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3, cp = c & 0x0Fu, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4, cp = c & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    if (i + n > size) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(data[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3Fu);
    }
    // C1 controls, surrogates and what lies past Unicode are not text.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (cp >= 0x80 && cp <= 0x9F)) {
      return false;
    }
    i += n;
  }
  return true;
}

bool Printable(const SnmpVarBind& vb) { return IsText(vb.valueText, StringSize(vb)); }

// A Counter64 (which an SNMPv1 agent may send anyway) from its big-endian
// contents; false when they do not fit 64 bits.
bool Counter64Value(const SnmpVarBind& vb, uint64_t* out) {
  const size_t size = StringSize(vb);
  if (size == 0 || size > 9 || (size == 9 && vb.valueText[0] != 0)) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(vb.valueText[i]);
  *out = value;
  return true;
}

// An Opaque that wraps a float or a double as net-snmp's agents send them
// (tag 9F 78 and 4 bytes, 9F 79 and 8): the number as the common tools
// print it, "Float: 23.500000"; empty for any other Opaque.
std::string OpaqueNumber(const SnmpVarBind& vb) {
  const size_t size = StringSize(vb);
  const auto* b = reinterpret_cast<const unsigned char*>(vb.valueText);
  if (size == 7 && b[0] == 0x9F && b[1] == 0x78 && b[2] == 4) {
    const uint32_t bits = static_cast<uint32_t>(b[3]) << 24 | static_cast<uint32_t>(b[4]) << 16 |
                          static_cast<uint32_t>(b[5]) << 8 | b[6];
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    char text[64];
    std::snprintf(text, sizeof text, "Float: %f", static_cast<double>(f));
    return text;
  }
  if (size == 11 && b[0] == 0x9F && b[1] == 0x79 && b[2] == 8) {
    uint64_t bits = 0;
    for (int i = 3; i < 11; ++i) bits = bits << 8 | b[i];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    char text[400];
    std::snprintf(text, sizeof text, "Double: %f", d);
    return text;
  }
  return std::string();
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

std::string Escaped(const std::string& text, bool asciiOnly) {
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
        if (u < 0x20 || u == 0x7F || (asciiOnly && u > 0x7F)) {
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

}  // namespace

std::string ControlEscaped(const std::string& text) { return Escaped(text, false); }

std::string AsciiEscaped(const std::string& text) { return Escaped(text, true); }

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
    case kTypeCounter64: return "Counter64";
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
    case SNMP_TYPE_OPAQUE: {
      const std::string number = OpaqueNumber(vb);
      return word + ": " + (number.empty() ? HexBytes(vb.valueText, StringSize(vb)) : number);
    }
    case kTypeCounter64: {
      uint64_t value = 0;
      if (Counter64Value(vb, &value)) return word + ": " + std::to_string(value);
      return word + ": " + HexBytes(vb.valueText, StringSize(vb));
    }
    default:
      return word + ": " + HexBytes(vb.valueText, StringSize(vb));
  }
}

std::string JsonString(const std::string& text) {
  // UTF-8 text goes into JSON as it is; other bytes above 0x7E are taken
  // as the code points of the same numbers.
  const bool utf8 = IsText(text.data(), text.size());
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x80 && utf8) {
      out += ch;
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
    case kTypeCounter64: {
      uint64_t value = 0;
      if (Counter64Value(vb, &value)) return std::to_string(value);
      return JsonString(HexBytes(vb.valueText, StringSize(vb)));
    }
    default:
      return JsonString(HexBytes(vb.valueText, StringSize(vb)));
  }
}

}  // namespace vsnmp::tool
