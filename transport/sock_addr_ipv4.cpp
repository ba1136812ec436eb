// Reading an IPv4 socket address: the same code on every platform once the
// system's declarations are in.
#include <cstring>

#include "frame/vantsnmp.h"
#include "socket_api.h"
#include "transport/socket_layer.h"

namespace vsnmp {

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

}  // namespace vsnmp
