#include "codec/number_text.h"

#include <cstring>

namespace vsnmp {

// Only reached when n is more than the room left: keep what fits.
NumberText& NumberText::CharsCut(const char* s, uint32_t n) {
  const uint32_t take = room_ - length_ < n ? room_ - length_ : n;
  if (take > 0) std::memcpy(buf_ + length_, s, take);
  length_ += take;
  return *this;
}

// Only reached when the room left might not hold every digit: the digits
// are made in a work text and as many as fit are kept.
NumberText& NumberText::UnsignedCut(uint32_t value) {
  char work[kNumberTextMaxChars];
  char* const end = work + sizeof work;
  const char* start = DecimalBefore(end, value);
  return Chars(start, static_cast<uint32_t>(end - start));
}

}  // namespace vsnmp
