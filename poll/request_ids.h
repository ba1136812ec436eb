// Request-ids that only the poller can tell apart. Each request in flight
// is numbered by its slot and the slot's generation (slot below, generation
// above, so the numbers of requests in flight are distinct); the id on the
// wire is that number put through a keyed permutation of [1, 2^31). The key
// comes from the system's random source when the poller is made, so a
// sender that sees none of the requests must guess among 2^31 - 1 equally
// likely ids for each one, and two runs over the same targets send
// different ids. The permutation is undone to find the slot in one step.
#ifndef VANTSNMP_POLL_REQUEST_IDS_H
#define VANTSNMP_POLL_REQUEST_IDS_H

#include <cstdint>

namespace vsnmp::poll {

class RequestIds {
 public:
  static constexpr uint32_t kRounds = 6;
  struct Key {
    uint64_t round[kRounds];
  };

  // slotBits: how many low bits of a number the slot takes (at most 16).
  RequestIds(const Key& key, uint32_t slotBits) : key_(key), slotBits_(slotBits) {}
  // A key from the system's random source; false when it failed.
  static bool DrawKey(Key* key);

  // Generations run from 1 below this, so a number is never 0.
  uint32_t generations() const { return 1u << (31 - slotBits_); }
  // The id of a slot's request of generation (1 to generations() - 1).
  uint32_t Make(uint32_t slot, uint32_t generation) const;
  // The slot of an id (any 31-bit value, made here or not): the caller
  // still compares the whole id with the slot's.
  uint32_t SlotOf(uint32_t id) const;

 private:
  uint32_t Encrypt(uint32_t x) const;
  uint32_t Decrypt(uint32_t y) const;

  Key key_;
  uint32_t slotBits_;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_REQUEST_IDS_H
