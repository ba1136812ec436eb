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

bool WideSubIdsFromBer(const uint8_t* contents, uint32_t length, uint32_t* subIds,
                       uint32_t capacity, uint32_t* count) {
  if (length == 0 || (contents[length - 1] & 0x80u) != 0) return false;
  uint32_t n = 0;
  uint64_t value = 0;
  for (uint32_t i = 0; i < length; ++i) {
    value = (value << 7) | (contents[i] & 0x7Fu);
    if (value > 0xFFFFFFFFull) return false;
    if ((contents[i] & 0x80u) != 0) continue;
    if (n >= capacity) return false;
    subIds[n++] = static_cast<uint32_t>(value);
    value = 0;
  }
  *count = n;
  return true;
}

uint32_t WideNameSplit(uint32_t* name, uint32_t count) {
  const uint32_t first = name[1];
  name[0] = first < 40 ? 0 : (first < 80 ? 1 : 2);
  name[1] = first - name[0] * 40u;
  return count + 1;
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
