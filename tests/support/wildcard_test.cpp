#include "support/wildcard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct MatchCase {
  const char* pattern;
  const char* text;
  int32_t caseSensitive;
  int32_t expect;
};

TEST(Wildcard, WildMatch) {
  const std::string a80(80, 'a');
  const std::string a81(81, 'a');
  const MatchCase cases[] = {
      {"*", "", 1, 1},
      {"?", "", 1, 0},
      {"", "", 1, 1},
      {"", "a", 1, 0},
      {"a*b", "aXYb", 1, 1},
      {"a*b", "ab", 1, 1},
      {"a*b", "aXbY", 1, 0},
      {"A?B", "axb", 0, 1},
      {"A?B", "axb", 1, 0},
      {"abc", "ABC", 0, 1},
      {"ABC", "abc", 1, 0},
      {"*.TXT", "readme.txt", 0, 1},
      {"[a]", "[A]", 0, 1},
      {"abc", "abcd", 1, 0},
      {"abc", "ab", 1, 0},
      {"a*", "a", 1, 1},
      {"*a", "ba", 1, 1},
      {"*a", "ab", 1, 0},
      {"a**b", "ab", 1, 1},
      {"*?", "", 1, 0},
      {"*?", "x", 1, 1},
      {"?*?", "x", 1, 0},
      // Several stars: the matcher has to try more than the first place.
      {"*a*b*c", "xxaxxbxxc", 1, 1},
      {"*a*b*c", "xxaxxcxxb", 1, 0},
      {"*ab*ab", "abab", 1, 1},
      {"*ab*ab", "aab", 1, 0},
      {"a*ab", "aab", 1, 1},
      {"*aab", "aaab", 1, 1},
      {"*a?c*", "abab-abc", 1, 1},
      {"?*b?*", "abxb", 1, 1},
      // Quotes protect blanks and go; stars inside them keep their meaning.
      {"'a b'", "a b", 1, 1},
      {"\"a b\"c", "a bc", 1, 1},
      {"x' 'y", "x y", 1, 1},
      {"'*'", "anything", 1, 1},
      {"'a?'", "ab", 1, 1},
      {"'a\"b'", "a\"b", 1, 1},
      {"\"it's\"", "it's", 1, 1},
      {"'A B'", "a b", 0, 1},
      {"''", "", 1, 1},
      // Refused patterns match nothing, not even what they would spell.
      {"a'b", "ab", 1, 0},
      {"'*", "", 1, 0},
      {a80.c_str(), a80.c_str(), 1, 1},
      {a81.c_str(), a81.c_str(), 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expect, vsnmp::StrWildMatch(c.pattern, c.text, c.caseSensitive))
        << "pattern '" << c.pattern << "' text '" << c.text << "' case " << c.caseSensitive;
  }
}

TEST(Wildcard, UnquotePattern) {
  const std::string a78(78, 'a');
  const std::string a79(79, 'a');
  const std::string a80(80, 'a');
  const struct {
    std::string in;
    int32_t result;
    std::string out;  // checked when the result is 0
  } cases[] = {
      {"a'b c'd", 0, "ab cd"},
      {"\"x'y\"", 0, "x'y"},
      {"''\"\"", 0, ""},
      {"*?", 0, "*?"},
      {"'", -1, ""},
      {"ab\"cd", -1, ""},
      {a80, 0, a80},
      {a80 + "a", -1, ""},
      {a78 + "'bc'", 0, a78 + "bc"},  // the run fills it exactly
      {a79 + "'bc'", -1, ""},         // the run's second character would be the 81st
      {a80 + "''", -1, ""},           // left over, even though it adds nothing
  };
  for (const auto& c : cases) {
    // Exactly the documented size, so the sanitizer catches an 82nd byte.
    std::vector<char> out(vsnmp::kWildPatternBuffer, '#');
    EXPECT_EQ(c.result, vsnmp::StrUnquotePattern(out.data(), c.in.c_str())) << c.in;
    if (c.result == 0) {
      EXPECT_EQ(c.out, std::string(out.data())) << c.in;
    }
  }
}

