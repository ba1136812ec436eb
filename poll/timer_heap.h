// Deadlines of the requests in flight: a binary min-heap of slot numbers
// ordered by their tick, each slot knowing its place so that an answered
// request leaves in O(log n). The loop sleeps until the top's deadline and
// a firing timer never looks at any other request. Ticks wrap: deadlines
// are compared by their signed difference, valid while no wait exceeds
// 2^31 ms.
#ifndef VANTSNMP_POLL_TIMER_HEAP_H
#define VANTSNMP_POLL_TIMER_HEAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsnmp::poll {

class TimerHeap {
 public:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  // Room for slots 0 .. capacity-1, allocated here and never again.
  explicit TimerHeap(uint32_t capacity);

  bool empty() const { return size_ == 0; }
  uint32_t size() const { return size_; }
  uint32_t topSlot() const { return heap_[0]; }
  uint32_t topDeadline() const { return deadline_[heap_[0]]; }
  bool Contains(uint32_t slot) const { return place_[slot] != kAbsent; }

  void Push(uint32_t slot, uint32_t deadline);
  void Remove(uint32_t slot);
  uint32_t Pop();  // the top slot, removed

  size_t bytes() const;

 private:
  bool Before(uint32_t a, uint32_t b) const {
    return static_cast<int32_t>(deadline_[a] - deadline_[b]) < 0;
  }
  void Up(uint32_t at);
  void Down(uint32_t at);
  void Place(uint32_t at, uint32_t slot) {
    heap_[at] = slot;
    place_[slot] = at;
  }

  std::vector<uint32_t> heap_;
  std::vector<uint32_t> place_;
  std::vector<uint32_t> deadline_;
  uint32_t size_ = 0;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_TIMER_HEAP_H
