#include "codec/answer_judge.h"

#include "codec/decode_walk.h"
#include "codec/decoder.h"
#include "codec/oid.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {
namespace {

// Not a status of the decoder's: the walk stops because the datagram can
// no longer be an awaited answer, whatever the rest would decode to.
constexpr int32_t kStray = -1;

// Where a binding's name lies in the datagram, and its value's tag: enough
// to read the name's arcs once the walk has proved the whole datagram.
struct BindingSeen {
  const uint8_t* name;
  uint8_t nameLength;
  uint8_t valueTag;
};

// The walk's sink that keeps what the decoder's result depends on, the
// header's facts and where the names are, and nothing of the values.
class VerdictSink {
 public:
  VSNMP_FORCE_INLINE VerdictSink(AnswerMatcher& matcher, uint32_t flags)
      : matcher_(matcher), flags_(flags) {}

  VSNMP_FORCE_INLINE uint32_t flags() const { return flags_; }
  VSNMP_FORCE_INLINE uint16_t& intSeen() { return intSeen_; }
  VSNMP_FORCE_INLINE uint16_t& strSeen() { return strSeen_; }
  VSNMP_FORCE_INLINE uint32_t bindings() const { return bindings_; }
  VSNMP_FORCE_INLINE int32_t OpenBinding() {
    // The header must be complete before the first binding; otherwise a
    // value INTEGER would be taken for its error-index.
    if (bindings_ == 0 && intSeen_ < 4) return kStray;
    const int32_t status = DecodeRecordOpenBinding(bindings_);
    if (status == SNMP_OK) seen_[bindings_++] = BindingSeen{nullptr, 0, 0};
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

  VSNMP_FORCE_INLINE void Version(uint64_t) {}
  // The first INTEGER of a GetResponse, after the version alone; nothing
  // later changes it, so a request-id the matcher does not await is final.
  VSNMP_FORCE_INLINE int32_t RequestId(int64_t v, uint32_t octets) {
    if (octets == 0 || pduType_ != SNMP_PDU_RESPONSE || intsBeforePdu_ != 1) return kStray;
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

  VSNMP_FORCE_INLINE void Community(const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void ByteString(uint8_t tag, const uint8_t*, uint32_t) { Value(tag); }
  VSNMP_FORCE_INLINE void IpAddress(const uint8_t*, uint32_t) { Value(SNMP_TYPE_IPADDRESS); }
  VSNMP_FORCE_INLINE void Number(uint8_t tag, uint64_t) { Value(tag); }
  VSNMP_FORCE_INLINE void Null() { Value(SNMP_TYPE_NULL); }
  VSNMP_FORCE_INLINE void IdentifierValue() { Value(SNMP_TYPE_OID); }
  // Refused exactly where the record's sink refuses it.
  VSNMP_FORCE_INLINE int32_t Identifier(const uint8_t* c, uint32_t length, bool isValue) {
    if (length > kDecodeMaxIdentifierOctets) return SNMP_ERR_BADARG;
    const int32_t count = BERCountArcs(c, length);
    if (count < 0 || count > SNMP_MAX_SUBIDS) return SNMP_ERR_BADARG;
    if (!isValue) {
      seen_[bindings_ - 1].name = c;
      seen_[bindings_ - 1].nameLength = static_cast<uint8_t>(length);
    }
    return SNMP_OK;
  }

  VSNMP_FORCE_INLINE void CloseBindings() {}
  VSNMP_FORCE_INLINE int32_t AgentError(uint32_t index, int32_t agentError) {
    return DecodeRecordHasBinding(index) ? agentError : SNMP_ERR_BADPACKET;
  }

  const BindingSeen& seen(uint32_t k) const { return seen_[k]; }

 private:
  VSNMP_FORCE_INLINE void Value(uint8_t tag) { seen_[bindings_ - 1].valueTag = tag; }

  AnswerMatcher& matcher_;
  uint32_t flags_;
  uint16_t intSeen_ = 0;
  uint16_t strSeen_ = 0;
  uint16_t intsBeforePdu_ = 0;
  uint32_t bindings_ = 0;
  uint32_t pduType_ = 0;
  uint8_t errorStatus_ = 0;
  uint8_t errorIndex_ = 0;
  BindingSeen seen_[SNMP_MAX_VARBINDS];
};

static_assert(decode_walk::DecodeSink<VerdictSink>);

}  // namespace

bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint32_t decodeFlags,
                     AnswerMatcher& matcher, int32_t* status) {
  if (data == nullptr || length == 0) return false;
  VerdictSink sink(matcher, decodeFlags);
  const int32_t result = decode_walk::DecodeLevel(data, length, sink, 1);
  const bool usable = result == SNMP_OK || SNMP_IS_AGENT_CLASS(result);
  // A later PDU tag (a value that carries one) replaces the type, as it
  // does in the record; and a message may end before its error-index.
  if (!usable || sink.pduType() != SNMP_PDU_RESPONSE || sink.intSeen() < 4) return false;
  if (result == SNMP_OK) {
    if (!matcher.AwaitsBindings(sink.bindings())) return false;
    uint32_t arcs[SNMP_MAX_SUBIDS];
    for (uint32_t k = 0; k < sink.bindings(); ++k) {
      const BindingSeen& b = sink.seen(k);
      const AnswerName name{arcs, BERReadArcs(b.name, b.nameLength, arcs, SNMP_MAX_SUBIDS)};
      if (!matcher.AwaitsBinding(k, name, b.valueTag)) return false;
    }
  }
  *status = result;
  return true;
}

}  // namespace vsnmp
