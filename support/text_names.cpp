/*
 * Checks names one character at a time and builds URLs in the caller's buffer. StrUrlEscape and
 * StrMakeUrl do not call each other: StrMakeUrl escapes nothing, so a space inside its text stays
 * a space.
 */
#include "support/text_names.h"

#include <cstring>

#include "support/multibyte.h"
#include "support/text_core.h"
#include "support/text_lines.h"

namespace vsnmp {
namespace {

bool IsReservedNameChar(char ch) {
  // strchr also matches the table's own terminator, so without the first test a zero byte would
  // count as reserved.
  return ch != '\0' && std::strchr("\"*+,/:;<=>?[\\]|~", ch) != nullptr;
}

bool IsUrlUnsafe(char ch) {
  return ch != '\0' && std::strchr(" &^<>{}[]/\\\t\"'|~", ch) != nullptr;
}

}  // namespace

int32_t StrIsNameChar(char ch) {
  const signed char s = static_cast<signed char>(ch);
  return (s >= 0x21 && s <= 0x7E && !IsReservedNameChar(ch)) ? 1 : 0;
}

int32_t StrIsName(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  for (; *text != '\0'; ++text) {
    if (!StrIsNameChar(*text)) return 0;
  }
  return 1;
}

char* StrUrlEscape(char* out, const char* src, uint32_t capacity) {
  if (capacity == 0) return out;
  uint32_t written = 0;
  for (; capacity - written > 1 && *src != '\0'; ++src) {
    const char ch = *src;
    const uint32_t room = capacity - written;
    if (IsUrlUnsafe(ch) || static_cast<signed char>(ch) < 0x20) {
      // An escape needs three bytes and a terminator: a leading space becomes "%20" with capacity
      // 4, but gives an empty text with capacity 3.
      if (room <= 3) break;
      StrFormat(out + written, static_cast<int32_t>(room > 4 ? 4 : room), "%%%2.2X",
                static_cast<unsigned>(static_cast<unsigned char>(ch)));
      written += 3;
    } else {
      out[written++] = ch;
    }
  }
  out[written] = '\0';
  return out;
}

char* StrMakeUrl(char* out, const char* text, int32_t capacity) {
  if (capacity < 1) return out;
  out[0] = '\0';
  text = StrSkipBlanks(text);
  if (*text == '\0') return out;
  if (text[0] == '\\' && text[1] == '\\') {
    StrFormat(out, capacity, "file://%s", text);
  } else if (StrMbChar(text, ':') != nullptr) {
    StrCopy(out, text, capacity);
  } else if (StrMbChar(text, '@') != nullptr) {
    StrFormat(out, capacity, "mailto:%s", text);
  } else {
    StrFormat(out, capacity, "http://%s", text);
  }
  StrTrimLine(out);
  StrReplaceChar(out, '\\', '/');
  return out;
}

}  // namespace vsnmp
