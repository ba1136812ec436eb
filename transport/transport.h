// Datagram send and receive for one agent over the caller's socket. Both
// write their result into the session's transport status cell as well as
// returning it. Neither allocates nor takes a lock.
#ifndef VANTSNMP_TRANSPORT_TRANSPORT_H
#define VANTSNMP_TRANSPORT_TRANSPORT_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Sends length bytes at data as one datagram to addr->sockAddr with
// addr->sendFlags. SNMP_ERR_TOOBIG above 1024 bytes (the socket untouched);
// SNMP_ERR_BADARG when the send fails or is short.
int32_t XPORTSend(int32_t* statusCell, const XportAddr* addr,
                  const uint8_t* data, uint16_t length);

// Waits up to seconds + microseconds (0 and 0: look and return at once) for
// one datagram from any sender on addr->socket and receives it into buffer.
// *length holds the capacity on entry and, on SNMP_OK only, the number of
// bytes received. SNMP_ERR_BADCOUNT for capacity 0; SNMP_ERR_NODATA when the
// wait expires or a datagram of 0 bytes arrives; SNMP_ERR_TOOBIG when the
// datagram is larger than the capacity (it is gone from the socket);
// SNMP_ERR_BADARG when the wait or the receive fails.
// When sender is not null it receives the sender's address, in the same
// 16-byte form as XportAddr::sockAddr, whenever a datagram was taken off the
// socket: on SNMP_OK, on SNMP_ERR_TOOBIG, and on the SNMP_ERR_NODATA of an
// empty datagram. On every other result, an expired wait included, sender
// is left as it was, so a caller that zeroes it first tells an empty
// datagram (sender filled) from a wait that ran out (sender still zero).
int32_t XPORTRecv(const XportAddr* addr, int32_t* statusCell, uint8_t* buffer,
                  uint16_t* length, uint32_t seconds, uint32_t microseconds,
                  uint8_t* sender = nullptr);

// True when a datagram from sender may be the agent's answer: for an agent
// at a unicast IP address only that address and port qualify; for
// broadcast (255.255.255.255), multicast and 0.0.0.0 destinations, and for
// other families, any sender. On a socket with broadcast enabled the
// destination may be a subnet's broadcast address, which cannot be told
// from a unicast one: there any sender on the agent's port qualifies.
// False for a null addr or sender.
bool XPORTSenderMatches(const XportAddr* addr, const uint8_t* sender);

}  // namespace vsnmp

#endif  // VANTSNMP_TRANSPORT_TRANSPORT_H
