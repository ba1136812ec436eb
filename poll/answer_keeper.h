// The poller's keeper of an answer (codec/answer_judge.h): the judge's one
// walk hands it each binding's name, type and value, which it keeps with
// full 32-bit sub-identifiers, whole 64-bit numbers (Counter64 included)
// and whole byte strings (pointing into the datagram, which outlives the
// result). It is also where the poller's own rules on an answer apply: an
// SNMPv1 or SNMPv2c message, an OCTET STRING community before the
// request-id, identifiers of at most 128 arcs, none empty, unfinished or
// wider than 32 bits, and well-formed Counter64 values. A refusal makes the
// datagram no answer at all, so a result never lacks a binding the answer
// carried.
#ifndef VANTSNMP_POLL_ANSWER_KEEPER_H
#define VANTSNMP_POLL_ANSWER_KEEPER_H

#include <cstdint>

#include "codec/answer_judge.h"
#include "codec/value_tags.h"
#include "frame/vantsnmp.h"
#include "poll/vantsnmp_poll.h"
#include "poll/wide_name.h"
#include "support/force_inline.h"

namespace vsnmp::poll {

class PollAnswerKeeper {
 public:
  static constexpr bool kRequiresCommunity = true;
  static constexpr uint32_t kMaxBindings = VSNMP_POLL_MAX_BINDINGS;
  // Every identifier's sub-identifiers, one after the other, each after a
  // place for splitting its first: a sub-identifier takes an octet at
  // least, and an answer has at most two identifiers per binding.
  static constexpr uint32_t kArena = VSNMP_POLL_MAX_ANSWER + 2 * kMaxBindings;

