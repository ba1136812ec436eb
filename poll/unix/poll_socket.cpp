// POSIX sockets under the poller. On Linux a batch is one recvmmsg or
// sendmmsg call; elsewhere it is a loop of recvfrom and sendto. The wait is
// a poll on the one descriptor.
#include "poll/poll_socket.h"
#include "poll/sockaddr_form.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vsnmp::poll {
namespace {

// At least enough for a burst of answers from thousands of agents to wait
// for the next receive rather than be dropped by the system.
constexpr int kReceiveBufferBytes = 4 << 20;
constexpr int kSendBufferBytes = 1 << 20;
// Bounds the arrays that the Linux batch calls keep on the stack; a larger count is cut to it.
constexpr uint32_t kMaxBatch = 64;



}  // namespace

Socket::~Socket() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int32_t Socket::Open(uint32_t receiveBytes) {
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd >= 0) {
    int off = 0;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) {
      dualStack_ = true;
    }
    six_ = true;
  } else {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return VSNMP_POLL_SOCKET;
  }
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(fd);
    return VSNMP_POLL_SOCKET;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  const int asked = receiveBytes > static_cast<uint32_t>(kReceiveBufferBytes)
                      ? static_cast<int>(receiveBytes > INT_MAX / 2 ? INT_MAX / 2 : receiveBytes)
                      : kReceiveBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
#if defined(SO_RCVBUFFORCE)
  // Linux caps SO_RCVBUF at net.core.rmem_max; a privileged process may
  // pass the cap, which a poller with tens of thousands in flight needs.
  // Linux reports twice what was asked (its bookkeeping), hence the half.
  if (granted / 2 < asked && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked) == 0) {
    length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  }
#endif
  receiveBuffer_ = granted > 0 ? static_cast<uint32_t>(granted) : 0;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  handle_ = fd;
  return SNMP_OK;
}

bool Socket::Reaches(const VsnmpPollAddress& address) const {
  if (address.family == VSNMP_POLL_FAMILY_IPV4) return !six_ || dualStack_;
  return address.family == VSNMP_POLL_FAMILY_IPV6 && six_;
}

#if defined(__linux__)

uint32_t Socket::SendBatch(const Datagram* datagrams, uint32_t count) {
  if (count > kMaxBatch) count = kMaxBatch;
  sockaddr_storage to[kMaxBatch];
  iovec parts[kMaxBatch];
  mmsghdr messages[kMaxBatch];
  for (uint32_t i = 0; i < count; ++i) {
    std::memset(&messages[i], 0, sizeof messages[i]);
    parts[i].iov_base = datagrams[i].data;
    parts[i].iov_len = datagrams[i].length;
    messages[i].msg_hdr.msg_name = &to[i];
    messages[i].msg_hdr.msg_namelen = PollToSockaddr(datagrams[i].address, six_, &to[i]);
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  uint32_t done = 0;
  // sendmmsg reports an error only when the first message it was given fails, so errno here
  // concerns messages[done]. With five datagrams and the third refused, the first call sends two,
  // the second fails and done steps to 3, and the third call sends the last two.
  while (done < count) {
    const int sent = sendmmsg(static_cast<int>(handle_), messages + done, count - done,
                              MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<uint32_t>(sent);
      continue;
    }
    if (errno == EINTR) continue;
    // The system has no room now: the return value falls short of count, and the datagrams from
    // that index on are unsent.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) break;
    // This datagram is refused (an unreachable address, say): it counts
    // as sent, and its wait runs out like any unanswered one.
    ++done;
  }
  return done;
}

uint32_t Socket::ReceiveBatch(Datagram* datagrams, uint32_t count) {
  if (count > kMaxBatch) count = kMaxBatch;
  sockaddr_storage from[kMaxBatch];
  iovec parts[kMaxBatch];
  mmsghdr messages[kMaxBatch];
  for (uint32_t i = 0; i < count; ++i) {
    std::memset(&messages[i], 0, sizeof messages[i]);
    parts[i].iov_base = datagrams[i].data;
    parts[i].iov_len = datagrams[i].capacity;
    messages[i].msg_hdr.msg_name = &from[i];
    messages[i].msg_hdr.msg_namelen = sizeof from[i];
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    const int got = recvmmsg(static_cast<int>(handle_), messages, count, MSG_DONTWAIT, nullptr);
    if (got < 0) {
      if (errno == EINTR) continue;
      // An error reported for an earlier send (ICMP unreachable) is
      // cleared by this read; the next receive finds the datagrams.
      if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
      // Nothing waiting ends here too, so 0 does not tell an empty socket from a failed one.
      return 0;
    }
    for (int i = 0; i < got; ++i) {
      // The length is what was stored, at most the capacity; a longer datagram loses its tail and
      // is known by the flag alone.
      datagrams[i].length = messages[i].msg_len;
      datagrams[i].truncated = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
      PollFromSockaddr(from[i], &datagrams[i].address);
    }
    return static_cast<uint32_t>(got);
  }
}

#else

uint32_t Socket::SendBatch(const Datagram* datagrams, uint32_t count) {
  uint32_t done = 0;
  for (; done < count; ++done) {
    sockaddr_storage to;
    const socklen_t size = PollToSockaddr(datagrams[done].address, six_, &to);
    ssize_t sent;
    do {
      sent = sendto(static_cast<int>(handle_), datagrams[done].data, datagrams[done].length, 0,
                    reinterpret_cast<const sockaddr*>(&to), size);
    } while (sent < 0 && errno == EINTR);
    // Other errors fall through to ++done, so a refused datagram counts as sent and does not hold
    // up those behind it.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) break;
  }
  return done;
}

uint32_t Socket::ReceiveBatch(Datagram* datagrams, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    sockaddr_storage from;
    iovec part{datagrams[got].data, datagrams[got].capacity};
    // Built anew for each datagram, because recvmsg overwrites the name length and the flags. The
    // flags are what tell that a datagram was cut.
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = recvmsg(static_cast<int>(handle_), &message, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH) continue;
      // An empty socket ends the batch here, and the datagrams already read are still returned.
      break;
    }
    datagrams[got].length = static_cast<uint32_t>(n);
    datagrams[got].truncated = (message.msg_flags & MSG_TRUNC) != 0;
    PollFromSockaddr(from, &datagrams[got].address);
    ++got;
  }
  return got;
}

#endif

// True means the socket is still usable, not that a datagram is there: a timeout and an
// interrupted wait return it too, so the wait may end early.
bool Socket::WaitReadable(uint32_t timeoutMs) {
  pollfd entry{};
  entry.fd = static_cast<int>(handle_);
  entry.events = POLLIN;
  // poll takes a negative timeout as no limit. Uncapped, 0xFFFFFFFF would turn into -1 and wait
  // for ever.
  const int ms = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
  const int ready = ::poll(&entry, 1, ms);
  if (ready < 0) return errno == EINTR;
  if (ready > 0 && (entry.revents & POLLNVAL) != 0) return false;
  return true;
}

}  // namespace vsnmp::poll
