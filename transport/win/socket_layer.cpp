// Windows Sockets under the transport. Windows' fd_set is a counted array
// of handles, not a bitmap, so select on one socket is safe whatever the
// handle's value.
#include "transport/socket_layer.h"
#include "transport/socket_seam.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstring>

#include "frame/vantsnmp.h"

namespace vsnmp {

namespace {

// The one place where Windows Sockets errors become the library's codes.
int32_t SOCKStatusFromError(int error) {
  switch (error) {
    case WSAEINTR:
      return SOCK_INTERRUPTED;
    case WSAEWOULDBLOCK:
      return SOCK_WOULDBLOCK;
    case WSAEMSGSIZE:
      return SNMP_ERR_TOOBIG;
    // What an ICMP message about an earlier send turns into: Windows hands
    // it to the next receive on the socket (WSAECONNRESET for a port
    // unreachable, WSAENETRESET for a time exceeded).
    case WSAECONNRESET:
    case WSAENETRESET:
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return SOCK_NETWORK_ERROR;
    default:
      return SNMP_ERR_BADARG;
  }
}

// The IPX family in Windows Sockets' numbering; an IPX socket address is
// 14 bytes: family, 4-byte network, 6-byte node, 2-byte socket number.
constexpr u_short kFamilyIpx = 6;
constexpr int kIpxAddrSize = 14;

thread_local uint64_t waitCalls = 0;

// Writes the sender's address in the record's 16-byte form. A dual-stack
// IPv6 socket reports an IPv4 peer as ::ffff:a.b.c.d, whose IPv4 part lies
// beyond the 16 bytes; it is given as the IPv4 address it stands for, the
// form in which the caller wrote the agent's address.
void SOCKSenderForm(const sockaddr_storage& from, int size, uint8_t* sender) {
  std::memset(sender, 0, XPORT_SOCKADDR_SIZE);
  if (from.ss_family == AF_INET6 &&
      size >= static_cast<int>(sizeof(sockaddr_in6))) {
    const auto& six = reinterpret_cast<const sockaddr_in6&>(from);
    if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
      sockaddr_in four{};
      four.sin_family = AF_INET;
      four.sin_port = six.sin6_port;
      std::memcpy(&four.sin_addr, &six.sin6_addr.s6_addr[12], 4);
      std::memcpy(sender, &four, sizeof(four));
      return;
    }
  }
  size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  if (n > XPORT_SOCKADDR_SIZE) n = XPORT_SOCKADDR_SIZE;
  std::memcpy(sender, &from, n);
}

uint64_t MonotonicMicros() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// One select for readability on socket alone: above 0 when readable, 0
// when the time ran out, SOCKET_ERROR when it failed.
int SOCKSelectReadable(uint32_t socket, uint64_t timeoutUs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  timeval limit{};
  const uint64_t seconds = timeoutUs / 1000000u;
  limit.tv_sec = seconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<long>(seconds);
  limit.tv_usec = static_cast<long>(timeoutUs % 1000000u);
  return select(0, &readable, nullptr, nullptr, &limit);
}

}  // namespace

int32_t SOCKWaitReadable(uint32_t socket, uint64_t timeoutUs) {
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->waitReadable(seam->context, socket, timeoutUs);
  }
  const uint64_t start = MonotonicMicros();
  uint64_t left = timeoutUs;
  for (;;) {
    ++waitCalls;
    const int ready = SOCKSelectReadable(socket, left);
    if (ready > 0) return SNMP_OK;
    if (ready < 0 &&
        SOCKStatusFromError(WSAGetLastError()) != SOCK_INTERRUPTED) {
      return SNMP_ERR_BADARG;
    }
    // select may come back before its time (its timer has a coarse
    // resolution on some systems); never report an expiry before the whole
    // wait has passed, and sleep out the rest.
    const uint64_t spent = MonotonicMicros() - start;
    if (spent >= timeoutUs) return SNMP_ERR_NODATA;
    left = timeoutUs - spent;
    // A remainder below a millisecond may be rounded down to nothing.
    if (left < 1000u) left = 1000u;
  }
}

uint64_t SOCKWaitCallsForTest() { return waitCalls; }

