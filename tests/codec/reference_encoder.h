// The encoder as it stood before elements were written straight into place:
// every element built in one scratch and copied in front of what is already
// written. Kept as the reference the differential tests hold the library's
// SnmpEncode to: same status, same start and length, same bytes in the
// whole buffer, on every record and at every buffer size.
#ifndef VANTSNMP_TESTS_CODEC_REFERENCE_ENCODER_H
#define VANTSNMP_TESTS_CODEC_REFERENCE_ENCODER_H

#include <cstdint>
#include <cstring>

#include "frame/vantsnmp.h"

namespace reference {

// Largest element (tag, length octets and contents) that one step makes.
constexpr uint32_t kBerMaxElement = 1024;
// Room for the contents octets of one OBJECT IDENTIFIER.
constexpr uint32_t kBerMaxOidContents = 256;

struct TlvScratch {
  // Octets the element occupies: tag, length octets and contents; for a
  // constructed element, the tag and length octets only.
  uint16_t size;
  uint8_t tag;
  // The length octets, then the contents.
  uint8_t octets[kBerMaxElement - 1];
};

// Octets BERMakeLength and BERMakeSubId can produce for a 32-bit value.
constexpr uint32_t kMaxNumberOctets = 5;

// Contents octets of an integer-class element: unsigned types of
// 0x80000000 and up take a leading zero octet.
inline uint32_t IntegerOctets(uint8_t tag, uint32_t value) {
  if (value < 0x80u) return 1;
  if (value < 0x8000u) return 2;
  if (value < 0x800000u) return 3;
  if (tag != SNMP_TYPE_INTEGER && value >= 0x80000000u) return 5;
  return 4;
}

inline uint32_t BERMakeLength(uint32_t length, uint8_t* out) {
  if (length < 0x80u) {
    out[0] = static_cast<uint8_t>(length);
    return 1;
  }
  uint32_t n = 4;
  if (length < 0x100u) {
    n = 1;
  } else if (length < 0x10000u) {
    n = 2;
  } else if (length < 0x1000000u) {
    n = 3;
  }
  out[0] = static_cast<uint8_t>(0x80u + n);
  for (uint32_t i = 0; i < n; ++i) {
    out[1 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
  }
  return 1 + n;
}

inline uint32_t BERMakeSubId(uint32_t value, uint8_t* out) {
  // Built from the least significant group upwards, then reversed.
  uint8_t groups[kMaxNumberOctets];
  uint32_t n = 0;
  groups[n++] = static_cast<uint8_t>(value & 0x7Fu);
  value >>= 7;
  while (value != 0) {
    groups[n++] = static_cast<uint8_t>(0x80u | (value & 0x7Fu));
    value >>= 7;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = groups[n - 1 - i];
  return n;
}

inline int32_t BERMakeInteger(uint8_t tag, uint32_t value, TlvScratch* scratch) {
  const uint32_t n = IntegerOctets(tag, value);
  scratch->tag = tag;
  scratch->octets[0] = static_cast<uint8_t>(n);
  // The fifth octet, when there is one, is the leading zero.
  const uint64_t wide = value;
  for (uint32_t i = 0; i < n; ++i) {
    scratch->octets[1 + i] = static_cast<uint8_t>(wide >> (8 * (n - 1 - i)));
  }
  scratch->size = static_cast<uint16_t>(2 + n);
  return SNMP_OK;
}

inline int32_t BERMakePrimitive(uint8_t tag, const uint8_t* contents, uint16_t length,
                         TlvScratch* scratch) {
  uint8_t lengthOctets[kMaxNumberOctets];
  const uint32_t ln = BERMakeLength(length, lengthOctets);
  // Summed in 32 bits: a 16-bit sum would wrap and let a 65535-byte value in.
  const uint32_t size = 1 + ln + static_cast<uint32_t>(length);
  if (size > kBerMaxElement) return SNMP_ERR_TOOBIG;
  scratch->tag = tag;
  std::memcpy(scratch->octets, lengthOctets, ln);
  if (length != 0) std::memcpy(scratch->octets + ln, contents, length);
  scratch->size = static_cast<uint16_t>(size);
  return SNMP_OK;
}

inline int32_t BERMakeHeader(uint8_t tag, uint16_t length, TlvScratch* scratch) {
  scratch->tag = tag;
  scratch->size = static_cast<uint16_t>(1 + BERMakeLength(length, scratch->octets));
  return SNMP_OK;
}

inline int32_t BERMakeOid(const SnmpOid* oid, TlvScratch* scratch) {
  if (oid->count > SNMP_MAX_SUBIDS) return SNMP_ERR_BADCOUNT;
  // Gathered from the last sub-identifier to the first at the end of the
  // work area, so the contents come out in order without a second pass.
  uint8_t work[kBerMaxOidContents];
  uint32_t free = kBerMaxOidContents;
  for (uint32_t i = oid->count; i-- > 0;) {
    uint8_t octets[kMaxNumberOctets];
    const uint32_t n = BERMakeSubId(oid->subIds[i], octets);
    if (n > free) return SNMP_ERR_BADCOUNT;
    free -= n;
    // At most five octets: a loop beats a call to memcpy here.
    for (uint32_t j = 0; j < n; ++j) work[free + j] = octets[j];
  }
  if (free == kBerMaxOidContents) return SNMP_ERR_BADARG;
  return BERMakePrimitive(SNMP_TYPE_OID, work + free,
                          static_cast<uint16_t>(kBerMaxOidContents - free),
                          scratch);
}

inline int32_t BERMakeNull(uint8_t tag, TlvScratch* scratch) {
  scratch->tag = tag;
  scratch->octets[0] = 0;
  scratch->size = 2;
  return SNMP_OK;
}

inline int32_t BERPrepend(uint8_t** cursor, uint16_t* spaceLeft,
                   const TlvScratch* scratch) {
  if (scratch->size > *spaceLeft) return SNMP_ERR_TOOBIG;
  uint8_t* at = *cursor - scratch->size;
  at[0] = scratch->tag;
  std::memcpy(at + 1, scratch->octets, scratch->size - 1u);
  *cursor = at;
  *spaceLeft = static_cast<uint16_t>(*spaceLeft - scratch->size);
  return SNMP_OK;
}


// A record the caller broke must not make the encoder read past its fields;
// these checks run before anything is written, so the outputs stay as they
// were.
inline int32_t SnmpEncodeCheck(const SnmpPdu* pdu) {
  if (pdu->pduType < SNMP_PDU_GET || pdu->pduType > SNMP_PDU_SET) {
    return SNMP_ERR_BADTYPE;
  }
  if (pdu->varBindCount > SNMP_MAX_VARBINDS) return SNMP_ERR_BADCOUNT;
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    if (pdu->varBinds[i].name.count == 0) return SNMP_ERR_BADARG;
  }
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    const SnmpVarBind& vb = pdu->varBinds[i];
    if (vb.name.count > SNMP_MAX_SUBIDS) return SNMP_ERR_BADCOUNT;
    if (vb.valueType == SNMP_TYPE_OID && vb.oidValue.count > SNMP_MAX_SUBIDS) {
      return SNMP_ERR_BADCOUNT;
    }
  }
  if (std::memchr(pdu->community, '\0', sizeof pdu->community) == nullptr) {
    return SNMP_ERR_BADARG;
  }
  return SNMP_OK;
}

inline int32_t SnmpEncodeValue(const SnmpVarBind& vb, TlvScratch* scratch) {
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return BERMakeInteger(vb.valueType, vb.intValue, scratch);
    case SNMP_TYPE_OCTETSTRING:
      // valueLen may exceed valueText; BERMakePrimitive refuses any element
      // over 1024 octets before it copies, so at most 1020 bytes are read.
      return BERMakePrimitive(SNMP_TYPE_OCTETSTRING,
                              reinterpret_cast<const uint8_t*>(vb.valueText),
                              vb.valueLen, scratch);
    case SNMP_TYPE_NULL:
      return BERMakeNull(SNMP_TYPE_NULL, scratch);
    case SNMP_TYPE_OID:
      return BERMakeOid(&vb.oidValue, scratch);
    case SNMP_TYPE_IPADDRESS:
      return BERMakePrimitive(SNMP_TYPE_IPADDRESS, vb.ipAddr, sizeof vb.ipAddr,
                              scratch);
    default:
      return SNMP_ERR_BADTYPE;
  }
}

