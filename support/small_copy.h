// Copies of a few bytes without a call into the C library. The codec copies
// communities and short strings of a dozen bytes; at that size the call and
// its size dispatch cost more than the copy.
#ifndef VANTSNMP_SUPPORT_SMALL_COPY_H
#define VANTSNMP_SUPPORT_SMALL_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/force_inline.h"

namespace vsnmp {

// Copies exactly n bytes from src to dst (which must not overlap): no byte
// before dst or at dst + n and after is written, none outside src[0, n) is
// read. Up to 32 bytes by two fixed-size moves that may overlap each other;
// longer copies go to memcpy.
VSNMP_FORCE_INLINE void CopySmall(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(d, s, n);
      return;
    }
    uint8_t head[16];
    uint8_t tail[16];
    std::memcpy(head, s, 16);
    std::memcpy(tail, s + n - 16, 16);
    std::memcpy(d, head, 16);
    std::memcpy(d + n - 16, tail, 16);
  } else if (n >= 8) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(d, &head, 8);
    std::memcpy(d + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + n - 4, &tail, 4);
  } else if (n != 0) {
    // 1 to 3 bytes: first, middle and last cover them all.
    const uint8_t first = s[0];
    const uint8_t middle = s[n / 2];
    const uint8_t last = s[n - 1];
    d[0] = first;
    d[n / 2] = middle;
    d[n - 1] = last;
  }
}

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_SMALL_COPY_H