TEST(Wildcard, Helpers) {
  EXPECT_EQ(-1, vsnmp::StrStarIndex("abc"));
  EXPECT_EQ(0, vsnmp::StrStarIndex("*a*"));
  EXPECT_EQ(2, vsnmp::StrStarIndex("ab*c*"));
  EXPECT_EQ(0, vsnmp::StrCountNonStar("**"));
  EXPECT_EQ(3, vsnmp::StrCountNonStar("a*?*b"));
  EXPECT_EQ(1, vsnmp::StrMatchRun("A?C", "axc", 3, 0));
  EXPECT_EQ(0, vsnmp::StrMatchRun("A?C", "axc", 3, 1));
  EXPECT_EQ(0, vsnmp::StrMatchRun("ab?", "ab", 3, 1)) << "'?' is no terminator";
  EXPECT_EQ(1, vsnmp::StrMatchRun("ab", "ab", 3, 1)) << "terminators take part";
  EXPECT_EQ(1, vsnmp::StrMatchRun("xyz", "abc", 0, 1));
}

// The matcher as it is usually written down: the head before the first star
// matches the start of the text, then the rest of the pattern is tried
// against every remainder that leaves room for its non-star characters,
// from the longest shift down. Exponential in the number of stars, so only
// for short cases, but plainly right.
int32_t Reference(const char* pattern, const char* text, int32_t caseSensitive) {
  const int32_t star = vsnmp::StrStarIndex(pattern);
  const int32_t head = star < 0 ? static_cast<int32_t>(std::strlen(pattern)) + 1 : star;
  const int32_t textLength = static_cast<int32_t>(std::strlen(text));
  if (head > 0) {
    if (head > textLength + 1) return 0;
    if (!vsnmp::StrMatchRun(pattern, text, head, caseSensitive)) return 0;
  }
  if (star < 0) return 1;
  const char* tail = pattern + star;
  while (*tail == '*') ++tail;
  if (*tail == '\0') return 1;
  const char* rest = text + head;
  const int32_t m = vsnmp::StrCountNonStar(tail);
  const int32_t r = static_cast<int32_t>(std::strlen(rest));
  for (int32_t j = r - m; j >= 0; --j) {
    if (Reference(tail, rest + j, caseSensitive)) return 1;
  }
  return 0;
}

TEST(Wildcard, AgreesWithTheBacktrackingMatcher) {
  std::mt19937 random(20261222);
  const char patternChars[] = "ab*?";
  const char textChars[] = "abAB";
  int matches = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string pattern(random() % 9, ' ');
    for (char& ch : pattern) ch = patternChars[random() % 4];
    std::string text(random() % 10, ' ');
    for (char& ch : text) ch = textChars[random() % 4];
    const int32_t caseSensitive = static_cast<int32_t>(random() % 2);
    std::string prepared = pattern;
    if (caseSensitive == 0) {
      for (char& ch : prepared) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const int32_t expect = Reference(prepared.c_str(), text.c_str(), caseSensitive);
    matches += expect;
    ASSERT_EQ(expect, vsnmp::StrMatchWild(prepared.c_str(), text.c_str(), caseSensitive))
        << "pattern '" << prepared << "' text '" << text << "' case " << caseSensitive;
    ASSERT_EQ(expect, vsnmp::StrWildMatch(pattern.c_str(), text.c_str(), caseSensitive))
        << "pattern '" << pattern << "' text '" << text << "' case " << caseSensitive;
  }
  // Both outcomes are well represented, so agreement means something.
  EXPECT_GT(matches, 2000);
  EXPECT_LT(matches, 38000);
}

TEST(Wildcard, ManyStarsOnALongTextFinish) {
  // Trying every place for every star would take longer than the universe
  // has; the answer is plain once the last segment cannot match.
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string text(4000, 'a');
  EXPECT_EQ(0, vsnmp::StrMatchWild(pattern.c_str(), text.c_str(), 1));
  EXPECT_EQ(1, vsnmp::StrMatchWild(pattern.c_str(), (text + "b").c_str(), 1));
}

}  // namespace
