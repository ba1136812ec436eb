/*
 * Exercises substring search, single-character search, tokenising and case-blind comparison on
 * short texts, some holding bytes above the ASCII range. The searches are checked by address
 * within the text, not by content. Tokenising keeps a position between calls: a non-null text
 * starts a scan and null continues it. Two threads are made to take turns, to show that one scan
 * does not move the other's.
 */
#include "support/multibyte.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Multibyte, Find) {
  const struct {
    const char* text;
    const char* sought;
    long offset;  // -1: not found
  } cases[] = {{"abcabc", "ca", 2}, {"abc", "", 0}, {"abc", "abcd", -1}, {"a\xE9z", "\xE9", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.offset < 0 ? nullptr : c.text + c.offset, vsnmp::StrMbFind(c.text, c.sought))
        << c.text;
  }
}

TEST(Multibyte, Char) {
  const char* text = "a:b\xE9";
  EXPECT_EQ(text + 1, vsnmp::StrMbChar(text, ':'));
  EXPECT_EQ(text + 3, vsnmp::StrMbChar(text, 0xE9));
  // Searching for 0 finds the terminator, at offset 4 after the four bytes of text, instead of
  // reporting no match.
  EXPECT_EQ(text + 4, vsnmp::StrMbChar(text, 0));
  EXPECT_EQ(nullptr, vsnmp::StrMbChar(text, 'z'));
  EXPECT_EQ(nullptr, vsnmp::StrMbChar(text, 0x100 | 'a')) << "no single byte holds it";
}

TEST(Multibyte, TokenSkipsRunsOfDelimiters) {
  char text[] = ";;a;b,,c;";
  std::vector<std::string> got;
  for (char* t = vsnmp::StrMbToken(text, ";,"); t != nullptr; t = vsnmp::StrMbToken(nullptr, ";,")) {
    got.emplace_back(t);
  }
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), got);
  EXPECT_EQ(nullptr, vsnmp::StrMbToken(nullptr, ";,")) << "stays at the end";
  // A new text starts over.
  char other[] = "x";
  EXPECT_STREQ("x", vsnmp::StrMbToken(other, ","));
}

TEST(Multibyte, TokenPositionIsKeptPerThread) {
  char mine[] = "a,b,c";
  char theirs[] = "x,y,z";
  ASSERT_STREQ("a", vsnmp::StrMbToken(mine, ","));

  // The other thread starts with no position of its own, then tokenises its
  // list in steps interleaved with ours.
  std::promise<void> theirTurn;
  std::promise<void> ourTurn;
  auto theirTurnReady = theirTurn.get_future();
  auto ourTurnReady = ourTurn.get_future();
  std::vector<std::string> seen;
  std::thread other([&] {
    const char* fresh = vsnmp::StrMbToken(nullptr, ",");
    // A std::string must not be built from a null pointer, so the expected null is recorded as a
    // readable mark.
    seen.emplace_back(fresh == nullptr ? "(null)" : fresh);
    seen.emplace_back(vsnmp::StrMbToken(theirs, ","));
    ourTurn.set_value();
    // Holds this thread after "x" until the main thread has taken "b", so a shared position would
    // show up as a wrong token on either side.
    theirTurnReady.wait();
    for (char* t = vsnmp::StrMbToken(nullptr, ","); t != nullptr; t = vsnmp::StrMbToken(nullptr, ",")) {
      seen.emplace_back(t);
    }
  });
  ourTurnReady.wait();
  EXPECT_STREQ("b", vsnmp::StrMbToken(nullptr, ","));
  theirTurn.set_value();
  // The join must come before seen is read below, since the other thread fills it without a lock.
  other.join();
  EXPECT_STREQ("c", vsnmp::StrMbToken(nullptr, ","));
  EXPECT_EQ(nullptr, vsnmp::StrMbToken(nullptr, ","));
  EXPECT_EQ((std::vector<std::string>{"(null)", "x", "y", "z"}), seen);
}

// Reduces a result to -1, 0 or 1, so the cases depend on its sign and not its size.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

// The last two rows pin down what is not folded: 0xE9 and 0xC9 stay different, and so do "[" and
// "{", though both pairs differ by 0x20 just as "a" and "A" do.
TEST(Multibyte, CompareNoCase) {
  const struct {
    const char* a;
    const char* b;
    uint32_t n;
    int sign;
  } cases[] = {
      {"0x", "0X", 2, 0},   {"abc", "ABD", 2, 0},   {"abc", "ABD", 3, -1}, {"ABD", "abc", 3, 1},
      {"ab", "abc", 3, -1}, {"abc", "abc", 100, 0}, {"x", "y", 0, 0},      {"\xE9", "\xC9", 1, 1},
      {"[", "{", 1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.sign, Sign(vsnmp::StrMbCompareNoCase(c.a, c.b, c.n))) << c.a << " / " << c.b << " / " << c.n;
  }
  // Stops at the terminator: exactly sized copies, so a read past it shows.
  const std::vector<char> a = {'a', 'B', '\0'};
  const std::vector<char> b = {'A', 'b', '\0'};
  EXPECT_EQ(0, vsnmp::StrMbCompareNoCase(a.data(), b.data(), 1000));
}

}  // namespace
