#include "support/text_hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(TextHex, ValueOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    int expect = 0;
    if (b >= '0' && b <= '9') expect = b - '0';
    if (b >= 'a' && b <= 'f') expect = b - 'a' + 10;
    if (b >= 'A' && b <= 'F') expect = b - 'A' + 10;
    EXPECT_EQ(expect, vsnmp::StrHexValue(ch)) << "byte " << b;
  }
}

TEST(TextHex, DigitOfValues) {
  const struct {
    int32_t value;
    int32_t expect;
  } cases[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {16, 'G'}, {-1, '6'}};
  for (const auto& c : cases) EXPECT_EQ(c.expect, vsnmp::StrHexDigit(c.value)) << c.value;
}

TEST(TextHex, PairToByte) {
  const struct {
    const char* hex;
    int32_t result;
    uint8_t byte;
  } cases[] = {
      {"1f", 1, 0x1F}, {"A0", 1, 0xA0}, {"fF", 1, 0xFF}, {"00x", 1, 0x00},
      {"g1", 0, 0x00},  // a bad first digit leaves 0
      {"1g", 0, 0x10},  // a bad second leaves the first digit times 16
      {"1", 0, 0x10},   // the terminator is not a digit
      {"", 0, 0x00},
  };
  for (const auto& c : cases) {
    uint8_t byte = 0xEE;
    EXPECT_EQ(c.result, vsnmp::StrHexPairToByte(c.hex, &byte)) << c.hex;
    EXPECT_EQ(c.byte, byte) << c.hex;
  }
}

struct DecodeCase {
  const char* hex;
  int32_t hexLength;
  bool succeeds;
  std::vector<uint8_t> written;  // the bytes that must hold these values
  size_t untouchedFrom;          // first byte that must keep its marker
};

TEST(TextHex, Decode) {
  const DecodeCase cases[] = {
      {"1fA0", 4, true, {0x1F, 0xA0}, 2},
      {"00FFff", 6, true, {0x00, 0xFF, 0xFF}, 3},
      {"1fA", 3, false, {0x1F}, 1},      // odd: the last character is unread
      {"1g", 2, false, {0x10}, 1},       // bad second digit
      {"1f", 4, false, {0x1F}, 1},       // runs into the terminator
      {"x1f", 4, false, {}, 1},
      {"", 0, true, {}, 0},
      {"1f", 0, true, {}, 0},
      {"1f", -2, false, {}, 0},
  };
  for (const auto& c : cases) {
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    uint8_t* result = vsnmp::StrHexDecode(out, c.hex, c.hexLength);
    EXPECT_EQ(c.succeeds ? out : nullptr, result) << c.hex << " / " << c.hexLength;
    for (size_t i = 0; i < c.written.size(); ++i) {
      EXPECT_EQ(c.written[i], out[i]) << c.hex << " byte " << i;
    }
    for (size_t i = c.untouchedFrom; i < sizeof out; ++i) {
      EXPECT_EQ(0xEE, out[i]) << c.hex << " wrote byte " << i;
    }
  }
}

TEST(TextHex, DecodeReadsNoFurtherThanItsLength) {
  // Exactly sized and unterminated: the sanitizer catches a read past it.
  std::vector<char> hex = {'a', 'B', 'c'};
  std::vector<uint8_t> out(1);
  EXPECT_EQ(nullptr, vsnmp::StrHexDecode(out.data(), hex.data(), 3));
  EXPECT_EQ(0xAB, out[0]);
  EXPECT_EQ(out.data(), vsnmp::StrHexDecode(out.data(), hex.data(), 2));
}

}  // namespace
