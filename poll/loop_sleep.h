// How long the poller's loop sleeps on its socket when nothing is ready:
// until the caller's time is up, the nearest request deadline, or the next
// send that the rate (or a full send buffer) allows, whichever comes
// first. A wakeup for a datagram comes sooner by itself.
#ifndef VANTSNMP_POLL_LOOP_SLEEP_H
#define VANTSNMP_POLL_LOOP_SLEEP_H

#include <cstdint>

namespace vsnmp::poll {

struct LoopWaits {
  uint32_t callerLeftMs;     // 0xFFFFFFFF: the caller set no limit
  bool deadline;             // a request in flight has one
  uint32_t untilDeadlineMs;  // 0 when it has passed
  bool sendsWaiting;         // the send queue is not empty
  uint32_t untilSendMs;      // the rate's wait; 0 when a send is allowed now
};

// 0: go round again at once. A send that waits on a full buffer rather
// than on the rate retries after a millisecond, not in a busy loop.
constexpr uint32_t PollSleepMs(const LoopWaits& w) {
  uint32_t sleep = w.callerLeftMs;
  if (w.deadline && w.untilDeadlineMs < sleep) sleep = w.untilDeadlineMs;
  if (w.sendsWaiting) {
    const uint32_t send = w.untilSendMs == 0 ? 1 : w.untilSendMs;
    if (send < sleep) sleep = send;
  }
  return sleep;
}

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_LOOP_SLEEP_H
