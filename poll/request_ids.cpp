#include "poll/request_ids.h"

#include "support/random.h"

namespace vsnmp::poll {
namespace {

constexpr uint32_t kTop = 0x80000000u;

// A strong 64-bit mixer (the splitmix finaliser): each output bit depends
// on every input bit, which is what a round of the network needs.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t Round(uint64_t key, uint32_t half) {
  return static_cast<uint32_t>(Mix(key ^ half) >> 40) & 0xFFFFu;
}

}  // namespace

bool RequestIds::DrawKey(Key* key) { return OSRandomBytes(key, sizeof *key) == 0; }

// A balanced Feistel network over 32 bits, a permutation for any round
// function; walking the cycle until the value lands in [1, 2^31) makes it
// a permutation of that range (a value of the range always comes back to
// it, at worst at its own start).
uint32_t RequestIds::Encrypt(uint32_t x) const {
  do {
    uint32_t left = x >> 16, right = x & 0xFFFFu;
    for (uint32_t r = 0; r < kRounds; ++r) {
      const uint32_t next = left ^ Round(key_.round[r], right);
      left = right;
      right = next;
    }
    x = (left << 16) | right;
  } while (x == 0 || x >= kTop);
  return x;
}

uint32_t RequestIds::Decrypt(uint32_t y) const {
  do {
    uint32_t left = y >> 16, right = y & 0xFFFFu;
    for (uint32_t r = kRounds; r-- > 0;) {
      const uint32_t previous = right ^ Round(key_.round[r], left);
      right = left;
      left = previous;
    }
    y = (left << 16) | right;
  } while (y == 0 || y >= kTop);
  return y;
}

uint32_t RequestIds::Make(uint32_t slot, uint32_t generation) const {
  return Encrypt((generation << slotBits_) | slot);
}

uint32_t RequestIds::SlotOf(uint32_t id) const {
  if (id == 0 || id >= kTop) return 0xFFFFFFFFu;
  return Decrypt(id) & ((1u << slotBits_) - 1u);
}

}  // namespace vsnmp::poll
