#include "codec/decoder.h"

#include <cstring>

#include "codec/decode_walk.h"
#include "codec/number_text.h"
#include "codec/oid.h"
#include "codec/pdu_clear.h"
#include "codec/ticks_text.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"
#include "support/small_copy.h"

namespace vsnmp {

namespace {

// Capacity of every text the decoder renders into valueText: the 1024
// bytes of content, one short of the field, as it has always been. No
// number, address or time text comes near it.
constexpr int32_t kValueTextCapacity = SNMP_VALUE_TEXT_SIZE - 1;

// The binding that values go to: the last one opened, or null if none is.
VSNMP_FORCE_INLINE SnmpVarBind* CurrentBinding(SnmpPdu* pdu) {
  return pdu->varBindCount == 0 ? nullptr
                                : &pdu->varBinds[pdu->varBindCount - 1];
}

VSNMP_FORCE_INLINE void IpAddressRule(SnmpVarBind* vb, const uint8_t* c, uint32_t length) {
  std::memset(vb->ipAddr, 0, sizeof vb->ipAddr);
  const uint32_t n = length < sizeof vb->ipAddr ? length : sizeof vb->ipAddr;
  CopySmall(vb->ipAddr, c, n);
  // Dotted decimal of the octets present; like appending each number, it
  // leaves the bytes after the terminator alone.
  NumberText text(vb->valueText, kValueTextCapacity);
  for (uint32_t i = 0; i < n; ++i) {
    if (i != 0) text.Chars(".", 1);
    text.Unsigned(vb->ipAddr[i]);
  }
  vb->valueLen = static_cast<uint16_t>(text.End());
  vb->valueType = SNMP_TYPE_IPADDRESS;
}

// Integer-class values of a binding: INTEGER (the fifth INTEGER on),
// Counter, Gauge and TimeTicks.
VSNMP_FORCE_INLINE void NumberRule(SnmpVarBind* vb, uint8_t tag, uint32_t value) {
  vb->valueType = tag;
  vb->intValue = value;
  if (tag == SNMP_TYPE_TIMETICKS) {
    // As Ticks2Text at this capacity: the text always fits, then its
    // terminator and the capacity's last byte.
    static_assert(kValueTextCapacity > static_cast<int32_t>(kTicksTextMaxChars));
    const uint32_t n = TicksTextAt(vb->valueText, value);
    vb->valueText[n] = '\0';
    vb->valueText[kValueTextCapacity - 1] = '\0';
    vb->valueLen = static_cast<uint16_t>(n);
    return;
  }
  // Written as a formatted print would, the last byte of the capacity
  // included, so the record is the same whichever way the text was made.
  NumberText text(vb->valueText, kValueTextCapacity);
  if (tag == SNMP_TYPE_INTEGER) {
    text.Signed(static_cast<int32_t>(value));
  } else {
    text.Unsigned(value);
  }
  vb->valueLen = static_cast<uint16_t>(text.EndAsFormat());
}

// SNMP_DEC_MARKWIDE: an identifier with an arc above 65535 is cut before
// that arc, so it holds only true arcs, and the binding's status says which
// field was cut. The low 16 bits of such an arc would name another object:
// 196609 and 262145 would both read as 1. The name's mark outlasts the
// value's, and a later value identifier at the same level replaces an
// earlier one's mark along with the value.
void MarkWide(const uint8_t* c, uint8_t length, bool isValue, SnmpVarBind* vb) {
  SnmpOid* target = isValue ? &vb->oidValue : &vb->name;
  const int32_t wide = BERFindWideArc(c, length);
  if (wide >= 0) target->count = static_cast<uint16_t>(wide);
  if (!isValue) {
    if (wide >= 0) vb->status = SNMP_ERR_WIDENAME;
  } else if (vb->status != SNMP_ERR_WIDENAME) {
    vb->status = wide >= 0 ? SNMP_ERR_WIDEVALUE : SNMP_OK;
  }
}

// The walk's sink that writes the record: the counters are the record's
// own, and every value lands in the current binding, which the walk has
// made sure exists before it hands a value on.
class RecordSink {
 public:
  VSNMP_FORCE_INLINE RecordSink(SnmpPdu* pdu, uint32_t flags) : pdu_(pdu), flags_(flags) {}

  VSNMP_FORCE_INLINE uint32_t flags() const { return flags_; }
  VSNMP_FORCE_INLINE uint16_t& intSeen() { return pdu_->intSeen; }
  VSNMP_FORCE_INLINE uint16_t& strSeen() { return pdu_->strSeen; }
  VSNMP_FORCE_INLINE uint32_t bindings() const { return pdu_->varBindCount; }
  VSNMP_FORCE_INLINE int32_t OpenBinding() {
    const int32_t status = DecodeRecordOpenBinding(pdu_->varBindCount);
    if (status == SNMP_OK) ++pdu_->varBindCount;
    return status;
  }
  VSNMP_FORCE_INLINE uint32_t pduType() const { return pdu_->pduType; }
  VSNMP_FORCE_INLINE void SetPduType(uint8_t tag) { pdu_->pduType = tag; }
  VSNMP_FORCE_INLINE uint8_t errorStatus() const { return pdu_->errorStatus; }
  VSNMP_FORCE_INLINE uint8_t errorIndex() const { return pdu_->errorIndex; }
  VSNMP_FORCE_INLINE void SetErrorIndex(uint32_t index) {
    pdu_->errorIndex = static_cast<uint8_t>(index);
  }

