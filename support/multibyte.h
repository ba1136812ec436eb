// Code-page-aware search primitives. The text is taken in a single-byte code
// page: every byte is one character, so these are byte searches, byte
// tokenising and comparison that ignores the case of a to z. They are the
// one place that would learn about lead and trail bytes, which is why list
// handling and the other callers go through them rather than through the
// byte functions of the standard library.
#ifndef VANTSNMP_SUPPORT_MULTIBYTE_H
#define VANTSNMP_SUPPORT_MULTIBYTE_H

#include <cstdint>

namespace vsnmp {

// First occurrence of sought in text, or null; an empty sought gives text.
const char* StrMbFind(const char* text, const char* sought);
inline char* StrMbFind(char* text, const char* sought) {
  return const_cast<char*>(StrMbFind(static_cast<const char*>(text), sought));
}

// First occurrence of the character ch in text, or null. A ch of 0 finds the
// terminator; a code above 0xFF, which no single byte holds, finds nothing.
const char* StrMbChar(const char* text, uint32_t ch);
inline char* StrMbChar(char* text, uint32_t ch) {
  return const_cast<char*>(StrMbChar(static_cast<const char*>(text), ch));
}

// Next token of text, or of the text given last on this thread when text is
// null. Passes over delimiters, writes a terminator over the delimiter that
// ends the token and keeps the position after it for the next call. Runs of
// delimiters count as one, so no token is empty; null when none is left.
// The position is kept per thread: two threads tokenise independently, but
// every tokenising on one thread moves the same position.
char* StrMbToken(char* text, const char* delimiters);

// Compares at most n bytes of a and b, a to z equal to A to Z, stopping at a
// terminator: negative, 0 when they agree, or positive.
int32_t StrMbCompareNoCase(const char* a, const char* b, uint32_t n);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_MULTIBYTE_H
