/*
 * Exercises helpers that edit a NUL-terminated text in place. Nearly all checks pass a text
 * through one wrapper, which copies it to the heap, applies the operation and returns what then
 * stands before the terminator. That lets tables of input and expected output describe the
 * behaviour. Blank skipping changes nothing, so it is checked directly by the pointer it returns.
 */
#include "support/text_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs an in-place operation on an exactly sized heap copy, so that the
// sanitizer catches any read or write past the terminator.
template <typename Op>
std::string InPlace(const std::string& text, Op op) {
  // There is no spare room, so an operation may keep or shorten the text but not lengthen it.
  // Expanding "a\\nb" fits because backslash and n, two characters, become CR and LF.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  op(buf.data());
  return std::string(buf.data());
}

struct Case {
  const char* in;
  const char* out;
};

TEST(TextLines, SkipBlanks) {
  const struct {
    const char* text;
    size_t offset;
  } cases[] = {{"abc", 0}, {"  \tabc", 3}, {" \t ", 3}, {"", 0}, {"\r a", 0}, {" \n", 1}};
  // Two char pointers are compared by address here, so the result has to point into the argument
  // itself.
  for (const auto& c : cases) EXPECT_EQ(c.text + c.offset, vsnmp::StrSkipBlanks(c.text)) << c.text;
}

TEST(TextLines, CutLine) {
  const Case cases[] = {{"ab\rcd", "ab"}, {"ab\ncd\r", "ab"}, {"\nab", ""}, {"ab ", "ab "}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, InPlace(c.in, vsnmp::StrCutLine)) << c.in;
  }
}

TEST(TextLines, TrimLine) {
  const Case cases[] = {
      {" a \t\r\nb", " a"}, {"a  ", "a"}, {"  ", ""},   {"a b", "a b"},
      {"\t a\t", "\t a"},   {"\r", ""},   {"a\t\n ", "a"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, InPlace(c.in, vsnmp::StrTrimLine)) << c.in;
  }
}

TEST(TextLines, ExpandEscapes) {
  const Case cases[] = {
      {"a\\nb", "a\r\nb"},
      {"a\\tb", "a\tb"},
      {"\\t\\t", "\t\t"},
      {"a\\tb\\nc\\t", "a\tb\r\nc\t"},
      {"\\n\\n", "\r\n\r\n"},
      {"\\\\n", "\\\\n"},           // an escaped backslash starts nothing
      {"a\\xb", "a\\xb"},
      {"ab\\", "ab\\"},
      {"a\r\\n", "a\r\\n"},         // only the first line
      {"a\n\\t", "a\n\\t"},
      {"a\\\rb\\n", "a\\\rb\r\n"},  // an escaped CR does not end the line
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, InPlace(c.in, vsnmp::StrExpandEscapes)) << c.in;
  }
}

TEST(TextLines, FoldingRoundTrips) {
  // The literal is split before b because b is a hex digit and would otherwise be read as part of
  // the \xC1 escape. CR folds to 0xC0 and LF to 0xC1.
  EXPECT_EQ("a\xC0\xC1" "b\xC1", InPlace("a\r\nb\n", vsnmp::StrFoldLineBreaks));
  EXPECT_EQ("a\r\nb", InPlace("a\xC0\xC1" "b", vsnmp::StrUnfoldLineBreaks));
  const std::string text = "x\r\ny\rz\n";
  EXPECT_EQ(text, InPlace(text, [](char* t) {
              vsnmp::StrUnfoldLineBreaks(vsnmp::StrFoldLineBreaks(t));
            }));
  // A fold byte that was there before folding comes back as a line end.
  EXPECT_EQ("\r\r", InPlace("\xC0\r", [](char* t) {
              vsnmp::StrUnfoldLineBreaks(vsnmp::StrFoldLineBreaks(t));
            }));
}

TEST(TextLines, BlankUnsafeOnEveryByte) {
  // Byte 0 is left out because it would be the terminator.
  for (int b = 1; b < 256; ++b) {
    const char in[2] = {static_cast<char>(b), '\0'};
    const bool unsafe = b < 0x20 || b >= 0x7F || b == '<' || b == '>';
    EXPECT_EQ(unsafe ? " " : std::string(in), InPlace(in, vsnmp::StrBlankUnsafe)) << "byte " << b;
  }
}

TEST(TextLines, ReplaceChar) {
  EXPECT_EQ("a/b/c/", InPlace("a\\b\\c\\", [](char* t) { vsnmp::StrReplaceChar(t, '\\', '/'); }));
  EXPECT_EQ("abc", InPlace("abc", [](char* t) { vsnmp::StrReplaceChar(t, 'x', 'y'); }));
}

}  // namespace
