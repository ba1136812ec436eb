#include "common/set_value.h"

#include <cstdint>
#include <cstring>

#include "common/oid_text.h"

namespace vsnmp::tool {

namespace {

// The value text field holds 1024 bytes; the whole message must also fit
// 1024, which the library checks when it encodes.
constexpr size_t kMaxStringBytes = SNMP_VALUE_TEXT_SIZE - 1;

// Accepts digits with an optional minus where allowed; an empty text, a lone "-", a plus sign or a
// space fails. Leading zeros are read as decimal, so "010" is 10.
bool ParseDecimal(const std::string& text, bool allowMinus, int64_t min, int64_t max,
                  int64_t* out) {
  size_t i = 0;
  bool negative = false;
  if (allowMinus && !text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // The extra one leaves room for a minimum whose magnitude is max + 1: "-2147483648" reaches
    // 2147483648 here, is negated and equals INT32_MIN. Without the minus, the same digits are
    // refused by the final range test.
    if (value > max + 1) return false;  // keeps value far from overflow
  }
  if (negative) value = -value;
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hex digits, optionally separated by spaces or colons between
// bytes.
bool ParseHex(const std::string& text, std::string* bytes, std::string* why) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Separators are skipped only where a new pair may start, so "00:1a" and "001a" give the same
    // two bytes, while "0:01a" fails. Empty text gives zero bytes and succeeds.
    if (text[i] == ' ' || text[i] == ':') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
      *why = "hex bytes are pairs of digits 0-9 and A-F";
      return false;
    }
    out += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
    i += 2;
  }
  *bytes = out;
  return true;
}

// Numbers 0-255 separated by dots or spaces ("10.20.30" or "10 20 30"),
// one byte each: net-snmp's "d" type.
bool ParseDecimalBytes(const std::string& text, std::string* bytes, std::string* why) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '.') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '.') ++end;
    int64_t n = 0;
    if (!ParseDecimal(text.substr(i, end - i), false, 0, 255, &n)) {
      *why = "decimal bytes are numbers 0-255 separated by dots or spaces";
      return false;
    }
    out += static_cast<char>(n);
    i = end;
  }
  *bytes = out;
  return true;
}

// The value of one of object's labels (enumeration or named bits); false
// when it has none of that name.
bool LabelValue(const MibObject* object, const std::string& word, int64_t* out) {
  if (object == nullptr) return false;
  for (const auto& [number, label] : object->enums) {
    if (label == word) {
      *out = number;
      return true;
    }
  }
  return false;
}

// Bit numbers, or object's names of its bits, separated by spaces, tabs or
// commas ("0 3 9"): bit 0 is the high bit of the first byte, as BITS are
// laid out; net-snmp's "b" type.
bool ParseBits(const std::string& text, const MibObject* object, std::string* bytes,
               std::string* why) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') ++end;
    const std::string word = text.substr(i, end - i);
    int64_t bit = 0;
    const bool number = word[0] >= '0' && word[0] <= '9';
    if (!number && object != nullptr && !object->enums.empty()) {
      if (!LabelValue(object, word, &bit) || bit < 0 ||
          bit > static_cast<int64_t>(kMaxStringBytes * 8 - 1)) {
        *why = "Value out of range (" + word + ")";
        return false;
      }
    } else if (!ParseDecimal(word, false, 0, kMaxStringBytes * 8 - 1, &bit)) {
      *why = "bits are bit numbers from 0, separated by spaces or commas";
      return false;
    }
    const size_t byte = static_cast<size_t>(bit / 8);
    if (out.size() <= byte) out.resize(byte + 1, '\0');
    out[byte] = static_cast<char>(static_cast<uint8_t>(out[byte]) | (0x80u >> (bit % 8)));
    i = end;
  }
  *bytes = out;
  return true;
}

