// Line, blank and character handling on zero-terminated text, in place.
// Blanks are space and TAB; a line end is CR or LF.
#ifndef VANTSNMP_SUPPORT_TEXT_LINES_H
#define VANTSNMP_SUPPORT_TEXT_LINES_H

namespace vsnmp {

// Stand-ins for CR and LF in folded text, so that a multi-line value can
// travel where line ends would be taken as record ends.
inline constexpr char kFoldedCr = static_cast<char>(0xC0);
inline constexpr char kFoldedLf = static_cast<char>(0xC1);

// The first character that is neither space nor TAB; the terminator when
// there is none.
const char* StrSkipBlanks(const char* text);
inline char* StrSkipBlanks(char* text) {
  return const_cast<char*>(StrSkipBlanks(static_cast<const char*>(text)));
}

// Ends text at its first CR or LF. Returns text.
char* StrCutLine(char* text);

// Ends text at its first CR or LF, then drops the blanks that end what is
// left; leading blanks stay. Returns text.
char* StrTrimLine(char* text);

// On the first line only (up to the first CR or LF the text already holds):
// backslash-n becomes CR LF, same length; backslash-t becomes one TAB and
// the text one shorter. A backslash before any other character keeps both,
// and that character is not examined, so "\\n" stays as it is; a backslash
// at the very end stays.
void StrExpandEscapes(char* text);

// Every CR becomes kFoldedCr and every LF kFoldedLf, through the whole
// text; unfolding reverses it (and also turns bytes 0xC0 and 0xC1 that were
// there before folding into CR and LF). Both return text.
char* StrFoldLineBreaks(char* text);
char* StrUnfoldLineBreaks(char* text);

// Every control character, every byte 0x80 to 0xFF, DEL, '<' and '>'
// becomes a space: what is left is safe to show in markup or a terminal.
void StrBlankUnsafe(char* text);

// Every occurrence of from becomes to.
void StrReplaceChar(char* text, char from, char to);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_LINES_H
