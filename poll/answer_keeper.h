// The poller's keeper of an answer (codec/answer_judge.h): the judge's one
// walk hands it each binding's name, type and value, which it keeps with
// full 32-bit sub-identifiers, whole numbers and whole byte strings
// (pointing into the datagram, which outlives the result). It is also
// where the poller's own rules on an answer apply: an SNMPv1 message, an
// OCTET STRING community before the request-id, and identifiers of at most
// 128 arcs, none empty, unfinished or wider than 32 bits. A refusal makes
// the datagram no answer at all, so a result never lacks a binding the
// answer carried.
#ifndef VANTSNMP_POLL_ANSWER_KEEPER_H
#define VANTSNMP_POLL_ANSWER_KEEPER_H

#include <cstdint>

#include "codec/answer_judge.h"
#include "frame/vantsnmp.h"
#include "poll/vantsnmp_poll.h"
#include "poll/wide_name.h"
#include "support/force_inline.h"

namespace vsnmp::poll {

class PollAnswerKeeper {
 public:
  static constexpr bool kRequiresCommunity = true;
  static constexpr uint64_t kVersion1 = 0;

  VSNMP_FORCE_INLINE bool Version(uint64_t v) { return v == kVersion1; }
  VSNMP_FORCE_INLINE bool Community(uint8_t tag, const uint8_t*, uint32_t) {
    return tag == SNMP_TYPE_OCTETSTRING;
  }
  VSNMP_FORCE_INLINE int32_t Open(uint32_t index) {
    VsnmpPollBinding& b = bindings_[index];
    b = VsnmpPollBinding{};
    b.type = SNMP_TYPE_NULL;
    b.status = SNMP_OK;
    b.column = static_cast<uint8_t>(index);
    count_ = index + 1;
    return SNMP_OK;
  }
  // Sub-identifiers from names_[index][1]: [0] is room for the split.
  VSNMP_FORCE_INLINE int32_t Name(uint32_t index, const uint8_t* c, uint32_t n) {
    uint32_t count = 0;
    if (!WideSubIdsFromBer(c, n, names_[index] + 1, kMaxSubIds, &count)) return SNMP_ERR_BADARG;
    bindings_[index].nameCount = count;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE AnswerName NameOf(uint32_t index) const {
    return AnswerName{names_[index] + 1, bindings_[index].nameCount};
  }
  VSNMP_FORCE_INLINE int32_t IdentifierValue(uint32_t index, const uint8_t* c, uint32_t n) {
    VsnmpPollBinding& b = Reset(index, SNMP_TYPE_OID);
    uint32_t count = 0;
    if (!WideSubIdsFromBer(c, n, values_[index] + 1, kMaxSubIds, &count)) return SNMP_ERR_BADARG;
    b.oidCount = count;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE void ByteString(uint32_t index, uint8_t tag, const uint8_t* c,
                                     uint32_t n) {
    VsnmpPollBinding& b = Reset(index, tag);
    b.bytes = c;
    b.byteCount = n;
  }
  VSNMP_FORCE_INLINE void IpAddress(uint32_t index, const uint8_t* c, uint32_t n) {
    ByteString(index, SNMP_TYPE_IPADDRESS, c, n);
  }
  // The binding holds 32 bits: an INTEGER keeps its two's-complement low
  // bits, a Counter sent with its leading zero octet reads whole.
  VSNMP_FORCE_INLINE void Number(uint32_t index, uint8_t tag, uint64_t v) {
    Reset(index, tag).intValue = static_cast<uint32_t>(v);
  }
  VSNMP_FORCE_INLINE void Null(uint32_t index) { Reset(index, SNMP_TYPE_NULL); }
  VSNMP_FORCE_INLINE void Judged(uint32_t errorIndex) { errorIndex_ = errorIndex; }

  // Before each judgement: nothing of the last datagram is kept.
  void Clear() {
    count_ = 0;
    errorIndex_ = 0;
  }
  uint32_t count() const { return count_; }
  uint32_t errorIndex() const { return errorIndex_; }
  VsnmpPollBinding* bindings() { return bindings_; }
  // The binding's name as sub-identifiers, for the walk's cursors.
  const uint32_t* subIds(uint32_t index) const { return names_[index] + 1; }

  // Names and identifier values from sub-identifiers to arcs, where the
  // result points; once per answer, after the judge took it.
  void Split() {
    for (uint32_t i = 0; i < count_; ++i) {
      VsnmpPollBinding& b = bindings_[i];
      b.nameCount = WideNameSplit(names_[i], b.nameCount);
      b.name = names_[i];
      if (b.type == SNMP_TYPE_OID) {
        b.oidCount = WideNameSplit(values_[i], b.oidCount);
        b.oidValue = values_[i];
      }
    }
  }
  // Every binding's status, as the library's decoder puts them: an agent
  // error lands on the binding the error-index names, and those after it
  // were never answered (the agent stopped there).
  void SetStatuses(int32_t status) {
    for (uint32_t i = 0; i < count_; ++i) bindings_[i].status = SNMP_OK;
    if (status != SNMP_OK && errorIndex_ >= 1 && errorIndex_ <= count_) {
      bindings_[errorIndex_ - 1].status = status;
      for (uint32_t i = errorIndex_; i < count_; ++i) bindings_[i].status = SNMP_VB_UNANSWERED;
    }
  }

 private:
  // The last value at a binding's level is its value, as in the record.
  VSNMP_FORCE_INLINE VsnmpPollBinding& Reset(uint32_t index, uint8_t tag) {
    VsnmpPollBinding& b = bindings_[index];
    b.type = tag;
    b.bytes = nullptr;
    b.byteCount = 0;
    b.oidValue = nullptr;
    b.oidCount = 0;
    b.intValue = 0;
    return b;
  }

  uint32_t count_ = 0;
  uint32_t errorIndex_ = 0;
  VsnmpPollBinding bindings_[SNMP_MAX_VARBINDS];
  uint32_t names_[SNMP_MAX_VARBINDS][VSNMP_POLL_MAX_ARCS];
  uint32_t values_[SNMP_MAX_VARBINDS][VSNMP_POLL_MAX_ARCS];
};

static_assert(AnswerKeeper<PollAnswerKeeper>);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_ANSWER_KEEPER_H
