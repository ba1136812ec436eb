/*
 * Turns the agent text an operator types into an IPv4 socket address and a printable form, or into
 * a sentence saying why it cannot. AgentSplit works on the text alone: it drops a udp prefix,
 * turns down other transports and IPv6 literals, then separates host from port. AgentResolve calls
 * it first, takes a dotted address as it is and asks the resolver about anything else. *out and
 * *display are written only on success.
 */
#include "vsnmp/agent_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace vsnmp::tool {

namespace {

constexpr char kNoIpv6[] = "IPv6 agents cannot be addressed by this library";

bool ParsePort(const std::string& text, uint16_t* port) {
  // Five digits hold 65535, and the cap keeps n at 99999 or less, so the sum cannot overflow
  // before the range check.
  if (text.empty() || text.size() > 5) return false;
  unsigned long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (n == 0 || n > 65535) return false;
  *port = static_cast<uint16_t>(n);
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether a name has an IPv6 address though none for IPv4.
bool OnlyIpv6(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // Reached only once the IPv4 lookup has failed, which is what makes a hit here mean "only".
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool AgentSplit(const std::string& text, std::string* host, uint16_t* port, std::string* why) {
  std::string rest = text;
  // net-snmp's transport prefixes: udp is the one this tool speaks.
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    const std::string prefix = Lower(rest.substr(0, colon));
    if (prefix == "udp") {
      // "udp:host:1161" goes on as "host:1161". A prefix that no branch knows stays in place,
      // because in "host:1161" the part before the colon is the host.
      rest = rest.substr(colon + 1);
    } else if (prefix == "udp6" || prefix == "udpv6" || prefix == "udpipv6" ||
               prefix == "tcp6" || prefix == "tcpv6" || prefix == "tcpipv6") {
      *why = kNoIpv6;
      return false;
    } else if (prefix == "tcp" || prefix == "unix" || prefix == "ipx" || prefix == "dtlsudp" ||
               prefix == "tls" || prefix == "tlstcp" || prefix == "ssh") {
      *why = "the " + prefix + " transport is not spoken here: agents are reached over UDP";
      return false;
    }
  }
  if (!rest.empty() && rest[0] == '[') {
    *why = kNoIpv6;
    return false;
  }
  // With the prefix gone, HOST:PORT has one colon at most; "::1" has two.
  if (std::count(rest.begin(), rest.end(), ':') > 1) {
    *why = kNoIpv6;
    return false;
  }
  *port = 161;
  *host = rest;
  const size_t last = rest.rfind(':');
  if (last != std::string::npos) {
    *host = rest.substr(0, last);
    if (!ParsePort(rest.substr(last + 1), port)) {
      *why = "bad port \"" + rest.substr(last + 1) + "\" in " + text +
             " (a number from 1 to 65535)";
      return false;
    }
  }
  if (host->empty()) {
    *why = "no host in \"" + text + "\"";
    return false;
  }
  return true;
}

bool AgentResolve(const std::string& text, sockaddr_in* out, std::string* display,
                  std::string* why) {
  std::string host;
  uint16_t port = 0;
  if (!AgentSplit(text, &host, &port, why)) return false;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      *why = OnlyIpv6(host) ? "\"" + host + "\" has only IPv6 addresses: " + kNoIpv6
                            : "unknown host \"" + host + "\"";
      return false;
    }
    // The hints admit AF_INET alone, so ai_addr is a sockaddr_in. The first result is taken, and
    // copied before the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, dotted, sizeof dotted);
  *display = std::string(dotted) + ":" + std::to_string(port);
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  out->sin_addr = address;
  return true;
}

}  // namespace vsnmp::tool
