// A queue of fixed capacity over storage allocated once: the poller's
// targets waiting for a slot, slots waiting for a send and operations
// ended waiting to be handed out. Each ring's owner keeps an entry per
// thing at most, so its capacity is what it must hold; a push past it is
// refused rather than written over the oldest entry.
#ifndef VANTSNMP_POLL_RING_H
#define VANTSNMP_POLL_RING_H

#include <cstdint>
#include <vector>

namespace vsnmp::poll {

template <class T>
class Ring {
 public:
  // May throw std::bad_alloc, once, here.
  void Allocate(uint32_t capacity) { items_.resize(capacity); }

  uint32_t size() const { return size_; }
  uint32_t capacity() const { return static_cast<uint32_t>(items_.size()); }
  bool empty() const { return size_ == 0; }
  const T& front() const { return items_[head_]; }
  size_t bytes() const { return items_.capacity() * sizeof(T); }

  bool Push(const T& item) {
    if (size_ == items_.size()) return false;
    items_[Wrap(head_ + size_)] = item;
    ++size_;
    return true;
  }
  // Back to the front: for what was taken and could not be used yet.
  bool PushFront(const T& item) {
    if (size_ == items_.size()) return false;
    head_ = Wrap(head_ + capacity() - 1);
    items_[head_] = item;
    ++size_;
    return true;
  }
  T Pop() {
    const T item = items_[head_];
    head_ = Wrap(head_ + 1);
    --size_;
    return item;
  }

 private:
  uint32_t Wrap(uint32_t at) const { return at >= capacity() ? at - capacity() : at; }

  std::vector<T> items_;
  uint32_t head_ = 0;
  uint32_t size_ = 0;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_RING_H
