#include "codec/ticks_text.h"

#include "support/text_core.h"

namespace vsnmp {

namespace {

const char* Plural(unsigned n) { return n == 1 ? "" : "s"; }

}  // namespace

char* Ticks2Text(char* buf, int32_t capacity, uint32_t ticks) {
  const unsigned days = ticks / 8640000u;
  const unsigned hours = (ticks / 360000u) % 24u;
  const unsigned minutes = (ticks / 6000u) % 60u;
  const unsigned seconds = (ticks / 100u) % 60u;
  const unsigned hundredths = ticks % 100u;
  StrFormat(buf, capacity, "%u day%s, %u hour%s, %u minute%s, %u.%02u seconds",
            days, Plural(days), hours, Plural(hours), minutes, Plural(minutes),
            seconds, hundredths);
  return buf;
}

}  // namespace vsnmp
