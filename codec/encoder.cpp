#include "codec/encoder.h"

#include "codec/value_tags.h"
#include "support/small_copy.h"

namespace {

using namespace vsnmp;

constexpr uint8_t kTagSequence = 0x30;

// The cursor moving back from the end of the caller's buffer. base is the
// buffer's first byte, so the space left is always cursor - base, and every
// element is compared with it before a byte of the element is written.
struct BackWriter {
  uint8_t* base;
  uint8_t* cursor;

  VSNMP_FORCE_INLINE bool Fits(uint32_t size) const {
    return size <= static_cast<uint32_t>(cursor - base);
  }
};

// A record the caller broke must not make the encoder read past its fields;
// these checks run before anything is written, so the outputs stay as they
// were. An empty name is reported before an over-long identifier anywhere.
// On success *communityLength is the community's length.
VSNMP_FORCE_INLINE int32_t SnmpEncodeCheck(const SnmpPdu* pdu, uint32_t* communityLength) {
  if (pdu->pduType < SNMP_PDU_GET || pdu->pduType > SNMP_PDU_SET) {
    return SNMP_ERR_BADTYPE;
  }
  if (pdu->varBindCount > SNMP_MAX_VARBINDS) return SNMP_ERR_BADCOUNT;
  bool empty = false;
  bool tooLong = false;
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    const SnmpVarBind& vb = pdu->varBinds[i];
    empty |= vb.name.count == 0;
    tooLong |= vb.name.count > SNMP_MAX_SUBIDS;
    tooLong |= vb.valueType == SNMP_TYPE_OID && vb.oidValue.count > SNMP_MAX_SUBIDS;
  }
  if (empty) return SNMP_ERR_BADARG;
  if (tooLong) return SNMP_ERR_BADCOUNT;
  uint32_t n = 0;
  while (n < SNMP_COMMUNITY_SIZE && pdu->community[n] != '\0') ++n;
  if (n == SNMP_COMMUNITY_SIZE) return SNMP_ERR_BADARG;
  *communityLength = n;
  return SNMP_OK;
}

// One integer-class element, placed whole or not at all.
VSNMP_FORCE_INLINE int32_t PlaceInteger(BackWriter& w, uint8_t tag, uint32_t value) {
  const uint32_t octets = BERIntegerOctets(tag, value);
  if (!w.Fits(2 + octets)) return SNMP_ERR_TOOBIG;
  w.cursor = BERPutInteger(w.cursor, tag, value, octets);
  return SNMP_OK;
}

// A primitive element of length contents octets copied from contents.
// SNMP_ERR_TOOBIG when the element would exceed kBerMaxElement octets
// (summed in 32 bits: a 16-bit sum would wrap and let a 65535-byte value
// in) or the space left; nothing is read or written then.
VSNMP_FORCE_INLINE int32_t PlacePrimitive(BackWriter& w, uint8_t tag, const void* contents,
                                          uint32_t length) {
  const uint32_t size = 1 + BERLengthSize(length) + length;
  if (size > kBerMaxElement || !w.Fits(size)) return SNMP_ERR_TOOBIG;
  w.cursor -= length;
  CopySmall(w.cursor, contents, length);
  w.cursor = BERPutHeader(w.cursor, tag, length);
  return SNMP_OK;
}

// The record's 16-bit elements.
VSNMP_FORCE_INLINE int32_t PlaceOid(BackWriter& w, const uint16_t* s, uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    // The usual name: 4 to 16 elements, each below 0x80, so one octet each.
    // Four groups of four cover them (overlapping when there are fewer
    // than 16), tested and gathered from the same loads.
    if (count >= 4 && count <= 16) {
      uint64_t g[4];
      std::memcpy(&g[0], s, 8);
      std::memcpy(&g[1], s + (count >= 8 ? 4 : count - 4), 8);
      std::memcpy(&g[2], s + (count >= 8 ? count - 8 : 0), 8);
      std::memcpy(&g[3], s + count - 4, 8);
      if (((g[0] | g[1] | g[2] | g[3]) & 0xFF80FF80FF80FF80ull) == 0) {
        if (!w.Fits(2 + count)) return SNMP_ERR_TOOBIG;
        uint8_t* const start = w.cursor - count;
        const uint64_t first = BERGatherFour(g[0]) | uint64_t{BERGatherFour(g[1])} << 32;
        const uint64_t last = BERGatherFour(g[2]) | uint64_t{BERGatherFour(g[3])} << 32;
        if (count >= 8) {
          std::memcpy(start, &first, 8);
          std::memcpy(start + count - 8, &last, 8);
        } else {
          const uint32_t firstFour = static_cast<uint32_t>(first);
          const uint32_t lastFour = static_cast<uint32_t>(last >> 32);
          std::memcpy(start, &firstFour, 4);
          std::memcpy(start + count - 4, &lastFour, 4);
        }
        start[-1] = static_cast<uint8_t>(count);
        start[-2] = SNMP_TYPE_OID;
        w.cursor = start - 2;
        return SNMP_OK;
      }
    }
  }
  // Any count SNMPEncodeMessage takes: the contents limit is checked as for
  // 32-bit arcs, though the record's 64 elements never reach it.
  const uint32_t contents = BEROidContentsSize(s, count);
  if (contents > kBerMaxOidContents) return SNMP_ERR_BADCOUNT;
  if (!w.Fits(1 + BERLengthSize(contents) + contents)) return SNMP_ERR_TOOBIG;
  w.cursor = BERPutOid(w.cursor, s, count, contents);
  return SNMP_OK;
}

