// How many times a request is sent and how long each send waits for its
// answer: `tries` sends followed by the short wait, then `retries` sends
// followed by the long wait. Quick-fail: an address whose last request used
// all its sends without an answer gets only `tries` sends, still ending
// with the long wait for the last `retries` of them.
//
// Plain values in and out, nothing read from a session or an address
// record, so that a caller running many requests at once plans each one by
// the same rule as the single-request transaction.
#ifndef VANTSNMP_ENGINE_ATTEMPT_PLAN_H
#define VANTSNMP_ENGINE_ATTEMPT_PLAN_H

#include <cstdint>

namespace vsnmp {

struct AttemptPlan {
  uint32_t sends;       // sends in all; 0 means none, the request fails
  uint32_t shortSends;  // the first this many get the short wait, the rest
                        // the long one
};

// The plan for settings tries and retries (negative counts are taken as 0,
// so no sum of them wraps into an endless series of sends) on an address
// that is marked unresponsive or not, with quick-fail on or off.
// Example: tries 3, retries 2 gives 5 sends, 3 short; on a marked address
// with quick-fail, 3 sends, 1 short.
AttemptPlan SNMPPlanAttempts(int32_t tries, int32_t retries,
                             bool addressUnresponsive, bool quickFail);

// The wait in milliseconds after send number attempt (from 0) of plan.
inline uint32_t SNMPAttemptWaitMs(const AttemptPlan& plan, uint32_t attempt,
                                  uint32_t shortMs, uint32_t longMs) {
  return attempt < plan.shortSends ? shortMs : longMs;
}

// The sum of every wait of plan: the longest a request on it can take once
// it is sent, short of the time its sends and receives cost.
uint64_t SNMPPlanWaitTotalMs(const AttemptPlan& plan, uint32_t shortMs,
                             uint32_t longMs);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_ATTEMPT_PLAN_H
