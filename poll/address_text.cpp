/*
 * Turns a numeric IPv4 or IPv6 address in text, with an optional port, into a VsnmpPollAddress.
 * AddressFromText first cuts off the port, then tries the host as dotted decimal with Four and, if
 * that fails, as IPv6 with Six, which itself calls Four for an IPv4 tail. The range parsers work
 * on [p, end) and report bad text by returning false. The result is built in a local and copied
 * out last, so a failed parse leaves the caller's struct as it was.
 */
#include "poll/address_text.h"

#include <cstring>

namespace vsnmp::poll {
namespace {

bool Decimal(const char* p, const char* end, uint32_t max, uint32_t* out) {
  // Ten digits are enough for 4294967295, and the cap keeps v far from overflowing 64 bits;
  // leading zeros count towards the ten.
  if (p == end || end - p > 10) return false;
  uint64_t v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool Four(const char* p, const char* end, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    const char* dot = p;
    while (dot < end && *dot != '.') ++dot;
    // The first three parts must end at a dot and the fourth at the end of the range, so both
    // "1.2.3" and "1.2.3.4.5" fail here.
    if ((i < 3) != (dot < end)) return false;
    uint32_t v = 0;
    // No leading zeros, which some readers take as octal.
    if (dot - p > 1 && *p == '0') return false;
    if (!Decimal(p, dot, 255, &v)) return false;
    bytes[i] = static_cast<uint8_t>(v);
    p = dot + 1;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups of up to four hex digits, at most one "::", an IPv4 tail.
bool Six(const char* p, const char* end, uint8_t* bytes) {
  uint16_t groups[8] = {};
  int count = 0;
  // The index in groups at which "::" stood, or -1 while none has been seen.
  int gap = -1;
  if (end - p >= 2 && p[0] == ':' && p[1] == ':') {
    gap = 0;
    p += 2;
  } else if (p < end && *p == ':') {
    return false;
  }
  while (p < end) {
    const char* q = p;
    while (q < end && *q != ':') ++q;
    if (std::memchr(p, '.', static_cast<size_t>(q - p)) != nullptr) {
      // The dotted tail must come last and fills two groups, hence at most six before it.
      if (q != end || count > 6) return false;
      uint8_t four[4];
      if (!Four(p, q, four)) return false;
      groups[count++] = static_cast<uint16_t>(four[0] << 8 | four[1]);
      groups[count++] = static_cast<uint16_t>(four[2] << 8 | four[3]);
      p = q;
      break;
    }
    if (q == p || q - p > 4 || count >= 8) return false;
    uint32_t v = 0;
    for (const char* r = p; r < q; ++r) {
      const int d = HexDigit(*r);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    groups[count++] = static_cast<uint16_t>(v);
    p = q;
    if (p == end) break;
    ++p;  // the ':'
    if (p < end && *p == ':') {
      if (gap >= 0) return false;
      gap = count;
      ++p;
    } else if (p == end) {
      return false;  // a trailing single ':'
    }
  }
  // Without "::" all eight groups must be written; with it at most seven, so that it stands for at
  // least one zero group.
  if (gap < 0 ? count != 8 : count > 7) return false;
  uint16_t full[8] = {};
  if (gap < 0) {
    std::memcpy(full, groups, sizeof full);
  } else {
    for (int i = 0; i < gap; ++i) full[i] = groups[i];
    const int tail = count - gap;
    // For "fe80::1" gap is 1 and count is 2, so the one tail group lands in full[7] and full[1] to
    // full[6] stay zero.
    for (int i = 0; i < tail; ++i) full[8 - tail + i] = groups[gap + i];
  }
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(full[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(full[i]);
  }
  return true;
}

}  // namespace

bool AddressFromText(const char* text, uint16_t defaultPort, VsnmpPollAddress* out) {
  if (text == nullptr || out == nullptr) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  VsnmpPollAddress a{};
  uint32_t port = defaultPort;
  const char* hostEnd = end;
  if (*p == '[') {
    const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(end - p)));
    if (close == nullptr) return false;
    if (close + 1 != end) {
      if (close[1] != ':' || !Decimal(close + 2, end, 65535, &port)) return false;
    }
    ++p;
    hostEnd = close;
  } else {
    const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
    // One colon: IPv4 with a port; more: IPv6 without one.
    if (colon != nullptr && std::memchr(colon + 1, ':', static_cast<size_t>(end - colon - 1)) == nullptr) {
      if (!Decimal(colon + 1, end, 65535, &port)) return false;
      hostEnd = colon;
    }
  }
  const char* percent = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(hostEnd - p)));
  if (Four(p, hostEnd, a.bytes) && percent == nullptr) {
    a.family = VSNMP_POLL_FAMILY_IPV4;
  } else {
    const char* six = percent != nullptr ? percent : hostEnd;
    if (!Six(p, six, a.bytes)) return false;
    // The scope must be a number, so "fe80::1%2" passes and a scope given as an interface name is
    // refused.
    if (percent != nullptr && !Decimal(percent + 1, hostEnd, 0xFFFFFFFFu, &a.scopeId)) return false;
    a.family = VSNMP_POLL_FAMILY_IPV6;
  }
  a.port = static_cast<uint16_t>(port);
  *out = a;
  return true;
}

}  // namespace vsnmp::poll
