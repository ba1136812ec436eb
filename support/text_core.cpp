/*
 * Writes zero-terminated text into buffers the caller supplies. StrCopy, StrAppend and StrFormat
 * hold back one byte of the capacity for the terminator; StrHexEncode takes no capacity and
 * depends on the caller's sizing.
 */
#include "support/text_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vsnmp {

char* StrCopy(char* dst, const char* src, int32_t capacity) {
  if (capacity < 1) return dst;
  const int32_t limit = capacity - 1;
  int32_t i = 0;
  // The limit is tested before src[i] is read, so at most capacity - 1 bytes of src are touched.
  while (i < limit && src[i] != '\0') {
    dst[i] = src[i];
    ++i;
  }
  // Zero-filling the rest keeps fixed fields free of stale bytes, which
  // matters for records that are compared or sent whole.
  std::memset(dst + i, 0, static_cast<size_t>(capacity - i));
  return dst;
}

char* StrAppend(char* dst, const char* src, uint32_t capacity) {
  if (capacity == 0) return dst;
  const size_t used = std::strlen(dst);
  // With capacity 8 and 7 characters present, nothing is appended; returning here also keeps the
  // unsigned subtraction below from wrapping.
  if (used + 1 >= capacity) return dst;
  const size_t room = capacity - 1 - used;
  size_t n = 0;
  while (n < room && src[n] != '\0') {
    dst[used + n] = src[n];
    ++n;
  }
  dst[used + n] = '\0';
  return dst;
}

void StrFormat(char* buf, int32_t capacity, const char* format, ...) {
  if (capacity < 1) return;
  va_list args;
  va_start(args, format);
  // The result is dropped, so callers are not told of a cut.
  std::vsnprintf(buf, static_cast<size_t>(capacity), format, args);
  va_end(args);
  buf[capacity - 1] = '\0';
}

void StrHexEncode(char* out, const uint8_t* bytes, int32_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  int32_t o = 0;
  for (int32_t i = 0; i < count; ++i) {
    out[o++] = kDigits[bytes[i] >> 4];
    out[o++] = kDigits[bytes[i] & 0x0F];
  }
  out[o] = '\0';
}

}  // namespace vsnmp
