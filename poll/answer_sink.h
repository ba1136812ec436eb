// The decode walk's sink for the poller's answers (codec/decode_walk.h):
// the header fields, and each binding's name and OBJECT IDENTIFIER value
// with full 32-bit arcs, its type, its number and its bytes, whole
// (pointing into the datagram, which outlives the result). It runs over a datagram the
// answer judge (codec/answer_judge.h) has already taken for the answer to a
// request in flight, so it takes the header as it comes.
#ifndef VANTSNMP_POLL_ANSWER_SINK_H
#define VANTSNMP_POLL_ANSWER_SINK_H

#include <cstdint>

#include "frame/vantsnmp.h"
#include "poll/vantsnmp_poll.h"
#include "poll/wide_name.h"
#include "support/force_inline.h"

namespace vsnmp::poll {

class AnswerSink {
 public:
  AnswerSink(VsnmpPollBinding* bindings, uint32_t (*arcs)[2][kMaxAnswerArcs], uint32_t flags)
      : bindings_(bindings), arcs_(arcs), flags_(flags) {}

  VSNMP_FORCE_INLINE uint32_t flags() const { return flags_; }
  VSNMP_FORCE_INLINE uint16_t& intSeen() { return intSeen_; }
  VSNMP_FORCE_INLINE uint16_t& strSeen() { return strSeen_; }
  VSNMP_FORCE_INLINE uint32_t bindings() const { return count_; }
  VSNMP_FORCE_INLINE int32_t OpenBinding() {
    // This bound keeps count_ inside the caller's arrays, which therefore need SNMP_MAX_VARBINDS
    // entries each.
    if (count_ >= SNMP_MAX_VARBINDS) return SNMP_ERR_OVERRUN;
    VsnmpPollBinding& b = bindings_[count_++];
    b = VsnmpPollBinding{};
    b.type = SNMP_TYPE_NULL;
    // The name points at its row of arcs at once, but nameCount stays 0 until Identifier has
    // filled the row.
    b.name = arcs_[count_ - 1][0];
    b.status = SNMP_VB_UNANSWERED;
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE uint32_t pduType() const { return pduType_; }
  VSNMP_FORCE_INLINE void SetPduType(uint8_t tag) { pduType_ = tag; }
  VSNMP_FORCE_INLINE uint8_t errorStatus() const { return errorStatus_; }
  VSNMP_FORCE_INLINE uint8_t errorIndex() const { return errorIndex_; }
  VSNMP_FORCE_INLINE void SetErrorIndex(uint32_t index) {
    errorIndex_ = static_cast<uint8_t>(index);
  }

  VSNMP_FORCE_INLINE void Version(uint64_t) {}
  VSNMP_FORCE_INLINE int32_t RequestId(int64_t, uint32_t) { return SNMP_OK; }
  VSNMP_FORCE_INLINE int32_t ErrorStatus(int64_t v, uint32_t) {
    errorStatus_ = static_cast<uint8_t>(v);
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t ErrorIndex(int64_t v, uint32_t) {
    errorIndex_ = static_cast<uint8_t>(v);
    return SNMP_OK;
  }

  VSNMP_FORCE_INLINE void Community(uint8_t, const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void ByteString(uint8_t tag, const uint8_t* c, uint32_t n) {
    VsnmpPollBinding& b = current();
    b.type = tag;
    b.bytes = c;
    b.byteCount = n;
    b.oidCount = 0;
    b.intValue = 0;
  }
  VSNMP_FORCE_INLINE void IpAddress(const uint8_t* c, uint32_t n) {
    ByteString(SNMP_TYPE_IPADDRESS, c, n);
  }
  VSNMP_FORCE_INLINE void Number(uint8_t tag, uint64_t value) {
    VsnmpPollBinding& b = current();
    b.type = tag;
    b.intValue = static_cast<uint32_t>(value);
    b.bytes = nullptr;
    b.byteCount = 0;
  }
  VSNMP_FORCE_INLINE void Null() {
    VsnmpPollBinding& b = current();
    b.type = SNMP_TYPE_NULL;
    b.byteCount = 0;
    b.oidCount = 0;
  }
  VSNMP_FORCE_INLINE void IdentifierValue() { current().type = SNMP_TYPE_OID; }
  VSNMP_FORCE_INLINE int32_t Identifier(const uint8_t* c, uint32_t length, bool isValue) {
    VsnmpPollBinding& b = current();
    uint32_t* arcs = arcs_[count_ - 1][isValue ? 1 : 0];
    uint32_t n = 0;
    if (!WideNameFromBer(c, length, arcs, kMaxAnswerArcs, &n)) return SNMP_ERR_BADARG;
    if (isValue) {
      b.oidValue = arcs;
      b.oidCount = n;
    } else {
      b.nameCount = n;
    }
    return SNMP_OK;
  }

  // Turns the unanswered mark of OpenBinding into SNMP_OK and numbers the bindings by position.
  // For a Get that position is the index of the name; WalkStep later replaces it with the walk's
  // own column number, because a walk request may ask for only some of the columns.
  VSNMP_FORCE_INLINE void CloseBindings() {
    for (uint32_t i = 0; i < count_; ++i) {
      bindings_[i].status = SNMP_OK;
      bindings_[i].column = static_cast<uint8_t>(i);
    }
  }
  // The index counts from 1. With 0 or a number above count_ no binding is marked, but the error
  // is still returned.
  VSNMP_FORCE_INLINE int32_t AgentError(uint32_t index, int64_t agentError) {
    if (index >= 1 && index <= count_) bindings_[index - 1].status = static_cast<int32_t>(agentError);
    return static_cast<int32_t>(agentError);
  }


 private:
  // Needs count_ to be at least 1; before the first OpenBinding the index would wrap below zero.
  VSNMP_FORCE_INLINE VsnmpPollBinding& current() { return bindings_[count_ - 1]; }

  VsnmpPollBinding* bindings_;
  uint32_t (*arcs_)[2][kMaxAnswerArcs];
  uint32_t flags_;
  uint16_t intSeen_ = 0;
  uint16_t strSeen_ = 0;
  uint32_t count_ = 0;
  uint32_t pduType_ = 0;
  uint8_t errorStatus_ = 0;
  uint8_t errorIndex_ = 0;
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_ANSWER_SINK_H
