#include "support/wildcard.h"

#include <cstring>

#include "support/text_case.h"

namespace vsnmp {

int32_t StrWildMatch(const char* pattern, const char* text, int32_t caseSensitive) {
  char prepared[kWildPatternBuffer];
  if (StrUnquotePattern(prepared, pattern) != 0) return 0;
  if (caseSensitive == 0) StrUpper(prepared);
  return StrMatchWild(prepared, text, caseSensitive);
}

int32_t StrUnquotePattern(char* out, const char* in) {
  int32_t n = 0;
  while (*in != '\0' && n < kWildPatternMax) {
    const char ch = *in++;
    if (ch != '\'' && ch != '"') {
      out[n++] = ch;
      continue;
    }
    for (;; ++in) {
      if (*in == '\0') return -1;
      if (*in == ch) break;
      if (n == kWildPatternMax) return -1;
      out[n++] = *in;
    }
    ++in;  // the closing quote
  }
  out[n] = '\0';
  return *in == '\0' ? 0 : -1;
}

int32_t StrMatchRun(const char* pattern, const char* text, int32_t n,
                    int32_t caseSensitive) {
  for (int32_t i = 0; i < n; ++i) {
    const char t = caseSensitive == 0 ? StrUpperChar(text[i]) : text[i];
    if (t == pattern[i]) continue;
    if (pattern[i] == '?' && t != '\0') continue;
    return 0;
  }
  return 1;
}

int32_t StrStarIndex(const char* pattern) {
  const char* star = std::strchr(pattern, '*');
  return star == nullptr ? -1 : static_cast<int32_t>(star - pattern);
}

int32_t StrCountNonStar(const char* pattern) {
  int32_t count = 0;
  for (; *pattern != '\0'; ++pattern) {
    if (*pattern != '*') ++count;
  }
  return count;
}

// The pattern is a head, then segments that stars separate, the last of
// which is anchored at the end of the text. The head must match at the
// start; each middle segment is taken at its leftmost place after the one
// before, which leaves the most text for the rest, so no later choice is
// ever undone and trying every place for every star is never needed.
int32_t StrMatchWild(const char* pattern, const char* text, int32_t caseSensitive) {
  const int32_t head = StrStarIndex(pattern);
  const int32_t textLength = static_cast<int32_t>(std::strlen(text));
  if (head < 0) {
    // No star: the terminators take part, so the text must end where the
    // pattern ends.
    const int32_t n = static_cast<int32_t>(std::strlen(pattern)) + 1;
    return n <= textLength + 1 && StrMatchRun(pattern, text, n, caseSensitive);
  }
  if (head > textLength || !StrMatchRun(pattern, text, head, caseSensitive)) return 0;
  pattern += head;
  text += head;
  // Every character of the tail other than a star takes one of the text's,
  // so a shorter remainder fails without a search.
  if (StrCountNonStar(pattern) > textLength - head) return 0;
  for (;;) {
    while (*pattern == '*') ++pattern;
    if (*pattern == '\0') return 1;
    const int32_t left = static_cast<int32_t>(std::strlen(text));
    const int32_t segment = StrStarIndex(pattern);
    if (segment < 0) {
      const int32_t n = static_cast<int32_t>(std::strlen(pattern));
      return n <= left && StrMatchRun(pattern, text + (left - n), n, caseSensitive);
    }
    int32_t at = 0;
    while (at + segment <= left && !StrMatchRun(pattern, text + at, segment, caseSensitive)) {
      ++at;
    }
    if (at + segment > left) return 0;
    text += at + segment;
    pattern += segment;
  }
}

}  // namespace vsnmp
