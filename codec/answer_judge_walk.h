// The judge's walk (codec/answer_judge.h): the decoder's own walk
// (codec/decode_walk.h) over a sink that keeps what decides the decoder's
// result and hands values on to the caller's keeper. Included by
// answer_judge.h only.
#ifndef VANTSNMP_CODEC_ANSWER_JUDGE_WALK_H
#define VANTSNMP_CODEC_ANSWER_JUDGE_WALK_H

#include <cstdint>

#include "codec/decode_walk.h"
#include "codec/decoder.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {
namespace answer_judge_internal {

// Not a status of the decoder's: the walk stops because the datagram can
// no longer be an awaited answer, whatever the rest would decode to.
constexpr int32_t kStray = -1;

// A keeper that asks for the community (kRequiresCommunity) refuses a
// message whose request-id comes before any community element.
template <class K>
constexpr bool KeeperRequiresCommunity() {
  if constexpr (requires { K::kRequiresCommunity; }) {
    return K::kRequiresCommunity;
  } else {
    return false;
  }
}

template <class Keeper>
class VerdictSink {
 public:
  VSNMP_FORCE_INLINE VerdictSink(AnswerMatcher& matcher, Keeper& keeper, uint32_t flags)
      : matcher_(matcher), keeper_(keeper), flags_(flags) {}

  VSNMP_FORCE_INLINE uint32_t flags() const { return flags_; }
  VSNMP_FORCE_INLINE uint16_t& intSeen() { return intSeen_; }
  VSNMP_FORCE_INLINE uint16_t& strSeen() { return strSeen_; }
  VSNMP_FORCE_INLINE uint32_t bindings() const { return bindings_; }
  VSNMP_FORCE_INLINE int32_t OpenBinding() {
    // The header must be complete before the first binding; otherwise a
    // value INTEGER would be taken for its error-index.
    if (bindings_ == 0 && intSeen_ < 4) return kStray;
    // The keeper says how many it holds (Open refuses the one past them).
    const int32_t status = bindings_ < Keeper::kMaxBindings ? keeper_.Open(bindings_)
                                                            : SNMP_ERR_OVERRUN;
    if (status == SNMP_OK) tags_[bindings_++] = 0;
    return status;
  }
  VSNMP_FORCE_INLINE uint32_t pduType() const { return pduType_; }
  VSNMP_FORCE_INLINE void SetPduType(uint8_t tag) {
    pduType_ = tag;
    intsBeforePdu_ = intSeen_;
  }
  VSNMP_FORCE_INLINE uint8_t errorStatus() const { return errorStatus_; }
  VSNMP_FORCE_INLINE uint8_t errorIndex() const { return errorIndex_; }
  VSNMP_FORCE_INLINE void SetErrorIndex(uint32_t index) {
    errorIndex_ = static_cast<uint8_t>(index);
  }

