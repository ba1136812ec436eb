// Whether a datagram to an agent can leave this host at all, asked of the
// system before the first request: a send the system refuses (no route to
// the host or its network, a broadcast address) is then named as such,
// rather than waited out as silence or reported as a bad argument.
#ifndef VANTSNMP_TOOLS_VSNMP_SEND_CHECK_H
#define VANTSNMP_TOOLS_VSNMP_SEND_CHECK_H

#include <sys/socket.h>

#include <string>

namespace vsnmp::tool {

// Connects a UDP socket of to's family to to (nothing is sent; the system
// looks up the route as a send would) and closes it. False with
// "cannot send to AGENT: No route to host" (the system's words) in *why
// when the system refuses. agent is the address as shown to the user.
bool SendCheck(const sockaddr* to, socklen_t size, const std::string& agent, std::string* why);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_SEND_CHECK_H
