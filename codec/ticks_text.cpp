#include "codec/ticks_text.h"

#include "codec/number_text.h"

namespace vsnmp {

namespace {

// "<n> <unit>" with an "s" unless n is exactly 1.
void Unit(NumberText& text, uint32_t n, const char* unit, uint32_t unitLength) {
  text.Unsigned(n).Chars(unit, unitLength);
  if (n != 1) text.Chars("s", 1);
}

}  // namespace

char* Ticks2Text(char* buf, int32_t capacity, uint32_t ticks) {
  if (capacity > static_cast<int32_t>(kTicksTextMaxChars)) {
    // Room for any value: nothing is cut.
    const uint32_t n = TicksTextAt(buf, ticks);
    buf[n] = '\0';
    buf[capacity - 1] = '\0';
    return buf;
  }
  NumberText text(buf, capacity);
  Unit(text, ticks / 8640000u, " day", 4);
  text.Chars(", ", 2);
  Unit(text, (ticks / 360000u) % 24u, " hour", 5);
  text.Chars(", ", 2);
  Unit(text, (ticks / 6000u) % 60u, " minute", 7);
  text.Chars(", ", 2);
  text.Unsigned((ticks / 100u) % 60u).Chars(".", 1).TwoDigits(ticks % 100u);
  text.Chars(" seconds", 8).EndAsFormat();
  return buf;
}

}  // namespace vsnmp
