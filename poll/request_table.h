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
#include "poll/answer_keeper.h"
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
  bool hasFree() const { return !free_.empty(); }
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
struct RequestShape {
  uint32_t pduType;          // SNMP_PDU_GET, SNMP_PDU_GETNEXT, kPduGetBulk
  uint32_t version;          // the message's field: 0 SNMPv1, 1 SNMPv2c
  uint32_t maxRepetitions;   // a GetBulk's, each name repeated so often at most
  uint32_t nonRepeaters = 0; // a GetBulk's, its first names answered once
};
class RequestSource {
 public:
  // The slot whose request has id, as RequestTable::Find says.
  virtual RequestTable::Found Find(uint32_t id, uint32_t* slot) const = 0;
  // The request's names (sub-identifiers) and its shape.
  virtual uint32_t Names(uint32_t slot, NameView* names, RequestShape* shape) const = 0;

 protected:
  ~RequestSource() = default;
};

// The judge's questions put to the requests in flight, for one datagram.
// The keeper is the one the judge fills: the answer's version and, for a
// GetBulk, the names of the row before are read from it.
class RequestMatcher final : public AnswerMatcher {
 public:
  RequestMatcher(const RequestSource& source, const PollAnswerKeeper& keeper)
      : source_(source), keeper_(keeper) {}

  bool AwaitsRequest(int64_t id) override;
  // A Get, GetNext or Set is answered one binding per name; a GetBulk by
  // one binding per non-repeater and then rows of one binding per other
  // name, as many as the agent chose up to the repetitions asked, the last
  // row perhaps cut short.
  bool AwaitsBindings(uint32_t count) override;
  // A GetBulk's non-repeater and its binding in the first row come after
  // the name asked, a later one after the binding of its column in the row
  // before: names increase
  // down each column, or stay with an exception value.
  bool AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) override;

  // Why a datagram the judge turned away was no answer: never asked (it
  // is no message, or its header is refused), asked for an id not awaited
  // (found() says why), or its bindings were other than asked.
  bool asked() const { return asked_; }
  bool named() const { return named_; }
  RequestTable::Found found() const { return found_; }
  uint32_t slot() const { return slot_; }

 private:
  const RequestSource& source_;
  const PollAnswerKeeper& keeper_;
  NameView names_[VSNMP_POLL_MAX_COLUMNS];
  uint32_t count_ = 0;
  RequestShape shape_{};
  uint32_t slot_ = kNone;
  RequestTable::Found found_ = RequestTable::Found::kForeign;
  bool asked_ = false;
  bool named_ = false;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_REQUEST_TABLE_H
