#include "support/tick.h"

#include <atomic>
#include <chrono>

namespace vsnmp {
namespace {

std::atomic<bool> fakeActive{false};
std::atomic<uint32_t> fakeNow{0};

}  // namespace

uint32_t OSTickCount() {
  if (fakeActive.load(std::memory_order_acquire)) {
    return fakeNow.load(std::memory_order_acquire);
  }
  // steady_clock is monotonic on every platform; truncating to 32 bits
  // gives the same wrap a Windows tick count has.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void OSTickSetFake(uint32_t ms) {
  fakeNow.store(ms, std::memory_order_release);
  fakeActive.store(true, std::memory_order_release);
}

void OSTickAdvanceFake(uint32_t ms) {
  fakeNow.fetch_add(ms, std::memory_order_acq_rel);
}

void OSTickClearFake() { fakeActive.store(false, std::memory_order_release); }

}  // namespace vsnmp