// 32-bit arcs.
int32_t PlaceOid(BackWriter& w, const uint32_t* arcs, uint32_t count) {
  const uint32_t contents = BERArcsContentsSize(arcs, count);
  if (contents > kBerMaxOidContents) return SNMP_ERR_BADCOUNT;
  if (!w.Fits(1 + BERLengthSize(contents) + contents)) return SNMP_ERR_TOOBIG;
  uint8_t* p = w.cursor;
  for (uint32_t i = count; i-- > 0;) p = BERPutSubId(p, arcs[i]);
  w.cursor = BERPutHeader(p, SNMP_TYPE_OID, contents);
  return SNMP_OK;
}

VSNMP_FORCE_INLINE int32_t PlaceOid(BackWriter& w, const EncodeArcs& oid) {
  if (oid.narrow() != nullptr) return PlaceOid(w, oid.narrow(), oid.count());
  return PlaceOid(w, oid.wide(), oid.count());
}

// The header of a constructed element whose contents run from the cursor
// to contentsEnd.
VSNMP_FORCE_INLINE int32_t PlaceHeader(BackWriter& w, uint8_t tag, const uint8_t* contentsEnd) {
  const uint32_t length = static_cast<uint32_t>(contentsEnd - w.cursor);
  if (!w.Fits(1 + BERLengthSize(length))) return SNMP_ERR_TOOBIG;
  w.cursor = BERPutHeader(w.cursor, tag, length);
  return SNMP_OK;
}

// What the message writer reads of a binding, from the record's form and
// from the wide one.
VSNMP_FORCE_INLINE const void* ValueBytes(const SnmpVarBind& vb) { return vb.valueText; }
VSNMP_FORCE_INLINE uint32_t ValueLength(const SnmpVarBind& vb) { return vb.valueLen; }
VSNMP_FORCE_INLINE int32_t PlaceName(BackWriter& w, const SnmpVarBind& vb) {
  return PlaceOid(w, vb.name.subIds, vb.name.count);
}
VSNMP_FORCE_INLINE uint32_t OidValueCount(const SnmpVarBind& vb) { return vb.oidValue.count; }
VSNMP_FORCE_INLINE int32_t PlaceOidValue(BackWriter& w, const SnmpVarBind& vb) {
  return PlaceOid(w, vb.oidValue.subIds, vb.oidValue.count);
}

VSNMP_FORCE_INLINE const void* ValueBytes(const EncodeBinding& vb) { return vb.bytes; }
VSNMP_FORCE_INLINE uint32_t ValueLength(const EncodeBinding& vb) { return vb.length; }
VSNMP_FORCE_INLINE int32_t PlaceName(BackWriter& w, const EncodeBinding& vb) {
  return PlaceOid(w, vb.name);
}
VSNMP_FORCE_INLINE uint32_t OidValueCount(const EncodeBinding& vb) { return vb.oidValue.count(); }
VSNMP_FORCE_INLINE int32_t PlaceOidValue(BackWriter& w, const EncodeBinding& vb) {
  return PlaceOid(w, vb.oidValue);
}

template <class Binding>
VSNMP_FORCE_INLINE int32_t PlaceValue(BackWriter& w, const Binding& vb) {
  // The cases below are exactly this set; a test holds them to it.
  if (!BERIsValueTag(vb.valueType)) return SNMP_ERR_BADTYPE;
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return PlaceInteger(w, vb.valueType, vb.intValue);
    case SNMP_TYPE_OCTETSTRING:
      // The length may exceed the bytes' field; PlacePrimitive refuses any
      // element over 1024 octets before it copies, so at most 1020 bytes
      // are read.
      return PlacePrimitive(w, SNMP_TYPE_OCTETSTRING, ValueBytes(vb), ValueLength(vb));
    case SNMP_TYPE_NULL:
      if (!w.Fits(2)) return SNMP_ERR_TOOBIG;
      w.cursor -= 2;
      w.cursor[0] = SNMP_TYPE_NULL;
      w.cursor[1] = 0;
      return SNMP_OK;
    case SNMP_TYPE_OID:
      if (OidValueCount(vb) == 0) return SNMP_ERR_BADARG;
      return PlaceOidValue(w, vb);
    case SNMP_TYPE_IPADDRESS:
      return PlacePrimitive(w, SNMP_TYPE_IPADDRESS, vb.ipAddr, sizeof vb.ipAddr);
    default:
      return SNMP_ERR_BADTYPE;
  }
}

