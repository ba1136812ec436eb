// POSIX sockets under the transport. The wait is a poll on the one socket:
// select would write past its fd_set for descriptors at or above
// FD_SETSIZE, and callers that poll many agents hold thousands of sockets.
#include "transport/socket_layer.h"
#include "transport/socket_seam.h"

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
    // What an ICMP message about an earlier send turns into: the socket's
    // pending error, handed to the next receive (on a connected socket, or
    // any socket with IP_RECVERR on).
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case EPROTO:
    case ENOPROTOOPT:
    case EMSGSIZE:
#ifdef ENONET
    case ENONET:
#endif
      return SOCK_NETWORK_ERROR;
    default:
      return SNMP_ERR_BADARG;
  }
}

// Asked for beside POLLIN where the system can tell that the socket was
// shut for reading: poll then reports it readable for ever.
#ifdef POLLRDHUP
constexpr short kPollShut = POLLRDHUP;
#else
constexpr short kPollShut = 0;
#endif

// A stream socket handed over by mistake fails its send with EPIPE once the
// peer has gone, and the system raises SIGPIPE as well, whose default
// action ends the caller's process. Every send asks for no signal, so the
// failure reaches the caller as a status; where the flag is missing, the
// socket option that does the same is set before the send.
#ifdef MSG_NOSIGNAL
constexpr int kSendNoSignal = MSG_NOSIGNAL;
#else
constexpr int kSendNoSignal = 0;
#endif

// The error queue holds one entry per ICMP message while IP_RECVERR is on;
// more than this many at once are read on the next wake.
constexpr int kErrorQueueReads = 64;

thread_local uint64_t waitCalls = 0;

// Reads and throws away the socket's pending errors: the entries of its
// error queue (while one is there poll reports POLLERR, and a receive
// fails with EAGAIN) and the pending error itself. True when there was
// anything to clear.
bool SOCKClearPendingError(int fd) {
  bool cleared = false;
#ifdef MSG_ERRQUEUE
  for (int i = 0; i < kErrorQueueReads; ++i) {
    uint8_t scratch[64];
    iovec part{scratch, sizeof(scratch)};
    msghdr entry{};
    entry.msg_iov = &part;
    entry.msg_iovlen = 1;
    if (recvmsg(fd, &entry, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
    cleared = true;
  }
#endif
  int pending = 0;
  socklen_t size = sizeof(pending);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 &&
      pending != 0) {
    cleared = true;
  }
  return cleared;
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
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->waitReadable(seam->context, socket, timeoutUs);
  }
  // poll skips an entry with a negative descriptor and would sit out the
  // whole wait as if the socket were silent; a handle such as 0xFFFFFFFF
  // (an invalid socket, or a record never filled) fails the wait instead.
  if (static_cast<int>(socket) < 0) return SNMP_ERR_BADARG;
  const int fd = static_cast<int>(socket);
  // A look without a wait needs no clock; the drain makes one per request.
  const uint64_t start = timeoutUs == 0 ? 0 : MonotonicMicros();
  uint64_t left = timeoutUs;
  // Wakes in a row for an error that clearing did not find.
  int unclearedErrors = 0;
  for (;;) {
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN | kPollShut;
    ++waitCalls;
    const int ready = poll(&entry, 1, PollTimeoutMs(left));
    if (ready > 0) {
      // A closed descriptor is reported here, not as a failed call.
      if ((entry.revents & POLLNVAL) != 0) return SNMP_ERR_BADARG;
      if ((entry.revents & (POLLHUP | kPollShut)) != 0) return SOCK_HANGUP;
      if ((entry.revents & POLLERR) != 0) {
        // Cleared before any receive, so that the receive finds the
        // datagram, if one is queued, rather than the error.
        if (SOCKClearPendingError(fd)) {
          unclearedErrors = 0;
        } else if (++unclearedErrors > 1) {
          // Another reader of the socket may have taken the error just
          // now, once; an error that stays and cannot be cleared would
          // wake every poll at once.
          return SNMP_ERR_BADARG;
        }
        if ((entry.revents & POLLIN) != 0) return SNMP_OK;
      } else {
        return SNMP_OK;
      }
    } else if (ready < 0 &&
               SOCKStatusFromError(errno) != SOCK_INTERRUPTED) {
      return SNMP_ERR_BADARG;
    }
    // The time ran out, or the wait was cut short (a signal, an error
    // cleared, a system that wakes a little early): never report an
    // expiry before the whole wait has passed, and sleep out the rest.
    if (timeoutUs == 0) return SNMP_ERR_NODATA;
    const uint64_t spent = MonotonicMicros() - start;
    if (spent >= timeoutUs) return SNMP_ERR_NODATA;
    left = timeoutUs - spent;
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
  socklen_t size = sizeof(type);
  return getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_TYPE, &type,
                    &size) == 0 &&
         type == SOCK_STREAM;
}

}  // namespace

int32_t SOCKReceiveFrom(uint32_t socket, uint8_t* buffer, uint16_t capacity,
                        uint16_t* received, uint8_t* sender) {
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->receiveFrom(seam->context, socket, buffer, capacity, received,
                             sender);
  }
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
    if (status == SOCK_WOULDBLOCK || status == SOCK_NETWORK_ERROR) {
      return status;
    }
    return SNMP_ERR_BADARG;
  }
  if (got == 0 && SOCKIsStream(socket)) return SNMP_ERR_BADARG;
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
  if (const SocketSeam* seam = SOCKSeam()) {
    return seam->sendTo(seam->context, socket, data, length, destination, flags);
  }
  sockaddr_storage to{};
  std::memcpy(&to, destination, XPORT_SOCKADDR_SIZE);
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  const int on = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_NOSIGPIPE, &on,
             sizeof(on));
#endif
  ssize_t sent;
  do {
    sent = sendto(static_cast<int>(socket), data, length,
                  flags | kSendNoSignal,
                  reinterpret_cast<const sockaddr*>(&to), XPORT_SOCKADDR_SIZE);
  } while (sent < 0 && SOCKStatusFromError(errno) == SOCK_INTERRUPTED);
  return sent == static_cast<ssize_t>(length) ? SNMP_OK : SNMP_ERR_BADARG;
}

// No IPX on this platform: the family number 6 stays a number in the record.
void SOCKBindIpxAny(uint32_t) {}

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
