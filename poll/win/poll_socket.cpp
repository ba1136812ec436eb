// Windows Sockets under the poller: a datagram at a time, and select on
// the one socket for the wait. The poller owns its socket, so it starts
// Windows Sockets itself (the system counts the starts).
#include "poll/poll_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace vsnmp::poll {
namespace {

constexpr int kReceiveBufferBytes = 4 << 20;
constexpr int kSendBufferBytes = 1 << 20;

int ToSockaddr(const VsnmpPollAddress& address, bool six, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  if (address.family == VSNMP_POLL_FAMILY_IPV4 && !six) {
    auto* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.bytes, 4);
    return sizeof *in;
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
  return sizeof *in6;
}

void FromSockaddr(const sockaddr_storage& from, VsnmpPollAddress* out) {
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

SOCKET AsSocket(intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

Socket::~Socket() {
  if (handle_ != -1) {
    closesocket(AsSocket(handle_));
    WSACleanup();
  }
}

int32_t Socket::Open() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return VSNMP_POLL_SOCKET;
  SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  if (s != INVALID_SOCKET) {
    DWORD off = 0;
    if (setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                   sizeof off) == 0) {
      dualStack_ = true;
      six_ = true;
    } else {
      // Without IPv4 beside IPv6, IPv4 is the family a fleet needs.
      closesocket(s);
      s = INVALID_SOCKET;
    }
  }
  if (s == INVALID_SOCKET) {
    s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    six_ = false;
    dualStack_ = false;
  }
  if (s == INVALID_SOCKET) {
    WSACleanup();
    return VSNMP_POLL_SOCKET;
  }
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) != 0) {
    closesocket(s);
    WSACleanup();
    return VSNMP_POLL_SOCKET;
  }
  // A port unreachable about one agent must not fail the next receive.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kReceiveBufferBytes),
             sizeof kReceiveBufferBytes);
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBufferBytes),
             sizeof kSendBufferBytes);
  handle_ = static_cast<intptr_t>(s);
  return SNMP_OK;
}

bool Socket::Reaches(const VsnmpPollAddress& address) const {
  if (address.family == VSNMP_POLL_FAMILY_IPV4) return !six_ || dualStack_;
  return address.family == VSNMP_POLL_FAMILY_IPV6 && six_;
}

uint32_t Socket::SendBatch(const Datagram* datagrams, uint32_t count) {
  uint32_t done = 0;
  for (; done < count; ++done) {
    sockaddr_storage to;
    const int size = ToSockaddr(datagrams[done].address, six_, &to);
    const int sent = sendto(AsSocket(handle_), reinterpret_cast<const char*>(datagrams[done].data),
                            static_cast<int>(datagrams[done].length), 0,
                            reinterpret_cast<const sockaddr*>(&to), size);
    if (sent == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK || error == WSAENOBUFS) break;
    }
  }
  return done;
}

uint32_t Socket::ReceiveBatch(Datagram* datagrams, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    sockaddr_storage from;
    int size = sizeof from;
    const int n = recvfrom(AsSocket(handle_), reinterpret_cast<char*>(datagrams[got].data),
                           static_cast<int>(datagrams[got].capacity), 0,
                           reinterpret_cast<sockaddr*>(&from), &size);
    if (n == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEMSGSIZE) {
        datagrams[got].length = datagrams[got].capacity;
        datagrams[got].truncated = true;
        FromSockaddr(from, &datagrams[got].address);
        ++got;
        continue;
      }
      if (error == WSAECONNRESET || error == WSAENETRESET) continue;
      break;
    }
    datagrams[got].length = static_cast<uint32_t>(n);
    datagrams[got].truncated = false;
    FromSockaddr(from, &datagrams[got].address);
    ++got;
  }
  return got;
}

bool Socket::WaitReadable(uint32_t timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(AsSocket(handle_), &readable);
  timeval wait;
  wait.tv_sec = static_cast<long>(timeoutMs / 1000);
  wait.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
  return select(0, &readable, nullptr, nullptr, &wait) != SOCKET_ERROR;
}

}  // namespace vsnmp::poll
