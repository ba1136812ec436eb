// Datagram send and receive for one agent, over the socket layer.
#include "transport/transport.h"

#include <chrono>

#include "transport/socket_layer.h"

namespace vsnmp {

namespace {

constexpr uint16_t kMaxDatagram = SNMP_MAX_MESSAGE;

void Report(int32_t* statusCell, int32_t status) {
  if (statusCell != nullptr) *statusCell = status;
}

int32_t Send(const XportAddr* addr, const uint8_t* data, uint16_t length) {
  // Checked before anything touches the socket: the caller learns of an
  // over-long message without a datagram going out.
  if (length > kMaxDatagram) return SNMP_ERR_TOOBIG;
  if (addr == nullptr || (data == nullptr && length != 0)) {
    return SNMP_ERR_BADARG;
  }
  SOCKBindIpxAny(addr->socket);
  return SOCKSendTo(addr->socket, data, length, addr->sockAddr,
                    addr->sendFlags);
}

int32_t Receive(const XportAddr* addr, uint8_t* buffer, uint16_t* length,
                uint32_t seconds, uint32_t microseconds, uint8_t* sender) {
  if (length == nullptr || addr == nullptr) return SNMP_ERR_BADARG;
  if (*length == 0) return SNMP_ERR_BADCOUNT;
  if (buffer == nullptr) return SNMP_ERR_BADARG;

  // The wait runs on the system's real clock, never on the library's tick
  // source: the socket's wait is real time even while tests fake the tick.
  using Clock = std::chrono::steady_clock;
  const uint64_t totalUs =
      static_cast<uint64_t>(seconds) * 1000000u + microseconds;
  // A look at the socket (no wait) has no time to keep: the drain before
  // every request makes one, and the clock is not read for it.
  const Clock::time_point start =
      totalUs == 0 ? Clock::time_point() : Clock::now();
  uint64_t leftUs = totalUs;
  for (;;) {
    const int32_t waited = SOCKWaitReadable(addr->socket, leftUs);
    if (waited != SNMP_OK && waited != SOCK_HANGUP) return waited;
    uint16_t received = 0;
    const int32_t status =
        SOCKReceiveFrom(addr->socket, buffer, *length, &received, sender);
    if (status == SNMP_OK) {
      *length = received;
      return SNMP_OK;
    }
    if (status == SOCK_EMPTY_DATAGRAM) return XPORT_EMPTY_DATAGRAM;
    if (status != SOCK_WOULDBLOCK && status != SOCK_NETWORK_ERROR) {
      return status;
    }
    // A socket shut for reading is reported readable at once, every time:
    // with nothing queued it can only be spun on, not waited on.
    if (waited == SOCK_HANGUP) return SNMP_ERR_BADARG;
    // Reported readable, then nothing there, or only an error about an
    // earlier send (which reading cleared): wait out the rest.
    if (totalUs == 0) return SNMP_ERR_NODATA;
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
                           Clock::now() - start)
                           .count();
    if (spent < 0 || static_cast<uint64_t>(spent) >= totalUs) {
      return SNMP_ERR_NODATA;
    }
    leftUs = totalUs - static_cast<uint64_t>(spent);
  }
}

bool IsSharedDestination(uint32_t address) {
  const bool limitedBroadcast = address == 0xFFFFFFFFu;
  const bool multicast = (address >> 28) == 0xEu;
  // 0.0.0.0 reaches this host, which answers from an address of its own.
  const bool anyHost = address == 0;
  return limitedBroadcast || multicast || anyHost;
}

}  // namespace

int32_t XPORTSend(int32_t* statusCell, const XportAddr* addr,
                  const uint8_t* data, uint16_t length) {
  const int32_t status = Send(addr, data, length);
  Report(statusCell, status);
  return status;
}

int32_t XPORTRecv(const XportAddr* addr, int32_t* statusCell, uint8_t* buffer,
                  uint16_t* length, uint32_t seconds, uint32_t microseconds,
                  uint8_t* sender) {
  const int32_t status =
      Receive(addr, buffer, length, seconds, microseconds, sender);
  Report(statusCell,
         status == XPORT_EMPTY_DATAGRAM ? SNMP_ERR_NODATA : status);
  return status;
}

bool XPORTSenderMatches(const XportAddr* addr, const uint8_t* sender) {
  if (addr == nullptr || sender == nullptr) return false;
  uint32_t agent = 0;
  uint16_t agentPort = 0;
  // Only IP addresses are checked; another family's answers are taken from
  // anyone, as the request identifier alone has always decided.
  if (!SOCKAddrIPv4(addr->sockAddr, &agent, &agentPort)) return true;
  uint32_t from = 0;
  uint16_t fromPort = 0;
  const bool fromIp = SOCKAddrIPv4(sender, &from, &fromPort);
  if (fromIp && from == agent && fromPort == agentPort) return true;
  if (IsSharedDestination(agent)) return true;
  // A socket allowed to broadcast may be talking to a subnet's broadcast
  // address, which cannot be told from a unicast one here: any agent on
  // the agent port may answer.
  if (SOCKBroadcastEnabled(addr->socket)) return fromIp && fromPort == agentPort;
  return false;
}

}  // namespace vsnmp
