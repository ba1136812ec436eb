// The poller's addresses in the system's socket address form and back: the
// same code on every platform once the system's declarations are in.
#ifndef VANTSNMP_POLL_SOCKADDR_FORM_H
#define VANTSNMP_POLL_SOCKADDR_FORM_H

#include "socket_api.h"
#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

// The platform form of address, for a socket of the IPv6 family when six
// (an IPv4 target then goes out as ::ffff:a.b.c.d on the dual-stack
// socket). Returns the form's length in bytes.
int PollToSockaddr(const VsnmpPollAddress& address, bool six, sockaddr_storage* out);

// A mapped IPv4 sender is given as the IPv4 address it carries, the form
// in which the caller wrote the target; a family other than IPv4 and IPv6
// leaves *out zeroed.
void PollFromSockaddr(const sockaddr_storage& from, VsnmpPollAddress* out);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_SOCKADDR_FORM_H
