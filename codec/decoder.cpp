#include "codec/decoder.h"

#include <cstring>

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
constexpr uint8_t kTagEndOfContents = 0x00;
constexpr uint8_t kTagSequence = 0x30;

// The binding that values go to: the last one opened, or null if none is.
VSNMP_FORCE_INLINE SnmpVarBind* CurrentBinding(SnmpPdu* pdu) {
  return pdu->varBindCount == 0 ? nullptr
                                : &pdu->varBinds[pdu->varBindCount - 1];
}

// An integer-class element: at most 8 contents octets, big-endian, extended
// on the left with the top bit of the first octet when signExtend is set and
// with zeros otherwise; the low 32 bits are kept. So a Counter sent with its
// leading zero (00 FF FF FF FF) reads as 4294967295, and an INTEGER sent in
// more octets than it needs keeps its two's-complement bits.
VSNMP_FORCE_INLINE bool ReadInteger(const uint8_t* c, uint32_t length, bool signExtend,
                                    uint32_t* value) {
  if (length > 8) return false;
  uint64_t v = (signExtend && length > 0 && (c[0] & 0x80) != 0) ? ~0ull : 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | c[i];
  *value = static_cast<uint32_t>(v);
  return true;
}

VSNMP_FORCE_INLINE int32_t StringRule(uint8_t tag, const uint8_t* c, uint32_t length,
                                      SnmpPdu* pdu, uint32_t flags) {
  if (pdu->strSeen == 0) {
    // A community longer than the field keeps its leading bytes and a zero
    // byte: the record has no room for more, and no request of this
    // library carries one that long.
    const uint32_t n = length < kDecodeMaxCommunity ? length : kDecodeMaxCommunity;
    CopySmall(pdu->community, c, n);
    pdu->community[n] = '\0';
    if ((flags & SNMP_DEC_COMMUNITYONLY) != 0) return SNMP_ERR_COMMUNITYONLY;
  } else {
    SnmpVarBind* vb = CurrentBinding(pdu);
    if (vb == nullptr) return SNMP_ERR_BADPACKET;
    // Cut to the field; valueLen says how many bytes were kept.
    const uint32_t n = length < kDecodeMaxValueBytes ? length : kDecodeMaxValueBytes;
    CopySmall(vb->valueText, c, n);
    vb->valueText[n] = '\0';
    vb->valueLen = static_cast<uint16_t>(n);
    vb->valueType = tag;
  }
  ++pdu->strSeen;
  return SNMP_OK;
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

// The end of a depth-1 decoding, once the walk has succeeded: every binding
// gets a status, and an agent error lands on the binding the error-index
// names.
int32_t ClosingPass(SnmpPdu* pdu) {
  // Bindings in use already hold their status: the clear made it SNMP_OK,
  // and the walk writes one only to mark a cut identifier, which stays.
  for (uint32_t k = pdu->varBindCount; k < SNMP_MAX_VARBINDS; ++k) {
    pdu->varBinds[k].status = SNMP_VB_UNANSWERED;
  }
  if (pdu->errorStatus == 0) return SNMP_OK;
  // Agents that report an error without saying where mean the first one.
  if (pdu->errorIndex == 0) pdu->errorIndex = 1;
  if (pdu->errorIndex > SNMP_MAX_VARBINDS) return SNMP_ERR_BADPACKET;
  const int32_t agentError = SNMP_AGENT_ERR_BASE + pdu->errorStatus;
  pdu->varBinds[pdu->errorIndex - 1].status = agentError;
  for (uint32_t k = pdu->errorIndex; k < pdu->varBindCount; ++k) {
    pdu->varBinds[k].status = SNMP_VB_UNANSWERED;
  }
  return agentError;
}

int32_t DecodeLevel(const uint8_t* data, uint32_t length, SnmpPdu* pdu, uint32_t depth,
                    uint32_t flags);

// A nested level, entered directly rather than back through SnmpDecode: the
// walk never hands on a null pointer, and varBindCount never passes 20, so
// of SnmpDecode's checks only these two can fail here.
VSNMP_FORCE_INLINE int32_t DecodeNested(const uint8_t* data, uint32_t length, SnmpPdu* pdu,
                                        uint32_t depth, uint32_t flags) {
  if (length == 0) return SNMP_ERR_BADPACKET;
  if (depth > kDecodeMaxDepth) return SNMP_ERR_BADPACKET;
  return DecodeLevel(data, length, pdu, depth, flags);
}

// The elements that hold a value rather than further elements: every listed
// tag but SEQUENCE and the PDUs. c[0, len) are the contents, already proved
// to lie within the data. metIdentifier is the level's mark; strayByteRule
// is set when this was the fourth INTEGER.
VSNMP_FORCE_INLINE int32_t DecodeValueElement(uint8_t tag, const uint8_t* c, uint32_t len,
                                              SnmpPdu* pdu, uint32_t flags,
                                              bool& metIdentifier, bool& strayByteRule) {
  uint32_t value = 0;
  SnmpVarBind* vb = CurrentBinding(pdu);
  switch (tag) {
    case kTagEndOfContents:
      return SNMP_OK;

    case SNMP_TYPE_INTEGER:
      if (!ReadInteger(c, len, true, &value)) return SNMP_ERR_BADPACKET;
      switch (++pdu->intSeen) {
        case 1: pdu->version = static_cast<int16_t>(value & 0xFFFF); break;
        case 2: pdu->requestId = static_cast<uint16_t>(value); break;
        case 3: pdu->errorStatus = static_cast<uint8_t>(value); break;
        case 4:
          pdu->errorIndex = static_cast<uint8_t>(value);
          strayByteRule = true;
          break;
        default:
          if (vb == nullptr) return SNMP_ERR_BADPACKET;
          NumberRule(vb, SNMP_TYPE_INTEGER, value);
          break;
      }
      return SNMP_OK;

    case SNMP_TYPE_NULL:
      if (vb == nullptr) return SNMP_ERR_BADPACKET;
      vb->valueType = SNMP_TYPE_NULL;
      return SNMP_OK;

    case SNMP_TYPE_OID: {
      SnmpOid* target = nullptr;
      const bool isValue = metIdentifier;
      if (!metIdentifier) {
        metIdentifier = true;
        if (pdu->varBindCount >= SNMP_MAX_VARBINDS) return SNMP_ERR_OVERRUN;
        ++pdu->varBindCount;
        target = &CurrentBinding(pdu)->name;
      } else {
        if (vb == nullptr) return SNMP_ERR_BADPACKET;
        vb->valueType = SNMP_TYPE_OID;
        target = &vb->oidValue;
      }
      // The identifier reader takes an 8-bit count; handing it the first
      // 255 octets of a longer element would read a different identifier,
      // so the whole element is refused as an over-long one is.
      if (len > 0xFF) return SNMP_ERR_BADARG;
      const int32_t status = BER2OID(c, static_cast<uint8_t>(len), target);
      if (status == SNMP_OK && (flags & SNMP_DEC_MARKWIDE) != 0) {
        MarkWide(c, static_cast<uint8_t>(len), isValue, CurrentBinding(pdu));
      }
      return status;
    }

    case SNMP_TYPE_IPADDRESS:
      if (vb == nullptr) return SNMP_ERR_BADPACKET;
      IpAddressRule(vb, c, len);
      return SNMP_OK;

    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      if (vb == nullptr) return SNMP_ERR_BADPACKET;
      if (!ReadInteger(c, len, false, &value)) return SNMP_ERR_BADPACKET;
      NumberRule(vb, tag, value);
      return SNMP_OK;

    // BIT STRING, OCTET STRING, Opaque and 0x67. 0x67, [APPLICATION 7]
    // constructed, is no SNMPv1 type. It is kept as a byte string, the one
    // reading that loses nothing: the caller gets the contents as sent and
    // the tag in valueType. Being listed, it is read so even before the
    // first binding, where any other unknown tag is refused or taken as a
    // SEQUENCE that lost its tag; callers have always had it read this way,
    // and the encoder never sends it.
    default:
      return StringRule(tag, c, len, pdu, flags);
  }
}

// The value tags a binding in the usual form may carry.
VSNMP_FORCE_INLINE bool IsUsualValueTag(uint8_t tag) {
  switch (tag) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_OCTETSTRING:
    case SNMP_TYPE_NULL:
    case SNMP_TYPE_OID:
    case SNMP_TYPE_IPADDRESS:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return true;
    default:
      return false;
  }
}

