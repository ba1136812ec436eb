/*
 * Looks up name=value texts and searches text and bytes. Both copying lookups end in CopyOut with
 * either the found value or the default, so the default must be a real text whenever the name may
 * be absent. The Find functions return pointers into the caller's own data, which stay valid only
 * as long as that data does.
 */
#include "support/text_search.h"

#include <cstdlib>
#include <cstring>

#include "support/text_case.h"
#include "support/text_core.h"

namespace vsnmp {
namespace {

int32_t CopyOut(char* out, const char* value, int32_t capacity) {
  if (capacity < 1) return 0;
  StrCopy(out, value, capacity);
  // Measured after the copy, so a cut shows in the result: "abcdef" with capacity 4 stores "abc"
  // and returns 3.
  return static_cast<int32_t>(std::strlen(out));
}

}  // namespace

int32_t StrGetEnv(const char* name, const char* defaultValue, char* out,
                  int32_t capacity) {
  const char* value = std::getenv(name);
  return CopyOut(out, value != nullptr ? value : defaultValue, capacity);
}

const char* StrFindKeyValue(const char* key, const char* const* entries) {
  if (entries == nullptr || *key == '\0') return nullptr;
  const size_t keyLength = std::strlen(key);
  for (; *entries != nullptr; ++entries) {
    const char* entry = *entries;
    // strncmp fails on an entry shorter than the key, so entry[keyLength] is read only when it
    // lies within the entry or on its terminator.
    if (std::strncmp(entry, key, keyLength) == 0 && entry[keyLength] == '=') {
      return entry + keyLength + 1;
    }
  }
  return nullptr;
}

int32_t StrGetKeyValue(const char* key, const char* defaultValue, char* out,
                       int32_t capacity, const char* const* entries) {
  const char* value = StrFindKeyValue(key, entries);
  return CopyOut(out, value != nullptr ? value : defaultValue, capacity);
}

const char* StrFindNoCase(const char* text, const char* sought) {
  char textCopy[kFindNoCaseTextMax + 1];
  char soughtCopy[kFindNoCaseSoughtMax + 1];
  StrCopy(textCopy, text, sizeof textCopy);
  StrCopy(soughtCopy, sought, sizeof soughtCopy);
  StrUpper(textCopy);
  StrUpper(soughtCopy);
  const char* found = std::strstr(textCopy, soughtCopy);
  // Upper-casing replaces byte for byte, so an offset in the copy holds in text as well: "ab" in
  // "xAb" is found at offset 1 and gives text + 1.
  return found == nullptr ? nullptr : text + (found - textCopy);
}

const char* StrFindLast(const char* text, const char* sought) {
  const size_t length = std::strlen(text);
  // The last position worth stopping at: the last character, or the
  // terminator of an empty text.
  const char* last = length == 0 ? text : text + length - 1;
  const char* remembered = nullptr;
  const char* from = text;
  for (;;) {
    const char* found = std::strstr(from, sought);
    if (found == nullptr) break;
    remembered = found;
    // An empty sought matches at every position, so without this stop from would step past the
    // terminator.
    if (found >= last) break;
    // Moving on by one character keeps overlaps: "abab" in "ababab" is found at 0, then at 2.
    from = found + 1;
  }
  return remembered;
}

int32_t StrIsZero(const void* bytes, uint32_t count) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  // With a count of 0 nothing is read, so bytes may then be null.
  for (uint32_t i = 0; i < count; ++i) {
    if (b[i] != 0) return 0;
  }
  return 1;
}

}  // namespace vsnmp
