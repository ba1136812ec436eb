// Datagram send and receive for one agent over the caller's socket. Both
// write their result into the session's transport status cell as well as
// returning it. Neither allocates nor takes a lock.
#ifndef VANTSNMP_TRANSPORT_TRANSPORT_H
#define VANTSNMP_TRANSPORT_TRANSPORT_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// XPORTRecv's result for a datagram of 0 bytes, kept apart from an expired
// wait: an empty datagram answers nothing, yet it was sent by someone and
// does not end a wait. Below the library's range, it never leaves the
// library: the status cell holds SNMP_ERR_NODATA for it, the status that
// callers outside see for an empty datagram.
constexpr int32_t XPORT_EMPTY_DATAGRAM = -3;

// Sends length bytes at data as one datagram to addr->sockAddr with
// addr->sendFlags. SNMP_ERR_TOOBIG above 1024 bytes (the socket untouched);
// SNMP_ERR_BADARG when the send fails or is short.
int32_t XPORTSend(int32_t* statusCell, const XportAddr* addr,
                  const uint8_t* data, uint16_t length);

// Waits up to seconds + microseconds (0 and 0: look and return at once) for
// one datagram from any sender on addr->socket and receives it into buffer.
// *length holds the capacity on entry and, on SNMP_OK only, the number of
// bytes received. SNMP_ERR_BADCOUNT for capacity 0; SNMP_ERR_NODATA when the
// wait expires; XPORT_EMPTY_DATAGRAM when a datagram of 0 bytes arrives (the
// status cell gets SNMP_ERR_NODATA); SNMP_ERR_TOOBIG when the datagram is
// larger than the capacity (it is gone from the socket); SNMP_ERR_BADARG
// when the wait or the receive fails, or when the socket was shut for
// reading and holds nothing more. An error that the network reported for
// an earlier send (an ICMP port unreachable) is cleared and the wait goes
// on: it is no datagram and no answer.
// When sender is not null it receives the sender's address, in the same
// 16-byte form as XportAddr::sockAddr, whenever a datagram was taken off the
// socket: on SNMP_OK, SNMP_ERR_TOOBIG and XPORT_EMPTY_DATAGRAM. On every
// other result sender is left as it was.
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
