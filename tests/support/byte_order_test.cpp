/*
 * Checks the 16-bit and 32-bit byte swaps against fixed results, then confirms over edge patterns
 * such as 0 and 0xFFFFFFFF that swapping twice restores the input.
 */
#include "support/byte_order.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, Swaps) {
  EXPECT_EQ(0x3412, vsnmp::OSSwap16(0x1234));
  EXPECT_EQ(0xFF00, vsnmp::OSSwap16(0x00FF));
  EXPECT_EQ(0x44332211u, vsnmp::OSSwap32(0x11223344u));
  EXPECT_EQ(0xFF000000u, vsnmp::OSSwap32(0x000000FFu));
  for (uint32_t v : {0u, 1u, 0x80u, 0x12345678u, 0xFFFFFFFFu, 0xA5000001u}) {
    EXPECT_EQ(v, vsnmp::OSSwap32(vsnmp::OSSwap32(v)));
    const auto h = static_cast<uint16_t>(v);
    EXPECT_EQ(h, vsnmp::OSSwap16(vsnmp::OSSwap16(h)));
  }
}

}  // namespace