// A SEQUENCE's contents c[0, len), a level deeper. The usual VarBind, an
// identifier and one value that fill the contents exactly, both in short
// form, is read here in one step; the general walk of the level would take
// the very same two steps (open a binding named by the identifier, then the
// value's rule), and nothing after them, since no byte is left. Every other
// form takes the general walk.
VSNMP_FORCE_INLINE int32_t DecodeSequence(const uint8_t* c, uint32_t len, SnmpPdu* pdu,
                                          uint32_t depth, uint32_t flags) {
  if (depth <= kDecodeMaxDepth && len >= 4 && c[0] == SNMP_TYPE_OID && c[1] < 0x80) {
    const uint32_t nameLength = c[1];
    if (nameLength + 4 <= len) {
      const uint8_t* value = c + 2 + nameLength;
      const uint32_t valueLength = value[1];
      if (valueLength < 0x80 && nameLength + valueLength + 4 == len &&
          IsUsualValueTag(value[0])) {
        bool metIdentifier = false;
        bool strayByteRule = false;
        const int32_t status = DecodeValueElement(SNMP_TYPE_OID, c + 2, nameLength, pdu, flags,
                                                  metIdentifier, strayByteRule);
        if (status != SNMP_OK) return status;
        return DecodeValueElement(value[0], value + 2, valueLength, pdu, flags, metIdentifier,
                                  strayByteRule);
      }
    }
  }
  return DecodeNested(c, len, pdu, depth, flags);
}

