// Whole-text wildcard matching: '*' stands for any run of characters, the
// empty run included, and '?' for any one character. Quotes in a pattern
// protect blanks and other characters; they do not take the meaning away
// from a '*' or '?' inside them.
#ifndef VANTSNMP_SUPPORT_WILDCARD_H
#define VANTSNMP_SUPPORT_WILDCARD_H

#include <cstdint>

namespace vsnmp {

// Longest pattern once its quotes are removed, and the buffer that holds it.
inline constexpr int32_t kWildPatternMax = 80;
inline constexpr int32_t kWildPatternBuffer = kWildPatternMax + 1;

// 1 when the whole of text matches pattern, 0 when it does not or when the
// pattern is refused (an unclosed quote, more than kWildPatternMax
// characters without its quotes). caseSensitive 0 ignores the case of a to
// z. Works in a fixed buffer on the stack.
//   StrWildMatch("a*b", "aXYb", 1) == 1;  StrWildMatch("a*b", "aXbY", 1) == 0
//   StrWildMatch("'a b'*", "a bc", 1) == 1
int32_t StrWildMatch(const char* pattern, const char* text, int32_t caseSensitive);

// Copies in into out (kWildPatternBuffer bytes) without its quotes: a single
// or double quote opens a run that ends at the next quote of the same kind;
// both quotes are dropped and everything between is copied, a quote of the
// other kind included. 0, or -1 for a run that is never closed and for more
// than kWildPatternMax characters; out is then not to be used.
int32_t StrUnquotePattern(char* out, const char* in);

// The matcher on an unquoted pattern, which must already be upper-cased when
// caseSensitive is 0 (the text is upper-cased as it is read). Runs in time
// proportional to the product of the lengths, however many stars the
// pattern holds.
int32_t StrMatchWild(const char* pattern, const char* text, int32_t caseSensitive);

// Compares n characters of text with pattern: a pattern '?' matches any
// character but the terminator, every other pattern character only itself,
// the text character upper-cased first when caseSensitive is 0. 1 or 0.
int32_t StrMatchRun(const char* pattern, const char* text, int32_t n,
                    int32_t caseSensitive);

// Index of the first '*' in pattern, -1 when there is none.
int32_t StrStarIndex(const char* pattern);

// Number of characters in pattern other than '*': the least text a pattern
// can match.
int32_t StrCountNonStar(const char* pattern);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_WILDCARD_H
