// An agent as operators type it: HOST, HOST:PORT, udp:HOST or
// udp:HOST:PORT, port 161 unless given. The library's address record holds
// an IPv4 socket address, so an IPv6 agent is refused in words rather than
// reported as an unknown host.
#ifndef VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H
#define VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace vsnmp::tool {

// Splits text into host and port without resolving anything. False with a
// message in *why for a bad port, a transport other than UDP, or an IPv6
// literal.
bool AgentSplit(const std::string& text, std::string* host, uint16_t* port, std::string* why);

// AgentSplit, then the host resolved to IPv4 into *out (family, address,
// port). *display is "a.b.c.d:port".
bool AgentResolve(const std::string& text, sockaddr_in* out, std::string* display,
                  std::string* why);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H
