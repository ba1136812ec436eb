#include "support/text_lines.h"

#include <cstring>

namespace vsnmp {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool IsLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

}  // namespace

const char* StrSkipBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

char* StrCutLine(char* text) {
  char* p = text;
  while (*p != '\0' && !IsLineEnd(*p)) ++p;
  *p = '\0';
  return text;
}

char* StrTrimLine(char* text) {
  char* p = text;
  char* blankRun = nullptr;
  for (; *p != '\0' && !IsLineEnd(*p); ++p) {
    if (IsBlank(*p)) {
      if (blankRun == nullptr) blankRun = p;
    } else {
      blankRun = nullptr;
    }
  }
  *p = '\0';
  if (blankRun != nullptr) *blankRun = '\0';
  return text;
}

void StrExpandEscapes(char* text) {
  char* p = text;
  while (*p != '\0' && !IsLineEnd(*p)) {
    if (*p != '\\') {
      ++p;
      continue;
    }
    const char next = p[1];
    if (next == '\0') return;
    if (next == 'n') {
      p[0] = '\r';
      p[1] = '\n';
      p += 2;
    } else if (next == 't') {
      p[0] = '\t';
      // Close the gap the t leaves; the terminator moves with the rest.
      std::memmove(p + 1, p + 2, std::strlen(p + 2) + 1);
      p += 1;
    } else {
      // The escaped character is passed over unexamined: it neither starts
      // an escape of its own nor ends the line.
      p += 2;
    }
  }
}

char* StrFoldLineBreaks(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') {
      *p = kFoldedCr;
    } else if (*p == '\n') {
      *p = kFoldedLf;
    }
  }
  return text;
}

char* StrUnfoldLineBreaks(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == kFoldedCr) {
      *p = '\r';
    } else if (*p == kFoldedLf) {
      *p = '\n';
    }
  }
  return text;
}

void StrBlankUnsafe(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    // As a signed byte every value 0x80 to 0xFF is below 0x20 too.
    const signed char s = static_cast<signed char>(*p);
    if (s < 0x20 || s == 0x7F || *p == '<' || *p == '>') *p = ' ';
  }
}

void StrReplaceChar(char* text, char from, char to) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == from) *p = to;
  }
}

}  // namespace vsnmp
