// Bounded operations on zero-terminated text. Every capacity is the size of
// the destination in bytes, terminator included: capacity n holds at most
// n - 1 characters and a zero byte, and no operation writes past it.
#ifndef VANTSNMP_SUPPORT_TEXT_CORE_H
#define VANTSNMP_SUPPORT_TEXT_CORE_H

#include <cstdint>

#if defined(__GNUC__)
#define VSNMP_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VSNMP_PRINTF_LIKE(fmt, args)
#endif

namespace vsnmp {

// Copies as much of src as fits, then zero-fills: all capacity bytes of dst
// are written and dst[capacity - 1] is 0. A capacity below 1 writes nothing.
// Returns dst.
char* StrCopy(char* dst, const char* src, int32_t capacity);

// Appends as much of src as fits after the text in dst, always terminated.
// The text already in dst must be shorter than capacity. Returns dst.
char* StrAppend(char* dst, const char* src, uint32_t capacity);

// printf into buf, cut at capacity - 1 characters; buf[capacity - 1] is set
// to 0 in every case. A capacity below 1 writes nothing.
void StrFormat(char* buf, int32_t capacity, const char* format, ...)
    VSNMP_PRINTF_LIKE(3, 4);

// Two upper-case hexadecimal digits per byte, then a zero byte: out must
// hold 2 * count + 1 bytes. A count of 0 or less writes the zero byte alone.
void StrHexEncode(char* out, const uint8_t* bytes, int32_t count);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TEXT_CORE_H
