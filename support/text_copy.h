// Small copying helpers over the bounded copy of text_core.h.
#ifndef VANTSNMP_SUPPORT_TEXT_COPY_H
#define VANTSNMP_SUPPORT_TEXT_COPY_H

#include <cstdint>

namespace vsnmp {

// One zero byte in static storage, the same on every call. Read only.
const char* StrEmpty();

// StrCopy with the capacity as second argument: as much of src as fits,
// zero-filled, dst[capacity - 1] zero. Returns dst. StrCopySized2 is the
// same operation under a second name.
char* StrCopySized(char* dst, int32_t capacity, const char* src);
char* StrCopySized2(char* dst, int32_t capacity, const char* src);

// Copies src with its terminator into the bytes just before end, so that the
// terminator lands at end - 1, and returns end - (strlen(src) + 1). That
// many bytes must lie before end. src may overlap the destination.
char* StrPlaceBefore(char* end, const char* src);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_COPY_H