  // The header's numbers keep the low bits the record's fields hold; an
  // element without contents octets reads as 0.
  VSNMP_FORCE_INLINE void Version(uint64_t v) { pdu_->version = static_cast<int16_t>(v & 0xFFFF); }
  VSNMP_FORCE_INLINE int32_t RequestId(int64_t v, uint32_t) {
    pdu_->requestId = static_cast<uint16_t>(v);
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t ErrorStatus(int64_t v, uint32_t) {
    pdu_->errorStatus = static_cast<uint8_t>(v);
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t ErrorIndex(int64_t v, uint32_t) {
    pdu_->errorIndex = static_cast<uint8_t>(v);
    return SNMP_OK;
  }

  // A community longer than the field keeps its leading bytes and a zero
  // byte: the record has no room for more, and no request of this library
  // carries one that long.
  VSNMP_FORCE_INLINE void Community(uint8_t, const uint8_t* c, uint32_t length) {
    const uint32_t n = length < kDecodeMaxCommunity ? length : kDecodeMaxCommunity;
    CopySmall(pdu_->community, c, n);
    pdu_->community[n] = '\0';
  }
  // Cut to the field; valueLen says how many bytes were kept.
  VSNMP_FORCE_INLINE void ByteString(uint8_t tag, const uint8_t* c, uint32_t length) {
    const uint32_t n = length < kDecodeMaxValueBytes ? length : kDecodeMaxValueBytes;
    SnmpVarBind* vb = Current();
    CopySmall(vb->valueText, c, n);
    vb->valueText[n] = '\0';
    vb->valueLen = static_cast<uint16_t>(n);
    vb->valueType = tag;
  }
  VSNMP_FORCE_INLINE void IpAddress(const uint8_t* c, uint32_t length) {
    IpAddressRule(Current(), c, length);
  }
  // The record holds numbers in 32 bits.
  VSNMP_FORCE_INLINE void Number(uint8_t tag, uint64_t value) {
    NumberRule(Current(), tag, static_cast<uint32_t>(value));
  }
  VSNMP_FORCE_INLINE void Null() { Current()->valueType = SNMP_TYPE_NULL; }
  VSNMP_FORCE_INLINE void IdentifierValue() { Current()->valueType = SNMP_TYPE_OID; }
  VSNMP_FORCE_INLINE int32_t Identifier(const uint8_t* c, uint32_t octets, bool isValue) {
    if (octets > kDecodeMaxIdentifierOctets) return SNMP_ERR_BADARG;
    const uint8_t length = static_cast<uint8_t>(octets);
    SnmpVarBind* vb = Current();
    const int32_t status = BER2OID(c, length, isValue ? &vb->oidValue : &vb->name);
    if (status == SNMP_OK && (flags_ & SNMP_DEC_MARKWIDE) != 0) MarkWide(c, length, isValue, vb);
    return status;
  }

  VSNMP_FORCE_INLINE void CloseBindings() {
    // Bindings in use already hold their status: the clear made it SNMP_OK,
    // and the walk writes one only to mark a cut identifier, which stays.
    for (uint32_t k = pdu_->varBindCount; k < SNMP_MAX_VARBINDS; ++k) {
      pdu_->varBinds[k].status = SNMP_VB_UNANSWERED;
    }
  }
  VSNMP_FORCE_INLINE int32_t AgentError(uint32_t index, int32_t agentError) {
    if (!DecodeRecordHasBinding(index)) return SNMP_ERR_BADPACKET;
    pdu_->varBinds[index - 1].status = agentError;
    for (uint32_t k = index; k < pdu_->varBindCount; ++k) {
      pdu_->varBinds[k].status = SNMP_VB_UNANSWERED;
    }
    return agentError;
  }

 private:
  VSNMP_FORCE_INLINE SnmpVarBind* Current() { return CurrentBinding(pdu_); }

  SnmpPdu* pdu_;
  uint32_t flags_;
};

static_assert(decode_walk::DecodeSink<RecordSink>);

}  // namespace

}  // namespace vsnmp

extern "C" {

VANTSNMP_API int32_t VANTSNMP_CALL SnmpDecode(const uint8_t* data,
                                              uint16_t length, SnmpPdu* pdu,
                                              uint16_t depth, uint32_t flags) {
  using namespace vsnmp;
  // Before any other check and at every level, so an empty SEQUENCE or PDU
  // is refused.
  if (length == 0) return SNMP_ERR_BADPACKET;
  if (depth == 0) return SNMP_ERR_BADARG;
  if (depth == 1) {
    if (data == nullptr || pdu == nullptr) return SNMP_ERR_BADARG;
    SNMPClearPdu(pdu);
  }
  // Too deep whatever the pointers: the nesting bound is the walk's own.
  if (depth > kDecodeMaxDepth) return SNMP_ERR_BADPACKET;
  // The walk itself never hands on a null pointer; a direct caller at a
  // nested depth might.
  if (data == nullptr || pdu == nullptr) return SNMP_ERR_BADARG;
  // Only a direct caller at a nested depth can hand over such a record; the
  // binding it names as current does not exist.
  if (pdu->varBindCount > SNMP_MAX_VARBINDS) return SNMP_ERR_BADARG;
  RecordSink sink(pdu, flags);
  return decode_walk::DecodeLevel(data, length, sink, depth);
}

}  // extern "C"
