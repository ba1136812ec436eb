/*
 * Stateless helpers: the two sized copies only reorder their arguments for StrCopy, which does the
 * bounding, while StrPlaceBefore measures src itself and relies on the caller for room.
 */
#include "support/text_copy.h"

#include <cstring>

#include "support/text_core.h"

namespace vsnmp {

const char* StrEmpty() {
  static const char empty[1] = {'\0'};
  return empty;
}

char* StrCopySized(char* dst, int32_t capacity, const char* src) {
  return StrCopy(dst, src, capacity);
}

char* StrCopySized2(char* dst, int32_t capacity, const char* src) {
  return StrCopy(dst, src, capacity);
}

char* StrPlaceBefore(char* end, const char* src) {
  const size_t size = std::strlen(src) + 1;
  char* start = end - size;
  // For "ab" size is 3, so the bytes land at end - 3 to end - 1.
  std::memmove(start, src, size);
  return start;
}

}  // namespace vsnmp
