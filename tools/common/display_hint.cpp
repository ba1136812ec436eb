#include "common/display_hint.h"

#include <cinttypes>
#include <cstdio>

namespace vsnmp::tool {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// One part of an octet-string hint: a repeat, a width, a format, a
// separator and a terminator ("1x:").
struct Spec {
  bool star = false;  // the repeat count is the next byte of the value
  uint32_t width = 1;
  char format = 'd';
  char separator = 0;
  char terminator = 0;
};

// Reads the part of the hint at hint[*at]; false when there is none there
// (the hint is used up) or its format is unknown (*bad set).
bool ReadSpec(const std::string& hint, size_t* at, Spec* spec, bool* bad) {
  size_t i = *at;
  if (i >= hint.size()) return false;
  Spec s;
  if (hint[i] == '*') {
    s.star = true;
    ++i;
  }
  uint32_t width = 0;
  while (i < hint.size() && Digit(hint[i])) {
    width = width * 10 + static_cast<uint32_t>(hint[i] - '0');
    // A width past any value's size reads as the whole value.
    if (width > 65535) width = 65535;
    ++i;
  }
  if (i >= hint.size()) {
    *bad = true;
    return false;
  }
  s.format = hint[i++];
  if (s.format != 'a' && s.format != 't' && s.format != 'd' && s.format != 'o' &&
      s.format != 'x') {
    *bad = true;
    return false;
  }
  // What follows the format and is neither a digit nor "*" is the
  // separator, and a second such character the terminator. With no width
  // given, a format letter there starts the next part instead
  // ("x" after "d" is not a separator): that is how net-snmp reads the
  // hints that leave the width out.
  const auto separatorAt = [&](size_t k) {
    if (k >= hint.size()) return false;
    const char c = hint[k];
    if (c == '*' || Digit(c)) return false;
    return width != 0 || (c != 'x' && c != 'd' && c != 'o');
  };
  if (separatorAt(i)) s.separator = hint[i++];
  if (separatorAt(i)) s.terminator = hint[i++];
  s.width = width == 0 ? 1 : width;
  *spec = s;
  *at = i;
  return true;
}

void AppendNumber(char format, uint64_t value, std::string* out) {
  char text[32];
  switch (format) {
    case 'x': std::snprintf(text, sizeof text, "%" PRIx64, value); break;
    case 'o': std::snprintf(text, sizeof text, "%" PRIo64, value); break;
    default: std::snprintf(text, sizeof text, "%" PRIu64, value); break;
  }
  *out += text;
}

}  // namespace

bool HintOctets(const std::string& hint, const unsigned char* data, size_t size, std::string* out) {
  // A hint is checked whole first, so a bad one prints nothing of itself.
  {
    size_t at = 0;
    Spec s;
    bool bad = false;
    size_t specs = 0;
    while (ReadSpec(hint, &at, &s, &bad)) ++specs;
    if (bad || specs == 0) return false;
  }
  std::string text;
  size_t at = 0;
  Spec spec;
  bool bad = false;
  size_t i = 0;
  while (i < size) {
    // The last part serves again for whatever bytes remain.
    ReadSpec(hint, &at, &spec, &bad);
    uint32_t repeat = 1;
    if (spec.star) repeat = data[i++];
    while (repeat > 0 && i < size) {
      if (spec.format == 'a' || spec.format == 't') {
        const size_t n = size - i < spec.width ? size - i : spec.width;
        text.append(reinterpret_cast<const char*>(data + i), n);
        i += n;
      } else {
        // A width past eight bytes keeps the low 64 bits; one past the
        // bytes left takes the bytes there are.
        uint64_t value = 0;
        for (uint32_t k = 0; k < spec.width && i < size; ++k) value = value << 8 | data[i++];
        AppendNumber(spec.format, value, &text);
      }
      if (i < size && spec.separator != 0) text += spec.separator;
      --repeat;
    }
    if (spec.terminator != 0 && i < size) text += spec.terminator;
  }
  *out = std::move(text);
  return true;
}

bool HintInteger(const std::string& hint, int64_t value, std::string* out) {
  if (hint.empty()) return false;
  const char format = hint[0];
  if (format == 'x' || format == 'o') {
    if (hint.size() != 1) return false;
    std::string text;
    AppendNumber(format, static_cast<uint64_t>(value), &text);
    *out = std::move(text);
    return true;
  }
  if (format == 'b') {
    if (hint.size() != 1) return false;
    const uint64_t bits = static_cast<uint64_t>(value);
    std::string text;
    for (int k = 63; k >= 0; --k) {
      if (!text.empty() || (bits >> k & 1u) != 0) text += (bits >> k & 1u) != 0 ? '1' : '0';
    }
    *out = text.empty() ? std::string("0") : text;
    return true;
  }
  if (format != 'd') return false;
  uint32_t shift = 0;
  if (hint.size() > 1) {
    if (hint[1] != '-' || hint.size() == 2 || hint.size() > 5) return false;
    for (size_t k = 2; k < hint.size(); ++k) {
      if (!Digit(hint[k])) return false;
      shift = shift * 10 + static_cast<uint32_t>(hint[k] - '0');
    }
  }
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (shift > 0) {
    // Fewer digits than the shift are padded with zeros after the point,
    // and there is no zero before it: 5 with "d-2" is ".05", as net-snmp
    // prints it.
    if (digits.size() < shift) digits.insert(0, shift - digits.size(), '0');
    digits.insert(digits.size() - shift, 1, '.');
  }
  std::string text;
  if (negative) text += '-';
  text += digits;
  *out = std::move(text);
  return true;
}

}  // namespace vsnmp::tool
