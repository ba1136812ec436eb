// Text of a TimeTicks value (hundredths of a second), as the decoder stores
// it in valueText.
#ifndef VANTSNMP_CODEC_TICKS_TEXT_H
#define VANTSNMP_CODEC_TICKS_TEXT_H

#include <cstdint>

namespace vsnmp {

// "D day(s), H hour(s), M minute(s), S.HH seconds", each unit singular when
// its number is exactly 1 ("seconds" always plural), cut at capacity
// (terminator included) as a formatted print is: at most capacity - 1
// characters, a zero byte after them and at buf[capacity - 1]; a capacity
// below 1 writes nothing. Returns buf.
//   9006101 -> "1 day, 1 hour, 1 minute, 1.01 seconds"
//   0       -> "0 days, 0 hours, 0 minutes, 0.00 seconds"
char* Ticks2Text(char* buf, int32_t capacity, uint32_t ticks);

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_TICKS_TEXT_H
