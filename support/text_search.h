// Lookups of environment variables and name=value entries, and searching.
#ifndef VANTSNMP_SUPPORT_TEXT_SEARCH_H
#define VANTSNMP_SUPPORT_TEXT_SEARCH_H

#include <cstdint>

namespace vsnmp {

// Copies the value of the environment variable name, or defaultValue when
// it is not set, into out with StrCopy. Returns the length copied.
int32_t StrGetEnv(const char* name, const char* defaultValue, char* out,
                  int32_t capacity);

// entries is an array of "name=value" texts ended by a null pointer. The
// first entry that begins with key followed at once by '=' gives a pointer
// to its value, inside the entry; null when none does, for an empty key and
// for null entries. Case matters: "PATH" matches "PATH=x", not "PATHEXT=x"
// nor "path=x".
const char* StrFindKeyValue(const char* key, const char* const* entries);

// The value StrFindKeyValue finds, or defaultValue, copied into out with
// StrCopy. Returns the length copied.
int32_t StrGetKeyValue(const char* key, const char* defaultValue, char* out,
                       int32_t capacity, const char* const* entries);

// Longest text and sought that StrFindNoCase looks at; the rest of either is
// ignored. The bounds keep the search in fixed buffers on the stack.
inline constexpr int32_t kFindNoCaseTextMax = 2047;
inline constexpr int32_t kFindNoCaseSoughtMax = 255;

// First occurrence of sought in text regardless of the case of a to z,
// within the first kFindNoCaseTextMax characters of text and for the first
// kFindNoCaseSoughtMax characters of sought. An empty sought gives text.
const char* StrFindNoCase(const char* text, const char* sought);
inline char* StrFindNoCase(char* text, const char* sought) {
  return const_cast<char*>(StrFindNoCase(static_cast<const char*>(text), sought));
}

// Last occurrence of sought in text, overlapping occurrences included ("aa"
// in "aaa" is found at the second character), or null. An empty sought
// gives the last character, or text itself when text is empty.
const char* StrFindLast(const char* text, const char* sought);
inline char* StrFindLast(char* text, const char* sought) {
  return const_cast<char*>(StrFindLast(static_cast<const char*>(text), sought));
}

// 1 when the first count bytes are all zero, and for a count of 0.
int32_t StrIsZero(const void* bytes, uint32_t count);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_SEARCH_H