// The cursor moving back from the end of the caller's buffer, and the one
// scratch every element passes through.
struct BackWriter {
  uint8_t* cursor;
  uint16_t spaceLeft;
  uint16_t size;
  TlvScratch scratch;

  uint16_t Written() const { return static_cast<uint16_t>(size - spaceLeft); }

  // Prepends the element just made in the scratch, if making it succeeded.
  int32_t Place(int32_t made) {
    return made != SNMP_OK ? made : BERPrepend(&cursor, &spaceLeft, &scratch);
  }
};

inline int32_t SnmpEncodeBody(const SnmpPdu* pdu, BackWriter& w) {
  for (uint32_t i = pdu->varBindCount; i-- > 0;) {
    const SnmpVarBind& vb = pdu->varBinds[i];
    int32_t status = w.Place(SnmpEncodeValue(vb, &w.scratch));
    // Read only once the value was made: a refused one leaves the scratch
    // unwritten.
    const uint32_t valueSize = status == SNMP_OK ? w.scratch.size : 0;
    if (status == SNMP_OK) status = w.Place(BERMakeOid(&vb.name, &w.scratch));
    // Both parts were placed, so their sum is below the 16-bit size.
    if (status == SNMP_OK) {
      status = w.Place(BERMakeHeader(
          0x30, static_cast<uint16_t>(valueSize + w.scratch.size), &w.scratch));
    }
    if (status != SNMP_OK) return status;
  }

  int32_t status = w.Place(BERMakeHeader(0x30, w.Written(), &w.scratch));
  const uint32_t header[] = {pdu->errorIndex, pdu->errorStatus, pdu->requestId};
  for (uint32_t value : header) {
    if (status == SNMP_OK) status = w.Place(BERMakeInteger(SNMP_TYPE_INTEGER, value, &w.scratch));
  }
  if (status == SNMP_OK) {
    status = w.Place(BERMakeHeader(static_cast<uint8_t>(pdu->pduType), w.Written(), &w.scratch));
  }
  if (status == SNMP_OK) {
    // SnmpEncodeCheck proved a zero byte within the field.
    const size_t communityLength = std::strlen(pdu->community);
    status = w.Place(BERMakePrimitive(SNMP_TYPE_OCTETSTRING,
                                      reinterpret_cast<const uint8_t*>(pdu->community),
                                      static_cast<uint16_t>(communityLength), &w.scratch));
  }
  // The record's version is not read: this library speaks version 1 only.
  if (status == SNMP_OK) status = w.Place(BERMakeInteger(SNMP_TYPE_INTEGER, 0, &w.scratch));
  if (status == SNMP_OK) status = w.Place(BERMakeHeader(0x30, w.Written(), &w.scratch));
  return status;
}

inline int32_t ReferenceEncode(const SnmpPdu* pdu, uint8_t* buffer, uint16_t size,
                               uint8_t** start, uint16_t* length) {
  if (pdu == nullptr || buffer == nullptr || start == nullptr ||
      length == nullptr) {
    return SNMP_ERR_BADARG;
  }
  if (size == 0) return SNMP_ERR_TOOBIG;
  const int32_t check = SnmpEncodeCheck(pdu);
  if (check != SNMP_OK) return check;

  *start = nullptr;
  *length = 0;
  BackWriter w;
  w.cursor = buffer + size;
  w.spaceLeft = size;
  w.size = size;
  const int32_t status = SnmpEncodeBody(pdu, w);
  if (status != SNMP_OK) return status;
  *length = w.Written();
  *start = w.cursor;
  return SNMP_OK;
}

}  // namespace reference

#endif  // VANTSNMP_TESTS_CODEC_REFERENCE_ENCODER_H
