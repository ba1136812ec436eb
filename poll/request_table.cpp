#include "poll/request_table.h"

#include "codec/encoder.h"

namespace vsnmp::poll {

void RequestTable::Allocate(uint32_t capacity, const RequestIds::Key& key) {
  uint32_t bits = 0;
  while ((1u << bits) < capacity) ++bits;
  slotBits_ = bits;
  ids_ = RequestIds(key, bits);
  slots_.resize(capacity);
  free_.reserve(capacity);
  for (uint32_t i = capacity; i-- > 0;) free_.push_back(i);
}

bool RequestTable::TakeFree(uint32_t* s) {
  if (free_.empty()) return false;
  *s = free_.back();
  free_.pop_back();
  return true;
}

void RequestTable::GiveBack(uint32_t s) { free_.push_back(s); }

void RequestTable::NewRequest(uint32_t s) {
  Slot& slot = slots_[s];
  if (++slot.generation >= ids_.generations()) slot.generation = 1;
  if (slot.requestId != 0) {
    slot.previousId = slot.requestId;
    slot.previousTarget = slot.requestTarget;
    slot.previousAnswered = slot.answered;
  }
  slot.requestTarget = slot.target;
  slot.answered = 0;
  slot.requestId = ids_.Make(s, slot.generation);
}

bool RequestMatcher::AwaitsRequest(int64_t id) {
  asked_ = true;
  if (id <= 0 || id > 0x7FFFFFFF) return false;
  found_ = source_.Find(static_cast<uint32_t>(id), &slot_);
  if (found_ != RequestTable::Found::kAwaited) return false;
  count_ = source_.Names(slot_, names_, &shape_);
  // An answer speaks the request's version; the header came before the id.
  return keeper_.version() == shape_.version;
}

bool RequestMatcher::AwaitsBindings(uint32_t count) {
  named_ = true;
  if (shape_.pduType != kPduGetBulk) return count == count_;
  const uint32_t fixed = shape_.nonRepeaters;
  const uint32_t repeaters = count_ - fixed;
  // Every non-repeater is answered; the rows may stop short.
  return count != 0 && count_ != 0 && count >= fixed &&
         count <= fixed + repeaters * shape_.maxRepetitions;
}

bool RequestMatcher::AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) {
  if (shape_.pduType != kPduGetBulk) {
    return index < count_ && SNMPAnswerNameFits(shape_.pduType, names_[index].subIds,
                                                names_[index].count, name, valueTag);
  }
  if (index < count_) {
    return SNMPAnswerNameFits(SNMP_PDU_GETNEXT, names_[index].subIds, names_[index].count, name,
                              valueTag);
  }
  const uint32_t repeaters = count_ - shape_.nonRepeaters;
  if (repeaters == 0) return false;
  const AnswerName above = keeper_.NameOf(index - repeaters);
  return SNMPAnswerNameFits(SNMP_PDU_GETNEXT, above.arcs, above.count, name, valueTag);
}

}  // namespace vsnmp::poll
