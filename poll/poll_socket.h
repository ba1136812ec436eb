// The poller's one socket over the platform's own: open it for IPv6 and
// IPv4 together where the system allows, send and receive datagrams in
// batches without blocking, and sleep until it is readable. The same names
// are implemented in unix/poll_socket.cpp (recvmmsg and sendmmsg on Linux, a
// datagram at a time elsewhere) and win/poll_socket.cpp; nothing above this
// layer includes a platform header. Addresses cross it in the poller's own
// form, VsnmpPollAddress.
#ifndef VANTSNMP_POLL_POLL_SOCKET_H
#define VANTSNMP_POLL_POLL_SOCKET_H

#include <cstdint>

#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

// One datagram of a batch. For a send, data and length are the message and
// address its destination; for a receive, data and capacity the buffer, and
// the layer fills length, address and truncated.
struct Datagram {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  VsnmpPollAddress address{};
  bool truncated = false;  // longer than capacity: the rest is lost
};

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // SNMP_OK or VSNMP_POLL_SOCKET. receiveBytes: the room to ask for
  // waiting datagrams (at least a few MB are asked in any case); the
  // system may give less, and receiveBufferBytes() says what it gave.
  int32_t Open(uint32_t receiveBytes);
  uint32_t receiveBufferBytes() const { return receiveBuffer_; }
  // The platform's descriptor or SOCKET, for a caller's event loop.
  intptr_t handle() const { return handle_; }
  bool dualStack() const { return dualStack_; }
  // True when the socket can send to the address's family.
  bool Reaches(const VsnmpPollAddress& address) const;

  // Sends up to count datagrams and returns how many the system took (at
  // least the first is tried; a full send buffer stops the batch early and
  // a datagram the system refuses is skipped and counted as sent).
  uint32_t SendBatch(const Datagram* datagrams, uint32_t count);
  // Takes up to count queued datagrams without blocking; returns how many.
  uint32_t ReceiveBatch(Datagram* datagrams, uint32_t count);
  // Sleeps until a datagram is queued or timeoutMs has passed. False when
  // the wait itself failed.
  bool WaitReadable(uint32_t timeoutMs);

 private:
  intptr_t handle_ = -1;
  bool dualStack_ = false;
  bool six_ = false;
  uint32_t receiveBuffer_ = 0;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_POLL_SOCKET_H
