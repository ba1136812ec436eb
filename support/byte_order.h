// Byte-order reversal. The swaps are unconditional: on the little-endian
// hosts the library targets they convert between host and network order.
#ifndef VANTSNMP_SUPPORT_BYTE_ORDER_H
#define VANTSNMP_SUPPORT_BYTE_ORDER_H

#include <cstdint>

namespace vsnmp {

// 0x1234 gives 0x3412.
constexpr uint16_t OSSwap16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// 0x11223344 gives 0x44332211: the low half, swapped, becomes the high half.
constexpr uint32_t OSSwap32(uint32_t v) {
  return (static_cast<uint32_t>(OSSwap16(static_cast<uint16_t>(v))) << 16) |
         OSSwap16(static_cast<uint16_t>(v >> 16));
}

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_BYTE_ORDER_H
