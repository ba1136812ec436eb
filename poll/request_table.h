// The poller's table of requests in flight: a slot per request, handed out
// from a free list, each with its current request-id (poll/request_ids.h)
// and the one before it, so that a late or repeated answer is told from a
// forged one; and the matcher that puts the answer judge's questions
// (codec/answer_judge.h) to the table.
#ifndef VANTSNMP_POLL_REQUEST_TABLE_H
#define VANTSNMP_POLL_REQUEST_TABLE_H

#include <cstdint>
#include <vector>

#include "codec/answer_judge.h"
#include "poll/request_encoder.h"
#include "poll/request_ids.h"
#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Slot {
  uint32_t target = kNone;
  uint32_t requestId = 0;
  uint32_t previousId = 0;         // the request before, for late answers
  uint32_t previousTarget = kNone;
  uint32_t requestTarget = kNone;  // the target of requestId
  uint32_t firstSend = 0;
  uint32_t walk = kNone;           // cursor block
  uint32_t generation = 0;
  uint8_t attempt = 0;             // sends made
  uint8_t attempts = 0;            // sends planned
  uint8_t held = 0;
  uint8_t live = 0;                // the request is awaited
  uint8_t queued = 0;              // its next send is due
  uint8_t inSendRing = 0;          // the send ring holds its entry
  uint8_t answered = 0;
  uint8_t previousAnswered = 0;
};

class RequestTable {
 public:
  // What became of an id: awaited by a slot, or why not.
  enum class Found { kAwaited, kLate, kDuplicate, kForeign };

  // capacity slots; may throw std::bad_alloc, here only.
  void Allocate(uint32_t capacity, const RequestIds::Key& key);
  uint32_t slotBits() const { return slotBits_; }
  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }
  Slot& operator[](uint32_t s) { return slots_[s]; }
  const Slot& operator[](uint32_t s) const { return slots_[s]; }
  size_t bytesPerSlot() const { return sizeof(Slot) + sizeof(uint32_t); }

  bool TakeFree(uint32_t* s);
  void GiveBack(uint32_t s);

  // A fresh id for the slot's next request to its target; the id before
  // is kept for the answers that come late.
  void NewRequest(uint32_t s);

  // The slot whose request has id and came from where it went, by
  // senderIs(target). *slot is set for kAwaited only.
  template <class SenderIs>
  Found Find(uint32_t id, const SenderIs& senderIs, uint32_t* slot) const {
    const uint32_t s = ids_.SlotOf(id);
    if (s >= slots_.size()) return Found::kForeign;
    const Slot& r = slots_[s];
    if (r.requestId == id) {
      if (!senderIs(r.requestTarget)) return Found::kForeign;
      if (r.live) {
        *slot = s;
        return Found::kAwaited;
      }
      return r.answered ? Found::kDuplicate : Found::kLate;
    }
    if (r.previousId == id && r.previousId != 0 && senderIs(r.previousTarget)) {
      return r.previousAnswered ? Found::kDuplicate : Found::kLate;
    }
    return Found::kForeign;
  }

 private:
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  RequestIds ids_{RequestIds::Key{}, 0};
  uint32_t slotBits_ = 0;
};

// What the matcher asks of the poller about a request in flight.
class RequestSource {
 public:
  // The slot whose request has id, as RequestTable::Find says.
  virtual RequestTable::Found Find(uint32_t id, uint32_t* slot) const = 0;
  // The request's names (sub-identifiers) and its PDU type.
  virtual uint32_t Names(uint32_t slot, NameView* names, uint32_t* pduType) const = 0;

 protected:
  ~RequestSource() = default;
};

// The judge's questions put to the requests in flight, for one datagram.
class RequestMatcher final : public AnswerMatcher {
 public:
  explicit RequestMatcher(const RequestSource& source) : source_(source) {}

  bool AwaitsRequest(int64_t id) override;
  bool AwaitsBindings(uint32_t count) override { return named_ = true, count == count_; }
  bool AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) override {
    return index < count_ &&
           SNMPAnswerNameFits(type_, names_[index].subIds, names_[index].count, name, valueTag);
  }

  // Why a datagram the judge turned away was no answer: never asked (it
  // is no message, or its header is refused), asked for an id not awaited
  // (found() says why), or its bindings were other than asked.
  bool asked() const { return asked_; }
  bool named() const { return named_; }
  RequestTable::Found found() const { return found_; }
  uint32_t slot() const { return slot_; }

 private:
  const RequestSource& source_;
  NameView names_[VSNMP_POLL_MAX_NAMES];
  uint32_t count_ = 0;
  uint32_t type_ = 0;
  uint32_t slot_ = kNone;
  RequestTable::Found found_ = RequestTable::Found::kForeign;
  bool asked_ = false;
  bool named_ = false;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_REQUEST_TABLE_H