// One nesting level: the walk over data[0, length). The caller has checked
// the arguments.
int32_t DecodeLevel(const uint8_t* data, uint32_t length, SnmpPdu* pdu, uint32_t depth,
                    uint32_t flags) {
  const uint8_t* p = data;
  uint32_t left = length;
  bool metIdentifier = false;

  while (left >= 2) {
    const uint8_t tag = p[0];
    uint32_t len = p[1];
    p += 2;
    left -= 2;
    if ((len & 0x80) != 0) {
      const uint32_t n = len & 0x7F;
      // Indefinite lengths are not BER that SNMP allows; more than 8 octets
      // cannot be a length this decoder could use.
      if (n == 0 || n > 8 || n > left) return SNMP_ERR_BADPACKET;
      len = 0;
      for (uint32_t i = 0; i < n; ++i) {
        // Only the last two octets may be non-zero: lengths are 16-bit.
        if (i + 2 < n && p[i] != 0) return SNMP_ERR_BADPACKET;
        len = (len << 8) | p[i];
      }
      p += n;
      left -= n;
    }
    // From here on len <= left: everything below may read p[0, len).
    if (len > left) return SNMP_ERR_OVERRUN;

    bool strayByteRule = false;
    int32_t status = SNMP_OK;

    switch (tag) {
      case kTagEndOfContents:
      case SNMP_TYPE_INTEGER:
      case SNMP_TYPE_BITSTRING:
      case SNMP_TYPE_OCTETSTRING:
      case SNMP_TYPE_NULL:
      case SNMP_TYPE_OID:
      case SNMP_TYPE_IPADDRESS:
      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
      case SNMP_TYPE_OPAQUE:
      case 0x67:
        status = DecodeValueElement(tag, p, len, pdu, flags, metIdentifier, strayByteRule);
        break;

      case kTagSequence:
        status = DecodeSequence(p, len, pdu, depth + 1, flags);
        break;

      case SNMP_PDU_GET:
      case SNMP_PDU_GETNEXT:
      case SNMP_PDU_RESPONSE:
      case SNMP_PDU_SET:
      case SNMP_PDU_TRAP:
        pdu->pduType = tag;
        status = DecodeNested(p, len, pdu, depth + 1, flags);
        break;

      default:
        if (CurrentBinding(pdu) != nullptr) {
          status = StringRule(tag, p, len, pdu, flags);
        } else if ((flags & SNMP_DEC_LENIENTSEQ) != 0) {
          // Some agents drop the tag of a SEQUENCE: what was read as the
          // tag is its length, and what was read as the length is its first
          // contents octet. Step back one byte (at least two were read) and
          // take the tag's value as the length.
          --p;
          ++left;
          len = tag;
          if (len > left) return SNMP_ERR_OVERRUN;
          status = DecodeNested(p, len, pdu, depth + 1, flags);
        } else {
          return SNMP_ERR_BADPACKET;
        }
        break;
    }
    if (status != SNMP_OK) return status;

    p += len;
    left -= len;
    // Agents in the field put one stray byte between the error-index and
    // the variable-bindings of a GetResponse.
    if (strayByteRule && (flags & SNMP_DEC_SKIPSTRAY) != 0 &&
        pdu->pduType == SNMP_PDU_RESPONSE && left >= 1 && *p != kTagSequence) {
      ++p;
      --left;
    }
    if (depth == 1) break;
  }
  // A single byte left at the end of contents is ignored.
  return depth == 1 ? ClosingPass(pdu) : SNMP_OK;
}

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
  return DecodeLevel(data, length, pdu, depth, flags);
}

}  // extern "C"
