// Words a user typed or an agent sent, made safe to echo in a message on
// a terminal: whatever could move the cursor, clear the screen or start an
// escape sequence is shown as \xNN, and text in UTF-8 stays readable.
#ifndef VANTSNMP_TOOLS_COMMON_MESSAGE_TEXT_H
#define VANTSNMP_TOOLS_COMMON_MESSAGE_TEXT_H

#include <string>

namespace vsnmp::tool {

// text for a message of one line: \n, \r, \t, \v and \f as such, other C0
// controls and DEL as \xNN, and so every byte that is not part of a
// well-formed UTF-8 character (0x9B alone is the 8-bit CSI, which many
// terminals obey) and every C1 control written in UTF-8 (U+0080 to
// U+009F, "\xC2\x9B"). Well-formed UTF-8 of printable characters stays as
// it is: "Zürich" is echoed as typed.
//   MessageEscaped("1.3.\x9B" "2J") == "1.3.\\x9B2J"
std::string MessageEscaped(const std::string& text);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_MESSAGE_TEXT_H