  VSNMP_FORCE_INLINE void Version(uint64_t v) {
    if (!keeper_.Version(v)) header_ = false;
  }
  // The first INTEGER of a GetResponse, after the version alone; nothing
  // later changes it, so a request-id the matcher does not await is final.
  VSNMP_FORCE_INLINE int32_t RequestId(int64_t v, uint32_t octets) {
    if (octets == 0 || pduType_ != SNMP_PDU_RESPONSE || intsBeforePdu_ != 1) return kStray;
    if (!header_ || (KeeperRequiresCommunity<Keeper>() && strSeen_ == 0)) return kStray;
    return matcher_.AwaitsRequest(v) ? SNMP_OK : kStray;
  }
  VSNMP_FORCE_INLINE int32_t ErrorStatus(int64_t v, uint32_t octets) {
    errorStatus_ = static_cast<uint8_t>(v);
    return octets == 0 ? kStray : SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t ErrorIndex(int64_t v, uint32_t octets) {
    errorIndex_ = static_cast<uint8_t>(v);
    return octets == 0 ? kStray : SNMP_OK;
  }

  VSNMP_FORCE_INLINE void Community(uint8_t tag, const uint8_t* c, uint32_t n) {
    if (!keeper_.Community(tag, c, n)) header_ = false;
  }
  VSNMP_FORCE_INLINE void ByteString(uint8_t tag, const uint8_t* c, uint32_t n) {
    Value(tag);
    if (!keeper_.ByteString(bindings_ - 1, tag, c, n)) valueRefused_ = true;
  }
  VSNMP_FORCE_INLINE void IpAddress(const uint8_t* c, uint32_t n) {
    Value(SNMP_TYPE_IPADDRESS);
    keeper_.IpAddress(bindings_ - 1, c, n);
  }
  VSNMP_FORCE_INLINE void Number(uint8_t tag, uint64_t v) {
    Value(tag);
    keeper_.Number(bindings_ - 1, tag, v);
  }
  VSNMP_FORCE_INLINE void Null() {
    Value(SNMP_TYPE_NULL);
    keeper_.Null(bindings_ - 1);
  }
  VSNMP_FORCE_INLINE void IdentifierValue() { Value(SNMP_TYPE_OID); }
  VSNMP_FORCE_INLINE int32_t Identifier(const uint8_t* c, uint32_t length, bool isValue) {
    return isValue ? keeper_.IdentifierValue(bindings_ - 1, c, length)
                   : keeper_.Name(bindings_ - 1, c, length);
  }

  VSNMP_FORCE_INLINE void CloseBindings() {}
  // An error-index past the bindings the keeper can hold has nowhere to go.
  VSNMP_FORCE_INLINE int32_t AgentError(uint32_t index, int32_t agentError) {
    return index <= Keeper::kMaxBindings ? agentError : SNMP_ERR_BADPACKET;
  }

  VSNMP_FORCE_INLINE uint8_t tag(uint32_t k) const { return tags_[k]; }
  // The keeper refused a byte string's contents as a value of its tag.
  VSNMP_FORCE_INLINE bool valueRefused() const { return valueRefused_; }

 private:
  VSNMP_FORCE_INLINE void Value(uint8_t tag) { tags_[bindings_ - 1] = tag; }

  AnswerMatcher& matcher_;
  Keeper& keeper_;
  uint32_t flags_;
  uint16_t intSeen_ = 0;
  uint16_t strSeen_ = 0;
  uint16_t intsBeforePdu_ = 0;
  bool header_ = true;
  bool valueRefused_ = false;
  uint32_t bindings_ = 0;
  uint32_t pduType_ = 0;
  uint8_t errorStatus_ = 0;
  uint8_t errorIndex_ = 0;
  uint8_t tags_[Keeper::kMaxBindings];
};

}  // namespace answer_judge_internal

template <AnswerKeeper Keeper>
bool SNMPJudgeAnswerKept(const uint8_t* data, uint32_t length, uint32_t decodeFlags,
                         AnswerMatcher& matcher, Keeper& keeper, int32_t* status) {
  if (data == nullptr || length == 0) return false;
  answer_judge_internal::VerdictSink<Keeper> sink(matcher, keeper, decodeFlags);
  static_assert(decode_walk::DecodeSink<decltype(sink)>);
  const int32_t result = decode_walk::DecodeLevel(data, length, sink, 1);
  const bool usable = result == SNMP_OK || SNMP_IS_AGENT_CLASS(result);
  // A later PDU tag (a value that carries one) replaces the type, as it
  // does in the record; and a message may end before its error-index.
  if (!usable || sink.pduType() != SNMP_PDU_RESPONSE || sink.intSeen() < 4) return false;
  if (sink.valueRefused()) return false;
  if (result == SNMP_OK) {
    if (!matcher.AwaitsBindings(sink.bindings())) return false;
    for (uint32_t k = 0; k < sink.bindings(); ++k) {
      if (!matcher.AwaitsBinding(k, keeper.NameOf(k), sink.tag(k))) return false;
    }
  }
  keeper.Judged(sink.errorIndex());
  *status = result;
  return true;
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_ANSWER_JUDGE_WALK_H
