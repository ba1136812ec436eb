// The poller's cap on sends per second: a bucket of tokens refilled by the
// tick, a thousand to a send, holding 10 ms of sends (at least one), so a
// loop that comes back late sends a short burst rather than a flood.
#ifndef VANTSNMP_POLL_SEND_RATE_H
#define VANTSNMP_POLL_SEND_RATE_H

#include <cstdint>

namespace vsnmp::poll {

class SendRate {
 public:
  // perSecond 0: no cap.
  SendRate(uint32_t perSecond, uint32_t now);

  // Sends allowed now, at most limit.
  uint32_t Allowed(uint32_t now, uint32_t limit);
  void Spend(uint32_t sends);
  // Milliseconds until the next send is allowed, 0 when one is now.
  uint32_t WaitMs(uint32_t now);

 private:
  void Refill(uint32_t now);

  uint32_t perSecond_;
  uint64_t tokens_;
  uint32_t tick_;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_SEND_RATE_H