  // The message's version field: 0 for SNMPv1, 1 for SNMPv2c.
  VSNMP_FORCE_INLINE bool Version(uint64_t v) {
    version_ = static_cast<uint32_t>(v);
    return v <= 1;
  }
  VSNMP_FORCE_INLINE bool Community(uint8_t tag, const uint8_t*, uint32_t) {
    return tag == SNMP_TYPE_OCTETSTRING;
  }
  VSNMP_FORCE_INLINE int32_t Open(uint32_t index) {
    VsnmpPollBinding& b = bindings_[index];
    b = VsnmpPollBinding{};
    b.type = SNMP_TYPE_NULL;
    b.column = static_cast<uint8_t>(index);
    names_[index] = 0;
    count_ = index + 1;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t Name(uint32_t index, const uint8_t* c, uint32_t n) {
    uint32_t count = 0;
    if (!Read(c, n, &names_[index], &count)) return SNMP_ERR_BADARG;
    bindings_[index].nameCount = count;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE AnswerName NameOf(uint32_t index) const {
    return AnswerName{arena_ + names_[index] + 1, bindings_[index].nameCount};
  }
  VSNMP_FORCE_INLINE int32_t IdentifierValue(uint32_t index, const uint8_t* c, uint32_t n) {
    VsnmpPollBinding& b = Reset(index, SNMP_TYPE_OID);
    uint32_t count = 0;
    if (!Read(c, n, &values_[index], &count)) return SNMP_ERR_BADARG;
    b.oidCount = count;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE bool ByteString(uint32_t index, uint8_t tag, const uint8_t* c,
                                     uint32_t n) {
    VsnmpPollBinding& b = Reset(index, tag);
    if (tag == VSNMP_POLL_TYPE_COUNTER64) {
      // The walk reads an unlisted tag as a byte string: its contents are
      // an unsigned number, of up to 64 bits with a leading zero octet.
      const bool leading = n == 9 && c[0] == 0;
      if (n == 0 || (n > 8 && !leading)) return false;
      uint64_t v = 0;
      for (uint32_t i = leading ? 1 : 0; i < n; ++i) v = (v << 8) | c[i];
      SetNumber(b, v, v > 0xFFFFFFFFull);
      return true;
    }
    b.bytes = c;
    b.byteCount = n;
    return true;
  }
  VSNMP_FORCE_INLINE void IpAddress(uint32_t index, const uint8_t* c, uint32_t n) {
    ByteString(index, SNMP_TYPE_IPADDRESS, c, n);  // always kept
  }
  // INTEGER comes sign-extended, the unsigned types zero-extended.
  VSNMP_FORCE_INLINE void Number(uint32_t index, uint8_t tag, uint64_t v) {
    const bool wide = tag == SNMP_TYPE_INTEGER
                          ? static_cast<int64_t>(v) != static_cast<int32_t>(v)
                          : v > 0xFFFFFFFFull;
    SetNumber(Reset(index, tag), v, wide);
  }
  VSNMP_FORCE_INLINE void Null(uint32_t index) { Reset(index, SNMP_TYPE_NULL); }
  VSNMP_FORCE_INLINE void Judged(uint32_t errorIndex) { errorIndex_ = errorIndex; }

  // Before each judgement: nothing of the last datagram is kept.
  void Clear() {
    count_ = 0;
    errorIndex_ = 0;
    used_ = 0;
    version_ = 0;
  }
  uint32_t count() const { return count_; }
  uint32_t errorIndex() const { return errorIndex_; }
  uint32_t version() const { return version_; }
  VsnmpPollBinding* bindings() { return bindings_; }
  // The binding's name as sub-identifiers, for the walk's cursors.
  const uint32_t* subIds(uint32_t index) const { return arena_ + names_[index] + 1; }

  // Names and identifier values from sub-identifiers to arcs, where the
  // result points; once per answer, after the judge took it.
  void Split() {
    for (uint32_t i = 0; i < count_; ++i) {
      VsnmpPollBinding& b = bindings_[i];
      b.nameCount = WideNameSplit(arena_ + names_[i], b.nameCount);
      b.name = arena_ + names_[i];
      if (b.type == SNMP_TYPE_OID) {
        b.oidCount = WideNameSplit(arena_ + values_[i], b.oidCount);
        b.oidValue = arena_ + values_[i];
      }
    }
  }
  // Every binding's status, as the library's decoder puts them: an agent
  // error lands on the binding the error-index names, and those after it
  // were never answered (the agent stopped there). An exception value is
  // its binding's own status.
  void SetStatuses(int32_t status) {
    for (uint32_t i = 0; i < count_; ++i) {
      switch (bindings_[i].type) {
        case kTagNoSuchObject: bindings_[i].status = VSNMP_POLL_NOSUCHOBJECT; break;
        case kTagNoSuchInstance: bindings_[i].status = VSNMP_POLL_NOSUCHINSTANCE; break;
        case kTagEndOfMibView: bindings_[i].status = VSNMP_POLL_ENDOFMIBVIEW; break;
        default: bindings_[i].status = SNMP_OK; break;
      }
    }
    if (status != SNMP_OK && errorIndex_ >= 1 && errorIndex_ <= count_) {
      bindings_[errorIndex_ - 1].status = status;
      for (uint32_t i = errorIndex_; i < count_; ++i) bindings_[i].status = SNMP_VB_UNANSWERED;
    }
  }

 private:
  // Reads an identifier into the arena, after a place for the split.
  VSNMP_FORCE_INLINE bool Read(const uint8_t* c, uint32_t n, uint32_t* at, uint32_t* count) {
    const uint32_t left = kArena - used_;
    if (left < 2) return false;
    const uint32_t capacity = left - 1 < kMaxSubIds ? left - 1 : kMaxSubIds;
    if (!WideSubIdsFromBer(c, n, arena_ + used_ + 1, capacity, count)) return false;
    *at = used_;
    used_ += *count + 1;
    return true;
  }
  VSNMP_FORCE_INLINE static void SetNumber(VsnmpPollBinding& b, uint64_t v, bool wide) {
    b.value = v;
    b.intValue = static_cast<uint32_t>(v);
    b.flags = wide ? VSNMP_POLL_WIDE : 0;
  }
  // The last value at a binding's level is its value, as in the record.
  VSNMP_FORCE_INLINE VsnmpPollBinding& Reset(uint32_t index, uint8_t tag) {
    VsnmpPollBinding& b = bindings_[index];
    b.type = tag;
    b.bytes = nullptr;
    b.byteCount = 0;
    b.oidValue = nullptr;
    b.oidCount = 0;
    b.intValue = 0;
    b.value = 0;
    b.flags = 0;
    return b;
  }

  uint32_t count_ = 0;
  uint32_t errorIndex_ = 0;
  uint32_t used_ = 0;
  uint32_t version_ = 0;
  VsnmpPollBinding bindings_[kMaxBindings];
  uint32_t names_[kMaxBindings];   // arena offsets
  uint32_t values_[kMaxBindings];
  uint32_t arena_[kArena];
};

static_assert(AnswerKeeper<PollAnswerKeeper>);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_ANSWER_KEEPER_H
