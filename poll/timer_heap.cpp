/*
 * Orders slots by deadline, sifting them up or down an array. Each move goes through Place, which
 * keeps place_ the inverse of heap_; Remove depends on that to find a slot without a search. Pop
 * needs a heap that is not empty.
 */
#include "poll/timer_heap.h"

namespace vsnmp::poll {

TimerHeap::TimerHeap(uint32_t capacity)
    : heap_(capacity), place_(capacity, kAbsent), deadline_(capacity) {}

void TimerHeap::Push(uint32_t slot, uint32_t deadline) {
  if (Contains(slot)) Remove(slot);
  deadline_[slot] = deadline;
  Place(size_, slot);
  Up(size_++);
}

void TimerHeap::Remove(uint32_t slot) {
  const uint32_t at = place_[slot];
  if (at == kAbsent) return;
  place_[slot] = kAbsent;
  if (--size_ == at) return;
  const uint32_t moved = heap_[size_];
  Place(at, moved);
  // The last entry may come from another branch, so it can be earlier than its new parent or later
  // than a new child. At most one of the two calls moves it.
  Up(at);
  Down(place_[moved]);
}

uint32_t TimerHeap::Pop() {
  const uint32_t slot = heap_[0];
  Remove(slot);
  return slot;
}

void TimerHeap::Up(uint32_t at) {
  const uint32_t slot = heap_[at];
  while (at > 0) {
    const uint32_t parent = (at - 1) / 2;
    if (!Before(slot, heap_[parent])) break;
    Place(at, heap_[parent]);
    at = parent;
  }
  Place(at, slot);
}

void TimerHeap::Down(uint32_t at) {
  const uint32_t slot = heap_[at];
  for (;;) {
    uint32_t child = 2 * at + 1;
    if (child >= size_) break;
    if (child + 1 < size_ && Before(heap_[child + 1], heap_[child])) ++child;
    if (!Before(heap_[child], slot)) break;
    Place(at, heap_[child]);
    at = child;
  }
  Place(at, slot);
}

size_t TimerHeap::bytes() const {
  return (heap_.capacity() + place_.capacity() + deadline_.capacity()) * sizeof(uint32_t);
}

}  // namespace vsnmp::poll
