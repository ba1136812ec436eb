/*
 * Checks which bytes may stand in a name, and two functions that build URL text in a caller's
 * buffer. The byte test is compared with a simple model over all 256 values. The builders write
 * into an array filled with '#', so each row proves both the text and that nothing at or beyond
 * the capacity was touched. The capacity counts the terminator.
 */
#include "support/text_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextNames, NameCharOnEveryByte) {
  const std::string reserved = "\"*+,/:;<=>?[\\]|~";
  ASSERT_EQ(16u, reserved.size());
  for (int b = 0; b < 256; ++b) {
    const bool printable = b >= 0x21 && b <= 0x7E;
    const bool expect = printable && reserved.find(static_cast<char>(b)) == std::string::npos;
    EXPECT_EQ(expect ? 1 : 0, vsnmp::StrIsNameChar(static_cast<char>(b))) << "byte " << b;
  }
}

TEST(TextNames, IsName) {
  const struct {
    const char* text;
    int32_t expect;
  } cases[] = {
      {"", 0},        {"Host-01_a.b@c", 1}, {"a b", 0}, {"a~", 0},
      {"caf\xE9", 0}, {"x", 1},             {"a,b", 0}, {"\x7F", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expect, vsnmp::StrIsName(c.text)) << c.text;
  EXPECT_EQ(0, vsnmp::StrIsName(nullptr));
}

TEST(TextNames, UrlEscape) {
  // In "ab c" with capacity 5 the escape would need 2 + 3 + 1 = 6 bytes, so the output ends at
  // "ab" although the c alone would fit. "ab cd" with capacity 6 has room for exactly "ab%20" and
  // the terminator.
  const struct {
    const char* src;
    uint32_t capacity;
    const char* expect;
  } cases[] = {
      {" \xE9", 16, "%20%E9"},
      {"%\x7F", 8, "%\x7F"},  // percent and DEL pass as they are
      {" ", 4, "%20"},
      {" ", 3, ""},  // an escape is never split
      {" ", 1, ""},
      {"ab c", 5, "ab"},  // it stops at the escape, not just before the end
      {"ab cd", 6, "ab%20"},
      {"abc", 3, "ab"},
      {"\x01\x1F\x80\xFF", 16, "%01%1F%80%FF"},
      {" &^<>{}[]/\\\t\"'|~", 64, "%20%26%5E%3C%3E%7B%7D%5B%5D%2F%5C%09%22%27%7C%7E"},
      {"a-b_c.d@e=f", 64, "a-b_c.d@e=f"},
  };
  for (const auto& c : cases) {
    char out[80];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(out, vsnmp::StrUrlEscape(out, c.src, c.capacity));
    EXPECT_STREQ(c.expect, out) << c.src << " cap " << c.capacity;
    for (size_t i = c.capacity; i < sizeof out; ++i) {
      ASSERT_EQ('#', out[i]) << c.src << " wrote past cap " << c.capacity;
    }
  }
  // With capacity 0 not even a terminator may be written, so one character is enough to watch.
  char untouched = '#';
  vsnmp::StrUrlEscape(&untouched, "a", 0);
  EXPECT_EQ('#', untouched);
}

TEST(TextNames, MakeUrl) {
  const struct {
    const char* text;
    int32_t capacity;
    const char* expect;
  } cases[] = {
      {" \t ", 64, ""},
      {"", 64, ""},
      {"host.example/x", 64, "http://host.example/x"},
      {"  host  \t\r\nmore", 64, "http://host"},
      {"user@example.org", 64, "mailto:user@example.org"},
      {"\\\\server\\share\\f.txt", 64, "file:////server/share/f.txt"},
      {"C:\\dir\\f.txt", 64, "C:/dir/f.txt"},
      {"mailto:a@b", 64, "mailto:a@b"},  // a colon wins over '@'
      {"host\nx:y", 64, "host"},          // the colon is looked for in all of it
      {"abcdef", 10, "http://ab"},
      {"a", 1, ""},
  };
  for (const auto& c : cases) {
    char out[80];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(out, vsnmp::StrMakeUrl(out, c.text, c.capacity));
    EXPECT_STREQ(c.expect, out) << c.text;
    for (size_t i = static_cast<size_t>(c.capacity); i < sizeof out; ++i) {
      ASSERT_EQ('#', out[i]) << c.text << " wrote past cap " << c.capacity;
    }
  }
}

}  // namespace
