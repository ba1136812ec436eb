// The agent address record (XportAddr, frame/vantsnmp.h) as the layers
// above the transport read it. XPORTFillAddrPts, which fills one, is
// exported and declared in the public header.
#ifndef VANTSNMP_TRANSPORT_ADDRESS_H
#define VANTSNMP_TRANSPORT_ADDRESS_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// The agent's destination when addr->sockAddr holds an IPv4 address: the
// address and the port as numbers (127.0.0.1 is 0x7F000001, port 161 is
// 161). False, with nothing written, for a null addr or any other family.
bool XPORTDestinationIPv4(const XportAddr* addr, uint32_t* address,
                          uint16_t* port);

}  // namespace vsnmp

#endif  // VANTSNMP_TRANSPORT_ADDRESS_H
