#include "common/value_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/display_hint.h"
#include "common/oid_text.h"

namespace vsnmp::tool {

namespace {

// Counter64 has no place in SNMPv1, but agents send it anyway; the decoder
// keeps its contents as bytes.
constexpr uint8_t kTypeCounter64 = 0x46;
// SNMPv2c's exception values, sent in place of a value.
constexpr uint8_t kNoSuchObject = 0x80;
constexpr uint8_t kNoSuchInstance = 0x81;
constexpr uint8_t kEndOfMibView = 0x82;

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

// The record's value as a view; its OBJECT IDENTIFIER values and its
// enumerations are the record's own.
ValueView ViewOf(const SnmpVarBind& vb) {
  ValueView v;
  v.type = vb.valueType;
  v.data = vb.valueText;
  v.size = StringSize(vb);
  if (vb.valueType == SNMP_TYPE_INTEGER) {
    v.number = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(vb.intValue)));
  } else {
    v.number = vb.intValue;
  }
  if (vb.valueType == SNMP_TYPE_IPADDRESS) {
    v.data = reinterpret_cast<const char*>(vb.ipAddr);
    v.size = sizeof vb.ipAddr;
  }
  return v;
}

// An Opaque that wraps a float or a double as net-snmp's agents send them
// (tag 9F 78 and 4 bytes, 9F 79 and 8): the number as the common tools
// print it, "Float: 23.500000"; empty for any other Opaque.
std::string OpaqueNumber(const ValueView& v) {
  const size_t size = v.size;
  const auto* b = reinterpret_cast<const unsigned char*>(v.data);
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

std::string Quoted(const ValueView& v) {
  std::string out = "\"";
  out.reserve(v.size + 2);
  for (size_t i = 0; i < v.size; ++i) {
    const char c = v.data[i];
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
std::string Duration(uint64_t ticks) {
  const unsigned long long days = ticks / 8640000;
  const unsigned hours = static_cast<unsigned>(ticks / 360000 % 24);
  const unsigned minutes = static_cast<unsigned>(ticks / 6000 % 60);
  const unsigned seconds = static_cast<unsigned>(ticks / 100 % 60);
  const unsigned hundredths = static_cast<unsigned>(ticks % 100);
  char text[80];
  if (days == 0) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%02u", hours, minutes, seconds, hundredths);
  } else {
    std::snprintf(text, sizeof text, "%llu day%s, %u:%02u:%02u.%02u", days,
                  days == 1 ? "" : "s", hours, minutes, seconds, hundredths);
  }
  return text;
}

// The first four bytes, zeros where fewer came: an address is four bytes,
// and one of another size is still shown as the part that was sent.
std::string IpText(const ValueView& v) {
  unsigned char a[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < v.size && i < 4; ++i) a[i] = static_cast<unsigned char>(v.data[i]);
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

std::string Hex(const ValueView& v) { return HexBytes(v.data, v.size); }

// net-snmp's layout of a string in hex: every byte followed by a space, a
// line break after each 16 when more follow.
std::string HexLines(const ValueView& v) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < v.size; ++i) {
    if (i != 0 && i % 16 == 0) out += '\n';
    std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(v.data[i]));
    out += b;
  }
  return out;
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

std::string ValueTypeWord(const ValueView& v) {
  switch (v.type) {
    case SNMP_TYPE_INTEGER: return "INTEGER";
    case SNMP_TYPE_OCTETSTRING: return IsText(v.data, v.size) ? "STRING" : "Hex-STRING";
    case SNMP_TYPE_NULL: return "NULL";
    case SNMP_TYPE_OID: return "OID";
    case SNMP_TYPE_IPADDRESS: return "IpAddress";
    case SNMP_TYPE_COUNTER: return "Counter32";
    case SNMP_TYPE_GAUGE: return "Gauge32";
    case SNMP_TYPE_TIMETICKS: return "Timeticks";
    case SNMP_TYPE_OPAQUE: return "Opaque";
    case kTypeCounter64: return "Counter64";
    case SNMP_TYPE_BITSTRING: return "BITS";
    case kNoSuchObject: return "noSuchObject";
    case kNoSuchInstance: return "noSuchInstance";
    case kEndOfMibView: return "endOfMibView";
    default: {
      char word[32];
      std::snprintf(word, sizeof word, "Type-0x%02X", v.type);
      return word;
    }
  }
}

std::string ValueTypeWord(const SnmpVarBind& vb) { return ValueTypeWord(ViewOf(vb)); }

namespace {

// "0:0:08:10.15": days, hours, minutes, seconds and hundredths, as the
// quick form prints time.
std::string QuickDuration(uint64_t ticks) {
  char text[80];
  std::snprintf(text, sizeof text, "%llu:%u:%02u:%02u.%02u",
                static_cast<unsigned long long>(ticks / 8640000),
                static_cast<unsigned>(ticks / 360000 % 24), static_cast<unsigned>(ticks / 6000 % 60),
                static_cast<unsigned>(ticks / 100 % 60), static_cast<unsigned>(ticks % 100));
  return text;
}

// The bytes as text, each one that is not printable ASCII or white space
// as ".": -Oa's form.
std::string Dotted(const ValueView& v) {
  std::string out = "\"";
  for (size_t i = 0; i < v.size; ++i) {
    const unsigned char c = static_cast<unsigned char>(v.data[i]);
    const bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    out += (c >= 0x20 && c < 0x7F) || space ? static_cast<char>(c) : '.';
  }
  out += '"';
  return out;
}

// Text a display hint made, printed bare as net-snmp does: line breaks
// and tabs as they are, other control bytes escaped, so that an agent's
// bytes cannot steer the terminal.
std::string Bare(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

const std::string* EnumLabelOf(const MibObject& o, int64_t value) {
  for (const auto& e : o.enums) {
    if (e.first == value) return &e.second;
  }
  return nullptr;
}

// "80 notification(0) ": the bytes in hex, then each bit set by its name
// (its number where it has none), each followed by a space.
std::string BitsText(const ValueView& v, const MibObject& o, bool numeric) {
  std::string out;
  char part[8];
  for (size_t i = 0; i < v.size; ++i) {
    std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(v.data[i]));
    out += part;
  }
  for (size_t i = 0; i < v.size; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((static_cast<unsigned char>(v.data[i]) & (0x80 >> bit)) == 0) continue;
      const int64_t number = static_cast<int64_t>(i * 8) + bit;
      const std::string* label = numeric ? nullptr : EnumLabelOf(o, number);
      out += label == nullptr ? std::to_string(number) : *label + "(" + std::to_string(number) + ")";
      out += ' ';
    }
  }
  return out;
}

}  // namespace

