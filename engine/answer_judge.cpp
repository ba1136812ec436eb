#include "engine/answer_judge.h"

#include "codec/decode_walk.h"
#include "codec/oid.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {
namespace {

// Not a status of the decoder's: the walk stops because the request-id
// already differs from the one sent, whatever the rest would decode to.
constexpr int32_t kOtherRequest = -1;

// The walk's sink that keeps what the decoder's result depends on, and
// nothing of the values.
class VerdictSink {
 public:
  VSNMP_FORCE_INLINE VerdictSink(uint16_t expectedId, uint32_t flags)
      : expectedId_(expectedId), flags_(flags) {}

  VSNMP_FORCE_INLINE uint32_t flags() const { return flags_; }
  VSNMP_FORCE_INLINE uint16_t& intSeen() { return intSeen_; }
  VSNMP_FORCE_INLINE uint16_t& strSeen() { return strSeen_; }
  VSNMP_FORCE_INLINE uint32_t bindings() const { return bindings_; }
  VSNMP_FORCE_INLINE bool OpenBinding() {
    if (bindings_ >= SNMP_MAX_VARBINDS) return false;
    ++bindings_;
    return true;
  }
  VSNMP_FORCE_INLINE uint32_t pduType() const { return pduType_; }
  VSNMP_FORCE_INLINE void SetPduType(uint8_t tag) { pduType_ = tag; }
  VSNMP_FORCE_INLINE uint8_t errorStatus() const { return errorStatus_; }
  VSNMP_FORCE_INLINE uint8_t errorIndex() const { return errorIndex_; }
  VSNMP_FORCE_INLINE void SetErrorIndex(uint8_t index) { errorIndex_ = index; }

  VSNMP_FORCE_INLINE void Version(uint32_t) {}
  // Nothing later changes the request-id: a different one is final.
  VSNMP_FORCE_INLINE int32_t RequestId(uint32_t v) {
    return static_cast<uint16_t>(v) == expectedId_ ? SNMP_OK : kOtherRequest;
  }
  VSNMP_FORCE_INLINE void ErrorStatus(uint32_t v) { errorStatus_ = static_cast<uint8_t>(v); }
  VSNMP_FORCE_INLINE void ErrorIndex(uint32_t v) { errorIndex_ = static_cast<uint8_t>(v); }

  VSNMP_FORCE_INLINE void Community(const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void ByteString(uint8_t, const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void IpAddress(const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void Number(uint8_t, uint32_t) {}
  VSNMP_FORCE_INLINE void Null() {}
  VSNMP_FORCE_INLINE void IdentifierValue() {}
  // Read for its status only: the identifier reader may refuse it.
  VSNMP_FORCE_INLINE int32_t Identifier(const uint8_t* c, uint8_t length, bool) {
    SnmpOid ignored;
    return BER2OID(c, length, &ignored);
  }

  VSNMP_FORCE_INLINE void CloseBindings() {}
  VSNMP_FORCE_INLINE void AgentError(uint32_t, int32_t) {}

 private:
  uint16_t expectedId_;
  uint32_t flags_;
  uint16_t intSeen_ = 0;
  uint16_t strSeen_ = 0;
  uint32_t bindings_ = 0;
  uint32_t pduType_ = 0;
  uint8_t errorStatus_ = 0;
  uint8_t errorIndex_ = 0;
};

}  // namespace

bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint16_t expectedId,
                     uint32_t decodeFlags, int32_t* status) {
  if (data == nullptr || length == 0) return false;
  VerdictSink sink(expectedId, decodeFlags);
  const int32_t result = decode_walk::DecodeLevel(data, length, sink, 1);
  const bool usable = result == SNMP_OK || SNMP_IS_AGENT_CLASS(result);
  // intSeen >= 2 with the walk not stopped: the request-id element was
  // there and equal to the one sent. The decoder leaves requestId 0 when a
  // message has none, and after 32767 the identifier sent is 0, so an equal
  // value alone proves nothing.
  if (!usable || sink.intSeen() < 2 || sink.pduType() != SNMP_PDU_RESPONSE) return false;
  *status = result;
  return true;
}

}  // namespace vsnmp
