/*
 * Checks object identifiers, converts between their arcs and BER sub-identifiers and tests subtree
 * membership, with WideNameCombine relying on arcs that WideNameValid accepted and WideNameFromBer
 * checking its octets as it reads.
 */
#include "poll/wide_name.h"


namespace vsnmp::poll {
bool WideNameValid(const uint32_t* arcs, uint32_t count) {
  if (arcs == nullptr || count < 2) return false;
  if (arcs[0] > 2) return false;
  if (arcs[0] < 2) return arcs[1] < 40;
  // Under 2 the combined value is 80 + Y, which must not wrap.
  return arcs[1] <= 0xFFFFFFFFu - 80u;
}

uint32_t WideNameCombine(const uint32_t* arcs, uint32_t count, uint32_t* out) {
  out[0] = arcs[0] * 40u + arcs[1];
  // Writes trail reads by one slot, so out may be arcs itself.
  for (uint32_t i = 2; i < count; ++i) out[i - 1] = arcs[i];
  return count - 1;
}

bool WideNameFromBer(const uint8_t* contents, uint32_t length, uint32_t* arcs,
                     uint32_t capacity, uint32_t* count) {
  if (length == 0 || capacity < 2) return false;
  uint32_t n = 0;
  uint64_t value = 0;
  bool open = false;
  for (uint32_t i = 0; i < length; ++i) {
    value = (value << 7) | (contents[i] & 0x7Fu);
    // Checked after each octet, so the 64-bit shift cannot overflow.
    if (value > 0xFFFFFFFFull) return false;
    open = (contents[i] & 0x80u) != 0;
    if (open) continue;
    if (n == 0) {
      const uint32_t v = static_cast<uint32_t>(value);
      // 43 gives 1 and 3; from 80 up the first arc stays 2, so 120 gives 2 and 40.
      arcs[0] = v < 40 ? 0 : (v < 80 ? 1 : 2);
      arcs[1] = v - arcs[0] * 40u;
      n = 2;
    } else {
      if (n >= capacity) return false;
      arcs[n++] = static_cast<uint32_t>(value);
    }
    value = 0;
  }
  if (open) return false;
  *count = n;
  return true;
}

bool WideNameUnder(const uint32_t* root, uint32_t rootCount, const uint32_t* name,
                   uint32_t nameCount) {
  if (nameCount < rootCount) return false;
  for (uint32_t i = 0; i < rootCount; ++i) {
    if (root[i] != name[i]) return false;
  }
  return true;
}

}  // namespace vsnmp::poll
