/*
 * Runs one table of texts through both StrParseInt and StrParseLong, which have to agree on every
 * row.
 */
#include "support/text_number.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TextNumber, ParseIntAndLong) {
  // Hex digits are taken as a 32-bit pattern, so "0xFFFFFFFF" is -1, while decimal values out of
  // range stop at the nearest limit. After a blank or a sign the hex prefix is not recognised: "
  // 0x10" is read as decimal and ends at the x, giving 0.
  const struct {
    const char* text;
    int32_t expect;
  } cases[] = {
      {"+12", 12},          {"-12", -12},         {"12", 12},
      {"0x1F", 31},         {"0X1f", 31},         {"0xFFFFFFFF", -1},
      {"0x7fffffff", INT32_MAX},                  {"0x80000000", INT32_MIN},
      {"0xZ", 0},           {"0x", 0},            {"0x1g", 1},
      {" -5", -5},          {" \t\n42", 42},      {" 0x10", 0},  // prefix only first
      {"-0x10", 0},         {"--5", 5},           {"+-5", -5},
      {"+ 5", 5},           {"12abc", 12},        {"abc", 0},
      {"", 0},              {"0", 0},             {"007", 7},
      {"2147483647", INT32_MAX},                  {"-2147483648", INT32_MIN},
      {"99999999999", INT32_MAX},                 {" -99999999999", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expect, vsnmp::StrParseInt(c.text)) << "'" << c.text << "'";
    EXPECT_EQ(c.expect, vsnmp::StrParseLong(c.text)) << "'" << c.text << "'";
  }
}

}  // namespace
