// The datagram socket calls the transport needs, over the platform's own
// sockets: a bounded wait for one socket to become readable, one receive,
// one send, and the look at a socket address that answer matching needs.
// The same names are implemented in unix/socket_layer.cpp and in
// win/socket_layer.cpp, but for SOCKAddrIPv4, whose code is the same on
// both (sock_addr_ipv4.cpp, on the platform's socket_api.h); nothing above
// this layer includes a platform header.
//
// Every call returns a library status code. OS errors become those codes in
// one translation function per platform. The values below the library's
// range are the socket layer's own results and never leave the transport.
#ifndef VANTSNMP_TRANSPORT_SOCKET_LAYER_H
#define VANTSNMP_TRANSPORT_SOCKET_LAYER_H

#include <cstdint>

namespace vsnmp {

// A receive that found no datagram after all (another reader took it, or
// the system dropped it after reporting it, as Linux does for a bad UDP
// checksum). The wait goes on for the time it has left.
constexpr int32_t SOCK_WOULDBLOCK = -1;
// A call cut short by a signal before it did anything; it is made again.
constexpr int32_t SOCK_INTERRUPTED = -2;
// A datagram of 0 bytes was taken off the socket. It is a datagram all the
// same (it has a sender), not a wait that found nothing.
constexpr int32_t SOCK_EMPTY_DATAGRAM = -3;
// A receive that found, instead of a datagram, an error the network
// reported for an earlier send (an ICMP port unreachable, say). Reading it
// cleared it; the wait goes on for the time it has left.
constexpr int32_t SOCK_NETWORK_ERROR = -4;
// The wait woke because the socket was shut for reading (shutdown by the
// caller or the system). It may still hold a datagram, but the system
// reports it readable whether or not one is queued, so it cannot be
// slept on: a receive that then finds nothing ends the wait.
constexpr int32_t SOCK_HANGUP = -5;

// Waits until socket has a datagram to read, at most timeoutUs
// microseconds (0: look and return at once). Works for any descriptor
// number. SNMP_OK when readable, SOCK_HANGUP when shut for reading,
// SNMP_ERR_NODATA when the time ran out, SNMP_ERR_BADARG when the wait
// itself fails (a closed or invalid socket). An error pending on the socket
// (from an ICMP message about an earlier send) is read and cleared, and the
// wait goes on sleeping: it never wakes again and again for nothing. A
// signal does not end the wait early, nor does an early wake of the system.
int32_t SOCKWaitReadable(uint32_t socket, uint64_t timeoutUs);

// How many times this thread has asked the system to wait (one poll or
// select each), since the thread began. Tests read it to tell a wait that
// sleeps from one that spins.
uint64_t SOCKWaitCallsForTest();

// Takes one datagram off socket without blocking, at most capacity bytes of
// it into buffer. SNMP_OK with *received set (1 or more);
// SOCK_EMPTY_DATAGRAM for a datagram of 0 bytes; SNMP_ERR_TOOBIG when the
// datagram was longer than capacity (it is gone from the socket all the
// same); SOCK_WOULDBLOCK when nothing was queued; SOCK_NETWORK_ERROR when
// an error from the network came instead; SNMP_ERR_BADARG for any other
// failure, and for the end of the stream on a stream socket passed by
// mistake. When sender is not null it gets the sender's address, in
// the 16-byte form of XportAddr::sockAddr (zero filled, cut at 16 bytes for
// longer forms, an IPv4-mapped IPv6 address given as the IPv4 address it
// carries), whenever a datagram was taken (SNMP_OK,
// SOCK_EMPTY_DATAGRAM, SNMP_ERR_TOOBIG), and is left alone otherwise.
int32_t SOCKReceiveFrom(uint32_t socket, uint8_t* buffer, uint16_t capacity,
                        uint16_t* received, uint8_t* sender);

// Sends length bytes as one datagram to the 16-byte socket address
// destination with flags. SNMP_OK only when all length bytes went out;
// SNMP_ERR_BADARG otherwise. Retried when a signal interrupts it. Raises
// no signal: a stream socket whose peer has gone fails with
// SNMP_ERR_BADARG rather than ending the process with SIGPIPE.
int32_t SOCKSendTo(uint32_t socket, const uint8_t* data, uint16_t length,
                   const uint8_t* destination, int32_t flags);

// Gives an unbound IPX socket a local address of the system's choice before
// a send. The outcome is ignored: on a bound socket or one of another family
// it changes nothing. Does nothing where the platform has no IPX.
void SOCKBindIpxAny(uint32_t socket);

// Reads an IPv4 socket address in the 16-byte form: the address and the
// port as numbers (127.0.0.1 is 0x7F000001, port 161 is 161). False, with
// nothing written, for any other family.
bool SOCKAddrIPv4(const uint8_t* sockAddr, uint32_t* address, uint16_t* port);

// True when broadcast sends are enabled on socket.
bool SOCKBroadcastEnabled(uint32_t socket);

}  // namespace vsnmp

#endif  // VANTSNMP_TRANSPORT_SOCKET_LAYER_H
