// The agent address record.
#include "transport/address.h"

#include <cstring>

#include "support/text_core.h"
#include "transport/socket_layer.h"

namespace vsnmp {

bool XPORTDestinationIPv4(const XportAddr* addr, uint32_t* address,
                          uint16_t* port) {
  return addr != nullptr && SOCKAddrIPv4(addr->sockAddr, address, port);
}

}  // namespace vsnmp

extern "C" {

// sockAddr stays zero: the caller writes the agent's destination there.
VANTSNMP_API int32_t VANTSNMP_CALL XPORTFillAddrPts(
    uint32_t /*reserved1*/, XportAddr* addr, const char* name,
    const uint8_t* node, uint32_t /*reserved2*/, uint32_t socket,
    int32_t instance, int32_t family) {
  // Nothing to fill: refuse rather than write through a null pointer.
  if (addr == nullptr) return SNMP_ERR_BADARG;
  std::memset(addr, 0, sizeof(*addr));
  addr->unresponsive = 0;
  addr->socket = socket;
  addr->instance = instance;
  addr->family = family;
  // A null name is taken as the empty name (the record is already zero).
  if (name != nullptr) vsnmp::StrCopy(addr->name, name, XPORT_NAME_SIZE);
  if (node != nullptr) std::memcpy(addr->node, node, XPORT_NODE_SIZE);
  addr->sendFlags = 0;
  return SNMP_OK;
}

}  // extern "C"
