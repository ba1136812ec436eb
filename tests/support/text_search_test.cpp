/*
 * Checks lookups in the environment and in lists of key=value entries, forward and backward text
 * searches, and a test for all-zero bytes. The lookups that copy return the number of characters
 * written, without the terminator. Those that return a pointer are mostly compared by address,
 * which proves that the right occurrence was found and not merely equal text.
 */
#include "support/text_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TextSearch, GetEnvCopiesTheValueOrTheDefault) {
  char out[16];
  EXPECT_EQ(7, vsnmp::StrGetEnv("VANTSNMP_SURELY_UNSET_VARIABLE", "default", out, sizeof out));
  EXPECT_STREQ("default", out);
  // Capacity 4 holds three characters and the terminator, and the result is the cut length 3, not
  // the full 7.
  EXPECT_EQ(3, vsnmp::StrGetEnv("VANTSNMP_SURELY_UNSET_VARIABLE", "default", out, 4));
  EXPECT_STREQ("def", out);

  const char* path = std::getenv("PATH");
  if (path == nullptr) GTEST_SKIP() << "PATH is not set here";
  // The buffer fits the value exactly, so a limit that is off by one would lose the last
  // character.
  std::vector<char> big(std::strlen(path) + 1);
  EXPECT_EQ(static_cast<int32_t>(std::strlen(path)),
            vsnmp::StrGetEnv("PATH", "", big.data(), static_cast<int32_t>(big.size())));
  EXPECT_STREQ(path, big.data());
}

TEST(TextSearch, FindKeyValue) {
  // "PATHEXT=x" stands before "PATH=y" so that comparing only the length of the key would find the
  // wrong entry. The value starts after the first '=', which makes "A==b" yield "=b". The null
  // pointer ends the list.
  const char* entries[] = {"PATHEXT=x", "PATH=y", "=z", "path=w", "A==b", "E=", nullptr};
  const struct {
    const char* key;
    const char* expect;  // null: not found
  } cases[] = {
      {"PATH", "y"}, {"PATHEXT", "x"}, {"path", "w"}, {"A", "=b"}, {"E", ""},
      {"PAT", nullptr}, {"Q", nullptr}, {"PATH=", nullptr},
      {"", nullptr},  // even though an entry begins with '='
  };
  for (const auto& c : cases) {
    const char* found = vsnmp::StrFindKeyValue(c.key, entries);
    if (c.expect == nullptr) {
      EXPECT_EQ(nullptr, found) << c.key;
    } else {
      ASSERT_NE(nullptr, found) << c.key;
      EXPECT_STREQ(c.expect, found) << c.key;
    }
  }
  // The value points into the entry itself.
  EXPECT_EQ(entries[1] + 5, vsnmp::StrFindKeyValue("PATH", entries));
  EXPECT_EQ(nullptr, vsnmp::StrFindKeyValue("PATH", nullptr));
}

TEST(TextSearch, GetKeyValue) {
  const char* entries[] = {"name=value", nullptr};
  char out[8];
  EXPECT_EQ(5, vsnmp::StrGetKeyValue("name", "dflt", out, sizeof out, entries));
  EXPECT_STREQ("value", out);
  EXPECT_EQ(4, vsnmp::StrGetKeyValue("other", "dflt", out, sizeof out, entries));
  EXPECT_STREQ("dflt", out);
  EXPECT_EQ(2, vsnmp::StrGetKeyValue("name", "dflt", out, 3, entries));
  EXPECT_STREQ("va", out);
}

TEST(TextSearch, FindNoCase) {
  // '[' and '{' differ by 0x20 just as 'A' and 'a' do, and so do 0xC9 and 0xE9. Folding by that
  // bit alone would match them wrongly.
  const struct {
    const char* text;
    const char* sought;
    long offset;  // -1: not found
  } cases[] = {
      {"xxaBC", "Abc", 2}, {"abc", "", 0},       {"abc", "abcd", -1}, {"ABAB", "bab", 1},
      {"[x]", "{X}", -1},  // only letters fold
      {"ab\xE9", "\xC9", -1},
  };
  for (const auto& c : cases) {
    const char* found = vsnmp::StrFindNoCase(c.text, c.sought);
    EXPECT_EQ(c.offset < 0 ? nullptr : c.text + c.offset, found) << c.text << " / " << c.sought;
  }
}

TEST(TextSearch, FindNoCaseLooksOnlyWithinItsBounds) {
  // Found when it ends on the last character looked at; not when it begins
  // beyond it.
  std::string text(vsnmp::kFindNoCaseTextMax - 2, 'x');
  // The text is now exactly kFindNoCaseTextMax long, so its b is the last character looked at.
  text += "ab";
  EXPECT_EQ(text.c_str() + text.size() - 2, vsnmp::StrFindNoCase(text.c_str(), "AB"));
  std::string beyond(vsnmp::kFindNoCaseTextMax, 'x');
  // Here the a has index kFindNoCaseTextMax, the first position out of reach.
  beyond += "ab";
  EXPECT_EQ(nullptr, vsnmp::StrFindNoCase(beyond.c_str(), "ab"));
  // Only the first 255 characters of sought count.
  std::string sought(vsnmp::kFindNoCaseSoughtMax, 'a');
  // The two strings agree for kFindNoCaseSoughtMax characters and differ only in the next one, c
  // against b. A match at the start shows that the rest of sought is ignored.
  const std::string hay = sought + "c";
  sought += "b";
  EXPECT_EQ(hay.c_str(), vsnmp::StrFindNoCase(hay.c_str(), sought.c_str()));
}

TEST(TextSearch, FindLast) {
  // Matches may overlap: "aa" is last found in "aaa" at 1. An empty sought gives the last
  // character, offset 2 in "abc", not the terminator at 3; in an empty text it gives offset 0.
  const struct {
    const char* text;
    const char* sought;
    long offset;  // -1: not found
  } cases[] = {
      {"aaa", "aa", 1}, {"abab", "ab", 2}, {"xabx", "x", 3}, {"a", "a", 0},
      {"abc", "d", -1}, {"abc", "", 2},    {"", "", 0},      {"", "a", -1},
  };
  for (const auto& c : cases) {
    const char* found = vsnmp::StrFindLast(c.text, c.sought);
    EXPECT_EQ(c.offset < 0 ? nullptr : c.text + c.offset, found) << c.text << " / " << c.sought;
  }
}

TEST(TextSearch, IsZero) {
  const std::vector<unsigned char> zeros(3, 0);
  const std::vector<unsigned char> last = {0, 0, 1};
  EXPECT_EQ(1, vsnmp::StrIsZero(zeros.data(), 3));
  EXPECT_EQ(0, vsnmp::StrIsZero(last.data(), 3));
  // A count of 2 leaves out the 1 at index 2, and a count of 0 looks at nothing and passes.
  EXPECT_EQ(1, vsnmp::StrIsZero(last.data(), 2));
  EXPECT_EQ(1, vsnmp::StrIsZero(last.data(), 0));
}

}  // namespace
