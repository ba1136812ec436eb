/*
 * Translates addresses between the poller's form and the system's, swapping the port to and from
 * network byte order. An IPv4 address bound for an IPv6 socket gains the mapped prefix and loses
 * it on the way back, so a target and the sender of its answer compare in one form.
 */
#include "poll/sockaddr_form.h"

#include <cstring>

namespace vsnmp::poll {

int PollToSockaddr(const VsnmpPollAddress& address, bool six, sockaddr_storage* out) {
  // The first ten bytes of a mapped address and the flow label rely on this zeroing; nothing below
  // sets them.
  std::memset(out, 0, sizeof *out);
  if (address.family == VSNMP_POLL_FAMILY_IPV4 && !six) {
    auto* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.bytes, 4);
    return static_cast<int>(sizeof *in);
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(address.port);
  if (address.family == VSNMP_POLL_FAMILY_IPV4) {
    in6->sin6_addr.s6_addr[10] = 0xFF;
    in6->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&in6->sin6_addr.s6_addr[12], address.bytes, 4);
  } else {
    std::memcpy(&in6->sin6_addr, address.bytes, 16);
    in6->sin6_scope_id = address.scopeId;
  }
  return static_cast<int>(sizeof *in6);
}

void PollFromSockaddr(const sockaddr_storage& from, VsnmpPollAddress* out) {
  std::memset(out, 0, sizeof *out);
  if (from.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(from);
    out->family = VSNMP_POLL_FAMILY_IPV4;
    out->port = ntohs(in.sin_port);
    std::memcpy(out->bytes, &in.sin_addr, 4);
  } else if (from.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(from);
    out->port = ntohs(in6.sin6_port);
    const uint8_t* b = in6.sin6_addr.s6_addr;
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, kMapped, 12) == 0) {
      out->family = VSNMP_POLL_FAMILY_IPV4;
      std::memcpy(out->bytes, b + 12, 4);
    } else {
      out->family = VSNMP_POLL_FAMILY_IPV6;
      std::memcpy(out->bytes, b, 16);
      out->scopeId = in6.sin6_scope_id;
    }
  }
}

}  // namespace vsnmp::poll
