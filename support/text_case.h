// Upper-casing as the default locale does it: a to z become A to Z and every
// other byte stays. Deliberately independent of the process's locale, so
// that case-insensitive searching and matching give the same answer in
// every process, whatever locale its other code has set.
#ifndef VANTSNMP_SUPPORT_TEXT_CASE_H
#define VANTSNMP_SUPPORT_TEXT_CASE_H

namespace vsnmp {

constexpr char StrUpperChar(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Upper-cases text in place; returns text.
inline char* StrUpper(char* text) {
  for (char* p = text; *p != '\0'; ++p) *p = StrUpperChar(*p);
  return text;
}

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_CASE_H
