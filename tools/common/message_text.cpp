#include "common/message_text.h"

#include <cstdint>
#include <cstdio>

namespace vsnmp::tool {

namespace {

void AppendHex(unsigned char byte, std::string* out) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  *out += hex;
}

// The length of the well-formed UTF-8 character at text[at], or 0: no
// overlong forms, no surrogates, nothing above U+10FFFF (RFC 3629's
// table). *code is its code point.
size_t Utf8Length(const std::string& text, size_t at, uint32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  size_t n = 0;
  uint32_t c = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    const unsigned char b = byte(at + i);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
    c = (c << 6) | (b & 0x3Fu);
  }
  *code = c;
  return n;
}

}  // namespace

std::string MessageEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char u = static_cast<unsigned char>(text[at]);
    switch (u) {
      case '\n': out += "\\n"; ++at; continue;
      case '\r': out += "\\r"; ++at; continue;
      case '\t': out += "\\t"; ++at; continue;
      case '\v': out += "\\v"; ++at; continue;
      case '\f': out += "\\f"; ++at; continue;
      default: break;
    }
    if (u < 0x20 || u == 0x7F) {
      AppendHex(u, &out);
      ++at;
      continue;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
      ++at;
      continue;
    }
    uint32_t code = 0;
    const size_t n = Utf8Length(text, at, &code);
    if (n == 0 || (code >= 0x80 && code <= 0x9F)) {
      // A stray byte, or a C1 control in UTF-8: each byte shown, so that
      // the message says exactly what was typed.
      const size_t bytes = n == 0 ? 1 : n;
      for (size_t i = 0; i < bytes; ++i) AppendHex(static_cast<unsigned char>(text[at + i]), &out);
      at += bytes;
      continue;
    }
    out.append(text, at, n);
    at += n;
  }
  return out;
}

}  // namespace vsnmp::tool
