// An agent as operators of net-snmp's tools type it: HOST, HOST:PORT,
// udp:HOST[:PORT] (IPv4), udp6:HOST[:PORT] or udp6:[ADDRESS][:PORT] (IPv6),
// [ADDRESS][:PORT], or a bare IPv6 address; port 161 unless given. A host
// without a transport is looked up for IPv4 first and for IPv6 when it has
// no IPv4 address, as net-snmp's default transports udp and udp6 are tried.
#ifndef VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H
#define VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H

#include <cstdint>
#include <string>

#include <vantsnmp_poll.h>

namespace vsnmp::tool {

// Which families a host may resolve to.
enum class AgentFamily { kAny, kIpv4, kIpv6 };

// Splits text into host, port and family without resolving anything. False
// with a message in *why for a bad port or a transport other than UDP.
bool AgentSplit(const std::string& text, std::string* host, uint16_t* port,
                AgentFamily* family, std::string* why);

// AgentSplit, then the host resolved (getaddrinfo) into *out. *display is
// "a.b.c.d:port" or "[v6]:port".
bool AgentResolve(const std::string& text, VsnmpPollAddress* out, std::string* display,
                  std::string* why);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_AGENT_ADDRESS_H
