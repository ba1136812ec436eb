// Name checks and URL forming.
#ifndef VANTSNMP_SUPPORT_TEXT_NAMES_H
#define VANTSNMP_SUPPORT_TEXT_NAMES_H

#include <cstdint>

namespace vsnmp {

// 1 for a printable character from 0x21 to 0x7E that is none of the sixteen
// reserved characters  " * + , / : ; < = > ? [ \ ] | ~  and 0 otherwise:
// space, control characters, DEL and every byte 0x80 to 0xFF are refused.
int32_t StrIsNameChar(char ch);

// 1 when text is non-empty and every character passes StrIsNameChar; 0 for a
// null pointer, an empty text, or at the first character that fails.
int32_t StrIsName(const char* text);

// Copies src into out, writing each URL-unsafe character (space & ^ < > { }
// [ ] / \ TAB " ' | ~), each control character and each byte 0x80 to 0xFF as
// '%' and two upper-case hexadecimal digits; '%' itself is copied as it is.
// An escape is never split: when it does not fit with the terminator the
// output ends in front of it. Always terminated within capacity (which must
// be at least 1; 0 writes nothing). Returns out.
char* StrUrlEscape(char* out, const char* src, uint32_t capacity);

// Forms a URL from the text after its leading blanks: a path that begins
// with two backslashes becomes "file://" and the path, a text with a colon
// is taken as a URL already, a text with '@' becomes "mailto:" and the
// text, anything else "http://" and the text. The result is then cut at its
// first line end, loses its trailing blanks, and has every backslash turned
// into a slash. Empty when text holds only blanks. Returns out.
char* StrMakeUrl(char* out, const char* text, int32_t capacity);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_NAMES_H