// The message's fields outside the bindings, widened.
struct Header {
  uint32_t pduType;
  uint32_t requestId;
  uint32_t errorStatus;
  uint32_t errorIndex;
  const void* community;
  uint32_t communityLength;
  uint32_t version = 0;  // the message's version field: 0 for SNMPv1
};

// The one message writer behind both entries, over the record's bindings
// or the wide ones; the caller has made every check that comes before
// writing.
template <class Binding>
int32_t EncodeBody(const Header& h, const Binding* bindings, uint32_t count, BackWriter& w) {
  uint8_t* const end = w.cursor;
  for (uint32_t i = count; i-- > 0;) {
    const Binding& vb = bindings[i];
    uint8_t* const bindingEnd = w.cursor;
    int32_t status = PlaceValue(w, vb);
    if (status == SNMP_OK) status = PlaceName(w, vb);
    if (status == SNMP_OK) status = PlaceHeader(w, kTagSequence, bindingEnd);
    if (status != SNMP_OK) return status;
  }

  int32_t status = PlaceHeader(w, kTagSequence, end);
  if (status == SNMP_OK) status = PlaceInteger(w, SNMP_TYPE_INTEGER, h.errorIndex);
  if (status == SNMP_OK) status = PlaceInteger(w, SNMP_TYPE_INTEGER, h.errorStatus);
  if (status == SNMP_OK) status = PlaceInteger(w, SNMP_TYPE_INTEGER, h.requestId);
  if (status == SNMP_OK) status = PlaceHeader(w, static_cast<uint8_t>(h.pduType), end);
  if (status == SNMP_OK) {
    status = PlacePrimitive(w, SNMP_TYPE_OCTETSTRING, h.community, h.communityLength);
  }
  if (status == SNMP_OK) status = PlaceInteger(w, SNMP_TYPE_INTEGER, h.version);
  if (status == SNMP_OK) status = PlaceHeader(w, kTagSequence, end);
  return status;
}

// Writes, then sets the outputs: null and 0 after a failure.
template <class Binding>
VSNMP_FORCE_INLINE int32_t EncodeInto(const Header& h, const Binding* bindings, uint32_t count,
                                      uint8_t* buffer, uint32_t size, uint8_t** start,
                                      uint32_t* length) {
  *start = nullptr;
  *length = 0;
  BackWriter w{buffer, buffer + size};
  const int32_t status = EncodeBody(h, bindings, count, w);
  if (status != SNMP_OK) return status;
  *length = static_cast<uint32_t>(buffer + size - w.cursor);
  *start = w.cursor;
  return SNMP_OK;
}

}  // namespace

namespace vsnmp {

int32_t SNMPEncodeMessage(const EncodeMessage& message, uint8_t* buffer, uint32_t size,
                          uint8_t** start, uint32_t* length) {
  if (buffer == nullptr || start == nullptr || length == nullptr) return SNMP_ERR_BADARG;
  if ((message.count != 0 && message.bindings == nullptr) ||
      (message.communityLength != 0 && message.community == nullptr)) {
    return SNMP_ERR_BADARG;
  }
  if (size == 0) return SNMP_ERR_TOOBIG;
  if ((message.pduType < SNMP_PDU_GET || message.pduType > SNMP_PDU_SET) &&
      message.pduType != kPduGetBulk) {
    return SNMP_ERR_BADTYPE;
  }
  if (message.version > 1) return SNMP_ERR_BADARG;
  for (uint32_t i = 0; i < message.count; ++i) {
    if (message.bindings[i].name.count() == 0) return SNMP_ERR_BADARG;
  }

  const Header h{message.pduType,          static_cast<uint32_t>(message.requestId),
                 message.errorStatus,      message.errorIndex,
                 message.community,        message.communityLength,
                 message.version};
  return EncodeInto(h, message.bindings, message.count, buffer, size, start, length);
}

}  // namespace vsnmp

extern "C" {

VANTSNMP_API int32_t VANTSNMP_CALL SnmpEncode(const SnmpPdu* pdu,
                                              uint8_t* buffer, uint16_t size,
                                              uint8_t** start,
                                              uint16_t* length) {
  if (pdu == nullptr || buffer == nullptr || start == nullptr ||
      length == nullptr) {
    return SNMP_ERR_BADARG;
  }
  if (size == 0) return SNMP_ERR_TOOBIG;
  uint32_t communityLength = 0;
  const int32_t check = SnmpEncodeCheck(pdu, &communityLength);
  if (check != SNMP_OK) return check;

  // The record's own fields, read in place: the same writer as the wide
  // entry's, without widening a record's worth of identifiers first.
  // The record's version is not read: this library speaks version 1 only.
  const Header h{pdu->pduType,     pdu->requestId, pdu->errorStatus,
                 pdu->errorIndex,  pdu->community, communityLength};
  uint32_t written = 0;
  const int32_t status =
      EncodeInto(h, pdu->varBinds, pdu->varBindCount, buffer, size, start, &written);
  // Everything written lies within the size bytes, so this fits 16 bits.
  *length = static_cast<uint16_t>(written);
  return status;
}

}  // extern "C"