bool ParseIp(const std::string& text, uint8_t ip[4]) {
  uint8_t parts[4];
  size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    // The fourth part runs to the end of the text, so in "1.2.3.4.5" it is "4.5", which
    // ParseDecimal refuses because of the dot. Too few parts leave find without a dot, and an
    // empty part has dot equal to start.
    const size_t dot = k < 3 ? text.find('.', start) : text.size();
    if (dot == std::string::npos || dot == start || dot - start > 3) return false;
    int64_t n = 0;
    if (!ParseDecimal(text.substr(start, dot - start), false, 0, 255, &n)) return false;
    parts[k] = static_cast<uint8_t>(n);
    start = dot + 1;
  }
  std::memcpy(ip, parts, 4);
  return true;
}

}  // namespace

bool SetTypeKnown(const std::string& type) {
  // The length test comes first, so a longer word that begins with a known letter is refused.
  return type.size() == 1 && std::strchr("isxdboacugt", type[0]) != nullptr;
}

bool SetValueParse(const std::string& type, const std::string& text,
                   SnmpVarBind* vb, std::string* why) {
  return SetValueParse(type, text, nullptr, vb, why);
}

bool SetValueParse(const std::string& type, const std::string& text, const MibObject* object,
                   SnmpVarBind* vb, std::string* why) {
  if (!SetTypeKnown(type)) {
    *why = "unknown type \"" + type + "\" (one of i s x d b o a c u g t)";
    return false;
  }
  int64_t n = 0;
  std::string bytes;
  switch (type[0]) {
    case 'i':
      // A label of the object's enumeration for its number, as snmpset
      // takes one; a word it does not know is out of its range.
      if (object != nullptr && !object->enums.empty() && !text.empty() &&
          (text[0] < '0' || text[0] > '9') && text[0] != '-') {
        if (!LabelValue(object, text, &n) || n < INT32_MIN || n > INT32_MAX) {
          *why = "Value out of range (" + text + ")";
          return false;
        }
      } else if (!ParseDecimal(text, true, INT32_MIN, INT32_MAX, &n)) {
        *why = "an INTEGER is a whole number from -2147483648 to 2147483647";
        return false;
      }
      vb->valueType = SNMP_TYPE_INTEGER;
      vb->intValue = static_cast<uint32_t>(static_cast<int32_t>(n));
      return true;
    case 'c':
    case 'u':
    case 'g':
    case 't':
      if (!ParseDecimal(text, false, 0, UINT32_MAX, &n)) {
        *why = "the value is a whole number from 0 to 4294967295";
        return false;
      }
      // Unsigned32 goes out as a Gauge in SNMPv1, as net-snmp sends "u".
      vb->valueType = type[0] == 'c'                     ? SNMP_TYPE_COUNTER
                      : type[0] == 'g' || type[0] == 'u' ? SNMP_TYPE_GAUGE
                                                         : SNMP_TYPE_TIMETICKS;
      vb->intValue = static_cast<uint32_t>(n);
      return true;
    case 's':
    case 'x':
    case 'd':
    case 'b':
      if (type[0] == 's') {
        bytes = text;
      } else if (type[0] == 'x' && !ParseHex(text, &bytes, why)) {
        return false;
      } else if (type[0] == 'd' && !ParseDecimalBytes(text, &bytes, why)) {
        return false;
      } else if (type[0] == 'b' && !ParseBits(text, object, &bytes, why)) {
        return false;
      }
      if (bytes.size() > kMaxStringBytes) {
        *why = "a string holds at most 1024 bytes";
        return false;
      }
      vb->valueType = SNMP_TYPE_OCTETSTRING;
      std::memcpy(vb->valueText, bytes.data(), bytes.size());
      vb->valueText[bytes.size()] = '\0';
      vb->valueLen = static_cast<uint16_t>(bytes.size());
      return true;
    case 'o': {
      SnmpOid oid{};
      if (!OidParse(text, &oid, why)) return false;
      vb->valueType = SNMP_TYPE_OID;
      vb->oidValue = oid;
      return true;
    }
    case 'a': {
      uint8_t ip[4];
      if (!ParseIp(text, ip)) {
        *why = "an IpAddress is four numbers 0-255 joined by dots";
        return false;
      }
      vb->valueType = SNMP_TYPE_IPADDRESS;
      std::memcpy(vb->ipAddr, ip, 4);
      return true;
    }
  }
  return false;
}

