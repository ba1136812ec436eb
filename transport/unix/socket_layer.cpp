// POSIX sockets under the transport. The wait is a poll on the one socket:
// select would write past its fd_set for descriptors at or above
// FD_SETSIZE, and callers that poll many agents hold thousands of sockets.
#include "transport/socket_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include "frame/vantsnmp.h"

namespace vsnmp {

namespace {

// The one place where errno values become the library's codes.
int32_t SOCKStatusFromError(int error) {
  switch (error) {
    case EINTR:
      return SOCK_INTERRUPTED;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SOCK_WOULDBLOCK;
    case EMSGSIZE:
      return SNMP_ERR_TOOBIG;
    default:
      return SNMP_ERR_BADARG;
  }
}

uint64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u +
         static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// poll counts whole milliseconds: round up, so that a wait of a few
// microseconds still waits rather than only looks.
int PollTimeoutMs(uint64_t timeoutUs) {
  const uint64_t ms = (timeoutUs + 999u) / 1000u;
  return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// Writes the sender's address in the record's 16-byte form. A dual-stack
// IPv6 socket reports an IPv4 peer as ::ffff:a.b.c.d, whose IPv4 part lies
// beyond the 16 bytes; it is given as the IPv4 address it stands for, the
// form in which the caller wrote the agent's address.
void SOCKSenderForm(const sockaddr_storage& from, socklen_t size,
                    uint8_t* sender) {
  std::memset(sender, 0, XPORT_SOCKADDR_SIZE);
  if (from.ss_family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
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
  size_t n = size;
  if (n > XPORT_SOCKADDR_SIZE) n = XPORT_SOCKADDR_SIZE;
  std::memcpy(sender, &from, n);
}

}  // namespace

int32_t SOCKWaitReadable(uint32_t socket, uint64_t timeoutUs) {
  // poll skips an entry with a negative descriptor and would sit out the
  // whole wait as if the socket were silent; a handle such as 0xFFFFFFFF
  // (an invalid socket, or a record never filled) fails the wait instead.
  if (static_cast<int>(socket) < 0) return SNMP_ERR_BADARG;
  const uint64_t start = MonotonicMicros();
  uint64_t left = timeoutUs;
  for (;;) {
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = POLLIN;
    const int ready = poll(&entry, 1, PollTimeoutMs(left));
    if (ready > 0) {
      // A closed descriptor is reported here, not as a failed call.
      if ((entry.revents & POLLNVAL) != 0) return SNMP_ERR_BADARG;
      // POLLERR and POLLHUP are readable too: the receive reports them.
      return SNMP_OK;
    }
    if (ready == 0) {
      // poll may wake a little early on some systems; never report an
      // expiry before the whole wait has passed.
      const uint64_t spent = MonotonicMicros() - start;
      if (spent >= timeoutUs) return SNMP_ERR_NODATA;
      left = timeoutUs - spent;
      continue;
    }
    if (SOCKStatusFromError(errno) != SOCK_INTERRUPTED) return SNMP_ERR_BADARG;
    const uint64_t spent = MonotonicMicros() - start;
    if (spent >= timeoutUs) return SNMP_ERR_NODATA;
    left = timeoutUs - spent;
  }
}

int32_t SOCKReceiveFrom(uint32_t socket, uint8_t* buffer, uint16_t capacity,
                        uint16_t* received, uint8_t* sender) {
  sockaddr_storage from{};
  iovec part{};
  part.iov_base = buffer;
  part.iov_len = capacity;
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof(from);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t got;
  do {
    // MSG_DONTWAIT: a datagram reported readable may have been dropped
    // since, and a blocking socket must not then hold the caller for ever.
    got = recvmsg(static_cast<int>(socket), &message, MSG_DONTWAIT);
  } while (got < 0 && SOCKStatusFromError(errno) == SOCK_INTERRUPTED);
  if (got < 0) {
    const int32_t status = SOCKStatusFromError(errno);
    return status == SOCK_WOULDBLOCK ? SOCK_WOULDBLOCK : SNMP_ERR_BADARG;
  }
  if (sender != nullptr) SOCKSenderForm(from, message.msg_namelen, sender);
  // The kernel cuts a longer datagram to the buffer and says so here; the
  // rest of it is discarded with it.
  if ((message.msg_flags & MSG_TRUNC) != 0) return SNMP_ERR_TOOBIG;
  if (got == 0) return SOCK_EMPTY_DATAGRAM;
  *received = static_cast<uint16_t>(got);
  return SNMP_OK;
}

int32_t SOCKSendTo(uint32_t socket, const uint8_t* data, uint16_t length,
                   const uint8_t* destination, int32_t flags) {
  sockaddr_storage to{};
  std::memcpy(&to, destination, XPORT_SOCKADDR_SIZE);
  ssize_t sent;
  do {
    sent = sendto(static_cast<int>(socket), data, length, flags,
                  reinterpret_cast<const sockaddr*>(&to), XPORT_SOCKADDR_SIZE);
  } while (sent < 0 && SOCKStatusFromError(errno) == SOCK_INTERRUPTED);
  return sent == static_cast<ssize_t>(length) ? SNMP_OK : SNMP_ERR_BADARG;
}

// No IPX on this platform: the family number 6 stays a number in the record.
void SOCKBindIpxAny(uint32_t) {}

bool SOCKAddrIPv4(const uint8_t* sockAddr, uint32_t* address, uint16_t* port) {
  sockaddr_in in{};
  static_assert(sizeof(in) <= XPORT_SOCKADDR_SIZE,
                "an IPv4 socket address fits the record's 16 bytes");
  std::memcpy(&in, sockAddr, sizeof(in));
  if (in.sin_family != AF_INET) return false;
  *address = ntohl(in.sin_addr.s_addr);
  *port = ntohs(in.sin_port);
  return true;
}

bool SOCKBroadcastEnabled(uint32_t socket) {
  int on = 0;
  socklen_t size = sizeof(on);
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_BROADCAST, &on,
                 &size) != 0) {
    return false;
  }
  return on != 0;
}

}  // namespace vsnmp