namespace {

// A stream socket passed by mistake reads 0 bytes once its peer has closed,
// and again on every later read: that is the end of the stream, not an
// empty datagram, and taking it for one would keep a wait spinning on it
// until its deadline. Asked only when 0 bytes came, which is rare.
bool SOCKIsStream(uint32_t socket) {
  int type = 0;
  int size = sizeof(type);
  return getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_TYPE,
                    reinterpret_cast<char*>(&type), &size) == 0 &&
         type == SOCK_STREAM;
}

}  // namespace

int32_t SOCKReceiveFrom(uint32_t socket, uint8_t* buffer, uint16_t capacity,
                        uint16_t* received, uint8_t* sender) {
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->receiveFrom(seam->context, socket, buffer, capacity, received,
                             sender);
  }
  // recvfrom blocks on a blocking socket with nothing queued, and Windows
  // has no per-call flag against it; the socket's mode is the caller's to
  // choose. So look first, without waiting: a datagram that another reader
  // took after the wait reported it gives SOCK_WOULDBLOCK instead of
  // holding the caller past the wait. Only a reader that takes it in the
  // instant between this look and the receive could still hold this one
  // until the next datagram: a socket serves one request at a time.
  // (FIONREAD cannot decide it: it reads 0 for an empty datagram as for an
  // empty socket.)
  const int ready = SOCKSelectReadable(socket, 0);
  if (ready == 0) return SOCK_WOULDBLOCK;
  if (ready < 0) {
    const int32_t status = SOCKStatusFromError(WSAGetLastError());
    return status == SOCK_INTERRUPTED ? SOCK_WOULDBLOCK : SNMP_ERR_BADARG;
  }
  sockaddr_storage from{};
  int fromSize = sizeof(from);
  // Not repeated when interrupted: the look above would have to be made
  // again, and the transport's wait does that.
  const int got =
      recvfrom(static_cast<SOCKET>(socket), reinterpret_cast<char*>(buffer),
               capacity, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
  int32_t status = SNMP_OK;
  if (got == SOCKET_ERROR) {
    // WSAEMSGSIZE: the datagram was longer than the buffer; Windows has
    // discarded the rest of it, and the sender is known.
    status = SOCKStatusFromError(WSAGetLastError());
    if (status == SOCK_INTERRUPTED) status = SOCK_WOULDBLOCK;
    if (status != SNMP_ERR_TOOBIG && status != SOCK_WOULDBLOCK &&
        status != SOCK_NETWORK_ERROR) {
      status = SNMP_ERR_BADARG;
    }
    if (status != SNMP_ERR_TOOBIG) return status;
  }
  if (got == 0 && SOCKIsStream(socket)) return SNMP_ERR_BADARG;
  if (sender != nullptr) SOCKSenderForm(from, fromSize, sender);
  if (status != SNMP_OK) return status;
  if (got == 0) return SOCK_EMPTY_DATAGRAM;
  *received = static_cast<uint16_t>(got);
  return SNMP_OK;
}

int32_t SOCKSendTo(uint32_t socket, const uint8_t* data, uint16_t length,
                   const uint8_t* destination, int32_t flags) {
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->sendTo(seam->context, socket, data, length, destination, flags);
  }
  sockaddr_storage to{};
  std::memcpy(&to, destination, XPORT_SOCKADDR_SIZE);
  int sent;
  do {
    sent = sendto(static_cast<SOCKET>(socket),
                  reinterpret_cast<const char*>(data), length, flags,
                  reinterpret_cast<const sockaddr*>(&to), XPORT_SOCKADDR_SIZE);
  } while (sent == SOCKET_ERROR &&
           SOCKStatusFromError(WSAGetLastError()) == SOCK_INTERRUPTED);
  return sent == static_cast<int>(length) ? SNMP_OK : SNMP_ERR_BADARG;
}

void SOCKBindIpxAny(uint32_t socket) {
  sockaddr_storage local{};
  reinterpret_cast<sockaddr*>(&local)->sa_family = kFamilyIpx;
  // Ignored on purpose: it fails harmlessly on a bound or non-IPX socket.
  (void)bind(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&local),
             kIpxAddrSize);
}

bool SOCKBroadcastEnabled(uint32_t socket) {
  BOOL on = FALSE;
  int size = sizeof(on);
  if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_BROADCAST,
                 reinterpret_cast<char*>(&on), &size) != 0) {
    return false;
  }
  return on != FALSE;
}

}  // namespace vsnmp