namespace {

// The type of object's syntax as snmpset names it; empty when the names
// data does not say (no syntax, or a convention on integers not placed
// here), so that the value goes as typed.
std::string SyntaxTypeName(const MibObject& object) {
  const std::string& base = object.base;
  const std::string& syntax = object.syntax;
  if (base == "oid") return "OBJECT IDENTIFIER";
  if (base == "ipaddress") return "IpAddress";
  if (base == "bits") return "BITS";
  if (base == "counter64") return "Counter64";
  if (base == "string") return syntax == "Opaque" ? std::string() : "OCTET STRING";
  if (base != "integer") return std::string();
  static const char* const kUnsigned[] = {"Unsigned32", "InetZoneIndex", "InetPortNumber",
                                          "InetAddressPrefixLength",
                                          "InetAutonomousSystemNumber", "VlanIndex"};
  static const char* const kInteger32[] = {
      "Integer32",     "InterfaceIndex",      "InterfaceIndexOrZero", "KBytes",
      "PhysicalIndex", "PhysicalIndexOrZero", "Ipv6IfIndex",          "Ipv6IfIndexOrZero",
      "VlanId",        "IPv6FlowLabelOrAny",  "EntitySensorValue"};
  static const char* const kInteger[] = {"INTEGER", "TimeInterval", "TestAndIncr",
                                         "SnmpEngineTime", "Timeout"};
  if (syntax == "Counter32") return "Counter32";
  if (syntax == "Gauge32") return "Gauge32";
  if (syntax == "TimeTicks" || syntax == "TimeStamp" || syntax == "TimeFilter") {
    return "Timeticks";
  }
  for (const char* name : kUnsigned) {
    if (syntax == name) return "Unsigned32";
  }
  // An enumeration is an INTEGER whatever its convention's name.
  if (!object.enums.empty()) return "INTEGER";
  for (const char* name : kInteger) {
    if (syntax == name) return "INTEGER";
  }
  for (const char* name : kInteger32) {
    if (syntax == name) return "Integer32";
  }
  return std::string();
}

}  // namespace

bool SetTypeFits(const MibObject* object, const std::string& type, std::string* why) {
  if (object == nullptr || !SetTypeKnown(type)) return true;
  const std::string attribute = SyntaxTypeName(*object);
  if (attribute.empty()) return true;
  const char* asked = "";
  bool fits = false;
  switch (type[0]) {
    case 'i':
      asked = "INTEGER";
      fits = attribute == "INTEGER" || attribute == "Integer32";
      break;
    case 'u':
    case 'g':
      asked = type[0] == 'u' ? "Unsigned32" : "Gauge32";
      fits = attribute == "Gauge32" || attribute == "Unsigned32";
      break;
    case 'c':
      asked = "Counter32";
      fits = attribute == "Counter32";
      break;
    case 't':
      asked = "Timeticks";
      fits = attribute == "Timeticks";
      break;
    case 'a':
      asked = "IpAddress";
      fits = attribute == "IpAddress";
      break;
    case 'o':
      asked = "OBJECT IDENTIFIER";
      fits = attribute == "OBJECT IDENTIFIER";
      break;
    case 's':
    case 'x':
    case 'd':
      asked = "OCTET STRING";
      fits = attribute == "OCTET STRING" || attribute == "BITS";
      break;
    case 'b':
      asked = "BITS";
      fits = attribute == "BITS" && !object->enums.empty();
      break;
  }
  if (fits) return true;
  why->clear();
  why->append("Type of attribute is ");
  *why += attribute;
  *why += ", not ";
  *why += asked;
  return false;
}

}  // namespace vsnmp::tool
