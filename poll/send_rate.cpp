#include "poll/send_rate.h"

namespace vsnmp::poll {
namespace {

constexpr uint64_t kTokensPerSend = 1000;
constexpr uint32_t kBurstMs = 10;

}  // namespace

SendRate::SendRate(uint32_t perSecond, uint32_t now)
    : perSecond_(perSecond), tokens_(kTokensPerSend), tick_(now) {}

void SendRate::Refill(uint32_t now) {
  const uint64_t burst = static_cast<uint64_t>(perSecond_) * kBurstMs;
  const uint64_t cap = burst < kTokensPerSend ? kTokensPerSend : burst;
  const uint32_t elapsed = now - tick_;
  tick_ = now;
  tokens_ += static_cast<uint64_t>(elapsed) * perSecond_;
  if (tokens_ > cap) tokens_ = cap;
}

uint32_t SendRate::Allowed(uint32_t now, uint32_t limit) {
  if (perSecond_ == 0) return limit;
  Refill(now);
  const uint64_t sends = tokens_ / kTokensPerSend;
  return sends < limit ? static_cast<uint32_t>(sends) : limit;
}

void SendRate::Spend(uint32_t sends) {
  if (perSecond_ == 0) return;
  const uint64_t spent = static_cast<uint64_t>(sends) * kTokensPerSend;
  tokens_ = spent > tokens_ ? 0 : tokens_ - spent;
}

uint32_t SendRate::WaitMs(uint32_t now) {
  if (perSecond_ == 0) return 0;
  Refill(now);
  if (tokens_ >= kTokensPerSend) return 0;
  return static_cast<uint32_t>((kTokensPerSend - tokens_ + perSecond_ - 1) / perSecond_);
}

}  // namespace vsnmp::poll
