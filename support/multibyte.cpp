#include "support/multibyte.h"

#include <cstring>

namespace vsnmp {
namespace {

thread_local char* tokenPosition = nullptr;

// Lower-casing of a to z only, matching the comparison of the run-time
// library: the order of a letter against '_' or '^' follows its lower case.
unsigned char FoldLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

const char* StrMbFind(const char* text, const char* sought) {
  return std::strstr(text, sought);
}

const char* StrMbChar(const char* text, uint32_t ch) {
  if (ch > 0xFF) return nullptr;
  return std::strchr(text, static_cast<int>(static_cast<unsigned char>(ch)));
}

char* StrMbToken(char* text, const char* delimiters) {
  char* p = text != nullptr ? text : tokenPosition;
  if (p == nullptr) return nullptr;
  p += std::strspn(p, delimiters);
  if (*p == '\0') {
    tokenPosition = p;
    return nullptr;
  }
  char* token = p;
  p += std::strcspn(p, delimiters);
  if (*p != '\0') *p++ = '\0';
  tokenPosition = p;
  return token;
}

int32_t StrMbCompareNoCase(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char ca = FoldLower(static_cast<unsigned char>(a[i]));
    const unsigned char cb = FoldLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') break;
  }
  return 0;
}

}  // namespace vsnmp
