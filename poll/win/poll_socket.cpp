// Windows Sockets under the poller: a datagram at a time, and select on
// the one socket for the wait. The poller owns its socket, so it starts
// Windows Sockets itself (the system counts the starts).
#include "poll/poll_socket.h"
#include "poll/sockaddr_form.h"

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



SOCKET AsSocket(intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

// A handle of -1 owns nothing: Open undoes its own WSAStartup when it fails, so cleaning up here
// too would unbalance the count.
Socket::~Socket() {
  if (handle_ != -1) {
    closesocket(AsSocket(handle_));
    WSACleanup();
  }
}

int32_t Socket::Open(uint32_t receiveBytes) {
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
  const int asked = receiveBytes > static_cast<uint32_t>(kReceiveBufferBytes)
                        ? static_cast<int>(receiveBytes > 0x3FFFFFFFu ? 0x3FFFFFFFu : receiveBytes)
                        : kReceiveBufferBytes;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&asked), sizeof asked);
  int granted = 0;
  int length = sizeof granted;
  getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length);
  receiveBuffer_ = granted > 0 ? static_cast<uint32_t>(granted) : 0;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBufferBytes),
             sizeof kSendBufferBytes);
  handle_ = static_cast<intptr_t>(s);
  return SNMP_OK;
}

bool Socket::Reaches(const VsnmpPollAddress& address) const {
  if (address.family == VSNMP_POLL_FAMILY_IPV4) return !six_ || dualStack_;
  return address.family == VSNMP_POLL_FAMILY_IPV6 && six_;
}

// Returns how many datagrams are dealt with, not how many went out. If the third of five meets a
// full buffer the result is 2, and the caller can offer the rest again from there.
uint32_t Socket::SendBatch(const Datagram* datagrams, uint32_t count) {
  uint32_t done = 0;
  for (; done < count; ++done) {
    sockaddr_storage to;
    const int size = PollToSockaddr(datagrams[done].address, six_, &to);
    const int sent = sendto(AsSocket(handle_), reinterpret_cast<const char*>(datagrams[done].data),
                            static_cast<int>(datagrams[done].length), 0,
                            reinterpret_cast<const sockaddr*>(&to), size);
    // Any other error concerns this datagram alone, so it counts as done and cannot hold up those
    // behind it.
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
    // recvfrom overwrites size, so it is set afresh for each datagram.
    int size = sizeof from;
    const int n = recvfrom(AsSocket(handle_), reinterpret_cast<char*>(datagrams[got].data),
                           static_cast<int>(datagrams[got].capacity), 0,
                           reinterpret_cast<sockaddr*>(&from), &size);
    if (n == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      // The datagram was larger than the buffer: Windows fills the buffer, drops the rest and
      // still gives the sender, so the slot is handed on marked as truncated.
      if (error == WSAEMSGSIZE) {
        datagrams[got].length = datagrams[got].capacity;
        datagrams[got].truncated = true;
        PollFromSockaddr(from, &datagrams[got].address);
        ++got;
        continue;
      }
      // Reports about an earlier send carry no datagram; the same slot is tried again.
      if (error == WSAECONNRESET || error == WSAENETRESET) continue;
      break;
    }
    datagrams[got].length = static_cast<uint32_t>(n);
    datagrams[got].truncated = false;
    PollFromSockaddr(from, &datagrams[got].address);
    ++got;
  }
  return got;
}

// True on a timeout as well as on arrival, so the caller learns which from ReceiveBatch; false
// only when select fails. 1500 ms becomes 1 s and 500000 us, and 0 returns at once.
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