std::string ValueText(const ValueView& v) { return ValueText(v, nullptr, ValueStyle()); }

std::string ValueText(const ValueView& v, const MibObject* object, const ValueStyle& style) {
  const MibObject* o = style.mibs ? object : nullptr;
  std::string units;
  if (o != nullptr && style.units && !o->units.empty()) {
    units += ' ';
    units += o->units;
  }
  const std::string word = ValueTypeWord(v);
  const auto typed = [&](const std::string& text) {
    return style.quick ? text : word + ": " + text;
  };
  switch (v.type) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_GAUGE: {
      const int64_t value = v.type == SNMP_TYPE_INTEGER ? static_cast<int64_t>(v.number)
                                                        : static_cast<int64_t>(v.number & 0xFFFFFFFFu);
      const std::string* label = o != nullptr && !style.numericEnums && o->base == "integer" &&
                                         v.type == SNMP_TYPE_INTEGER
                                     ? EnumLabelOf(*o, value)
                                     : nullptr;
      std::string text;
      if (label != nullptr) {
        text = style.quick ? *label : *label + "(" + std::to_string(value) + ")";
      } else if (o == nullptr || o->hint.empty() || !HintInteger(o->hint, value, &text)) {
        text = std::to_string(value);
      }
      return typed(text) + units;
    }
    case SNMP_TYPE_COUNTER:
    case kTypeCounter64:
      return typed(std::to_string(v.number)) + units;
    case SNMP_TYPE_TIMETICKS:
      if (style.numericTicks) return std::to_string(v.number) + units;
      if (style.quick) return QuickDuration(v.number) + units;
      return word + ": (" + std::to_string(v.number) + ") " + Duration(v.number) + units;
    case SNMP_TYPE_OCTETSTRING: {
      if (o != nullptr && o->base == "bits") {
        std::string out(style.quick ? "" : "BITS: ");
        out += BitsText(v, *o, style.numericEnums);
        return out.append(units);
      }
      std::string hinted;
      if (o != nullptr && !o->hint.empty() && o->base == "string" &&
          HintOctets(o->hint, reinterpret_cast<const unsigned char*>(v.data), v.size, &hinted)) {
        std::string out(style.quick ? "" : "STRING: ");
        out += Bare(hinted);
        return out.append(units);
      }
      // The common tools print an empty string as its quotes alone.
      if (v.size == 0) return std::string("\"\"").append(units);
      const bool hex = style.hexStrings || (!style.asciiStrings && word != "STRING");
      if (hex) {
        std::string out(style.quick ? "\"" : "Hex-STRING: ");
        out += style.hexLines ? HexLines(v) : Hex(v);
        if (style.quick) out += '"';
        return out.append(units);
      }
      const std::string text = style.asciiStrings && word != "STRING" ? Dotted(v) : Quoted(v);
      std::string out(style.quick ? "" : "STRING: ");
      out += text;
      return out.append(units);
    }
    case SNMP_TYPE_NULL:
      return word;
    case SNMP_TYPE_OID:
      return typed(v.oidText != nullptr ? std::string(v.oidText) : std::string("(empty)"));
    case SNMP_TYPE_IPADDRESS:
      return typed(IpText(v));
    case SNMP_TYPE_OPAQUE: {
      std::string number = OpaqueNumber(v);
      if (number.empty()) return typed(style.hexLines ? HexLines(v) : Hex(v));
      // The quick form keeps the number alone: "23.500000".
      if (style.quick) number = number.substr(number.find(' ') + 1);
      return typed(number) + units;
    }
    // In place of "TYPE: value", the sentences net-snmp's tools print.
    case kNoSuchObject:
      return "No Such Object available on this agent at this OID";
    case kNoSuchInstance:
      return "No Such Instance currently exists at this OID";
    case kEndOfMibView:
      return "No more variables left in this MIB View (It is past the end of the MIB tree)";
    default:
      return typed(Hex(v));
  }
}

