#include "engine/attempt_plan.h"

namespace vsnmp {
namespace {

uint32_t NonNegative(int32_t count) {
  return count < 0 ? 0u : static_cast<uint32_t>(count);
}

}  // namespace

AttemptPlan SNMPPlanAttempts(int32_t tries, int32_t retries,
                             bool addressUnresponsive, bool quickFail) {
  const uint32_t retrySends = NonNegative(retries);
  // At most 2^32 - 2: no sum of two non-negative 32-bit counts wraps.
  uint32_t sends = NonNegative(tries);
  if (!addressUnresponsive || !quickFail) sends += retrySends;
  // The long wait belongs to the last `retries` sends, whichever sends are
  // made, so a quick-failed request still ends on it.
  const uint32_t shortSends = sends > retrySends ? sends - retrySends : 0u;
  return AttemptPlan{sends, shortSends};
}

uint64_t SNMPPlanWaitTotalMs(const AttemptPlan& plan, uint32_t shortMs,
                             uint32_t longMs) {
  return static_cast<uint64_t>(plan.shortSends) * shortMs +
         static_cast<uint64_t>(plan.sends - plan.shortSends) * longMs;
}

}  // namespace vsnmp
