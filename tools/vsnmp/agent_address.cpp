#include "vsnmp/agent_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vsnmp::tool {

namespace {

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

// The first address of host in family, or false.
bool Lookup(const std::string& host, int family, uint16_t port, VsnmpPollAddress* out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *out = VsnmpPollAddress{};
  out->port = port;
  if (found->ai_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out->family = VSNMP_POLL_FAMILY_IPV4;
    std::memcpy(out->bytes, &in->sin_addr, 4);
  } else {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
    out->family = VSNMP_POLL_FAMILY_IPV6;
    out->scopeId = in6->sin6_scope_id;
    std::memcpy(out->bytes, &in6->sin6_addr, 16);
  }
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool AgentSplit(const std::string& text, std::string* host, uint16_t* port,
                AgentFamily* family, std::string* why) {
  std::string rest = text;
  *family = AgentFamily::kAny;
  // net-snmp's transport prefixes: the UDP ones are spoken here.
  const size_t colon = rest.find(':');
  if (colon != std::string::npos && rest[0] != '[') {
    const std::string prefix = Lower(rest.substr(0, colon));
    if (prefix == "udp") {
      rest = rest.substr(colon + 1);
      *family = AgentFamily::kIpv4;
    } else if (prefix == "udp6" || prefix == "udpv6" || prefix == "udpipv6") {
      rest = rest.substr(colon + 1);
      *family = AgentFamily::kIpv6;
    } else if (prefix == "tcp" || prefix == "tcp6" || prefix == "tcpv6" ||
               prefix == "tcpipv6" || prefix == "unix" || prefix == "ipx" ||
               prefix == "dtlsudp" || prefix == "tls" || prefix == "tlstcp" || prefix == "ssh") {
      *why = "the " + prefix + " transport is not spoken here: agents are reached over UDP";
      return false;
    }
  }
  *port = 161;
  std::string portText;
  bool hasPort = false;
  if (!rest.empty() && rest[0] == '[') {
    // [v6] or [v6]:port
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      *why = "no \"]\" after the IPv6 address in \"" + text + "\"";
      return false;
    }
    *host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        why->assign(1, '"');
        *why += rest.substr(close + 1);
        *why += "\" after the IPv6 address in \"";
        *why += text;
        *why += '"';
        return false;
      }
      portText = rest.substr(close + 2);
      hasPort = true;
    }
    if (*family == AgentFamily::kIpv4) {
      *why = "an IPv6 address after udp: in \"" + text + "\" (udp6: addresses IPv6 agents)";
      return false;
    }
    *family = AgentFamily::kIpv6;
  } else if (std::count(rest.begin(), rest.end(), ':') > 1) {
    // A bare IPv6 address has no port: "[v6]:port" gives one.
    *host = rest;
    if (*family == AgentFamily::kIpv4) {
      *why = "an IPv6 address after udp: in \"" + text + "\" (udp6: addresses IPv6 agents)";
      return false;
    }
    *family = AgentFamily::kIpv6;
  } else {
    *host = rest;
    const size_t last = rest.rfind(':');
    if (last != std::string::npos) {
      *host = rest.substr(0, last);
      portText = rest.substr(last + 1);
      hasPort = true;
    }
  }
  if (hasPort && !ParsePort(portText, port)) {
    *why = "bad port \"" + portText + "\" in " + text + " (a number from 1 to 65535)";
    return false;
  }
  if (host->empty()) {
    *why = "no host in \"" + text + "\"";
    return false;
  }
  return true;
}

bool AgentResolve(const std::string& text, VsnmpPollAddress* out, std::string* display,
                  std::string* why) {
  std::string host;
  uint16_t port = 0;
  AgentFamily family = AgentFamily::kAny;
  if (!AgentSplit(text, &host, &port, &family, why)) return false;
  const bool found =
      (family != AgentFamily::kIpv6 && Lookup(host, AF_INET, port, out)) ||
      (family != AgentFamily::kIpv4 && Lookup(host, AF_INET6, port, out));
  if (!found) {
    *why = "unknown host \"" + host + "\"";
    if (family == AgentFamily::kIpv4) *why += " (for IPv4; udp6: asks for IPv6)";
    if (family == AgentFamily::kIpv6) *why += " (for IPv6)";
    return false;
  }
  char numeric[INET6_ADDRSTRLEN] = {};
  if (out->family == VSNMP_POLL_FAMILY_IPV4) {
    inet_ntop(AF_INET, out->bytes, numeric, sizeof numeric);
    *display = std::string(numeric) + ":" + std::to_string(port);
  } else {
    inet_ntop(AF_INET6, out->bytes, numeric, sizeof numeric);
    std::string scope;
    char name[IF_NAMESIZE] = {};
    if (out->scopeId != 0 && if_indextoname(out->scopeId, name) != nullptr) {
      scope = std::string("%") + name;
    }
    display->assign(1, '[');
    *display += numeric;
    *display += scope;
    *display += "]:";
    *display += std::to_string(port);
  }
  return true;
}

}  // namespace vsnmp::tool