std::string ValueText(const SnmpVarBind& vb, const ValueStyle& style) {
  ValueView v = ViewOf(vb);
  std::string oidText;
  if (vb.valueType == SNMP_TYPE_OID) {
    oidText = style.mibs ? OidValueText(vb, style.names) : OidValueText(vb, NameStyle::kNumeric);
    if (!style.mibs && style.names != NameStyle::kNumeric && vb.status != SNMP_ERR_WIDEVALUE &&
        vb.oidValue.count > 0) {
      oidText = MibFormatUnnamed(vb.oidValue, style.names);
    }
    v.oidText = oidText.c_str();
  }
  if (vb.valueType == kTypeCounter64) {
    uint64_t value = 0;
    if (!Counter64Value(vb, &value)) {
      const std::string hex = HexBytes(vb.valueText, StringSize(vb));
      return style.quick ? hex : ValueTypeWord(vb) + ": " + hex;
    }
    v.number = value;
  }
  return ValueText(v, style.mibs ? MibValueObject(vb.name) : nullptr, style);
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

std::string ValueJson(const ValueView& v) {
  switch (v.type) {
    case SNMP_TYPE_INTEGER:
      return std::to_string(static_cast<int64_t>(v.number));
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
    case kTypeCounter64:
      return std::to_string(v.number);
    // The type says which exception it is; there is no value.
    case SNMP_TYPE_NULL:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      return "null";
    case SNMP_TYPE_OCTETSTRING:
      if (IsText(v.data, v.size)) return JsonString(std::string(v.data, v.size));
      return JsonString(Hex(v));
    case SNMP_TYPE_IPADDRESS:
      return JsonString(IpText(v));
    default:
      return JsonString(Hex(v));
  }
}

std::string ValueJson(const SnmpVarBind& vb) {
  switch (vb.valueType) {
    case SNMP_TYPE_OID:
      return JsonString(vb.status == SNMP_ERR_WIDEVALUE ? OidValueText(vb)
                                                        : OidFormat(vb.oidValue));
    case kTypeCounter64: {
      uint64_t value = 0;
      if (!Counter64Value(vb, &value)) return JsonString(HexBytes(vb.valueText, StringSize(vb)));
      return std::to_string(value);
    }
    default:
      return ValueJson(ViewOf(vb));
  }
}

}  // namespace vsnmp::tool
