// The BER message encoder's steps. SnmpEncode (frame/vantsnmp.h) writes a
// message backwards from the end of the caller's buffer: the last binding's
// value first, the outer SEQUENCE header last. Each constructed element's
// contents are in place before its header is written, so every length is
// known without a second pass and no byte is moved after it is placed.
//
// Every element is written straight into its final place: its size is known
// (or measured, for an identifier) before a byte of it is stored, SnmpEncode
// compares that size with the space left, and only then does a step write
// it. So the steps below take no capacity: each one's caller has proved
// room for the size the matching *Size function gives, and an element is
// either placed whole or not at all.
//
// Each Put step writes its element so that it ends just before end and
// returns the element's first byte.
#ifndef VANTSNMP_CODEC_ENCODER_H
#define VANTSNMP_CODEC_ENCODER_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {

// Largest element (tag, length octets and contents) that one step makes.
constexpr uint32_t kBerMaxElement = 1024;
// Room for the contents octets of one OBJECT IDENTIFIER.
constexpr uint32_t kBerMaxOidContents = 256;

// Number of definite-form length octets for length: 1 below 0x80, else
// 0x80 + n and n big-endian octets.
VSNMP_FORCE_INLINE uint32_t BERLengthSize(uint32_t length) {
  if (length < 0x80u) return 1;
  if (length < 0x100u) return 2;
  if (length < 0x10000u) return 3;
  if (length < 0x1000000u) return 4;
  return 5;
}

// The length octets, BERLengthSize(length) of them.
//   127 -> 7F    128 -> 81 80    256 -> 82 01 00    1020 -> 82 03 FC
VSNMP_FORCE_INLINE uint8_t* BERPutLength(uint8_t* end, uint32_t length) {
  uint8_t* p = end;
  if (length < 0x80u) {
    *--p = static_cast<uint8_t>(length);
    return p;
  }
  uint32_t n = 0;
  do {
    *--p = static_cast<uint8_t>(length);
    length >>= 8;
    ++n;
  } while (length != 0);
  *--p = static_cast<uint8_t>(0x80u + n);
  return p;
}

// Tag and length octets of a constructed element whose contents (length
// octets of them) end at end. 1 + BERLengthSize(length) octets.
VSNMP_FORCE_INLINE uint8_t* BERPutHeader(uint8_t* end, uint8_t tag, uint32_t length) {
  uint8_t* p = BERPutLength(end, length);
  *--p = tag;
  return p;
}

// Contents octets of an integer-class element. The value, taken as
// unsigned, needs 1 octet below 0x80, 2 below 0x8000, 3 below 0x800000,
// else 4: non-negative values come out minimal, every negative INTEGER takes
// 4 octets (-1 is FF FF FF FF). Counter, Gauge and TimeTicks (any tag but
// INTEGER) of 0x80000000 and up get a leading zero octet, 5 in all: without
// it a BER reader would see a negative number.
VSNMP_FORCE_INLINE uint32_t BERIntegerOctets(uint8_t tag, uint32_t value) {
  if (value < 0x80u) return 1;
  if (value < 0x8000u) return 2;
  if (value < 0x800000u) return 3;
  if (tag != SNMP_TYPE_INTEGER && value >= 0x80000000u) return 5;
  return 4;
}

// An integer-class element of octets = BERIntegerOctets(tag, value)
// contents octets: 2 + octets in all.
VSNMP_FORCE_INLINE uint8_t* BERPutInteger(uint8_t* end, uint8_t tag, uint32_t value,
                                          uint32_t octets) {
  // The fifth octet, when there is one, is the leading zero.
  uint64_t wide = value;
  uint8_t* p = end;
  for (uint32_t i = 0; i < octets; ++i) {
    *--p = static_cast<uint8_t>(wide);
    wide >>= 8;
  }
  p[-1] = static_cast<uint8_t>(octets);
  p[-2] = tag;
  return p - 2;
}

// Base-128 octets of one sub-identifier, most significant group first, 0x80
// on all but the last; at most 5 for a 32-bit value.
//   0 -> 00    128 -> 81 00    16384 -> 81 80 00    65535 -> 83 FF 7F
VSNMP_FORCE_INLINE uint8_t* BERPutSubId(uint8_t* end, uint32_t value) {
  uint8_t* p = end;
  *--p = static_cast<uint8_t>(value & 0x7Fu);
  value >>= 7;
  while (value != 0) {
    *--p = static_cast<uint8_t>(0x80u | (value & 0x7Fu));
    value >>= 7;
  }
  return p;
}

// True when every one of the first count elements is below 0x80, so that
// each is one contents octet. Four elements per 64-bit step: the mask tests
// the top nine bits of every 16-bit lane, whichever the byte order.
VSNMP_FORCE_INLINE bool BERSubIdsShort(const uint16_t* subIds, uint32_t count) {
  uint64_t any = 0;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t four;
    std::memcpy(&four, subIds + i, sizeof four);
    any |= four;
  }
  for (; i < count; ++i) any |= subIds[i];
  return (any & 0xFF80FF80FF80FF80ull) == 0;
}

// The low octets of four 16-bit elements below 0x80, loaded as one
// little-endian 64-bit value, in element order.
VSNMP_FORCE_INLINE uint32_t BERGatherFour(uint64_t x) {
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(x | (x >> 16));
}

VSNMP_FORCE_INLINE uint32_t BERGatherFour(const uint16_t* subIds) {
  uint64_t x;
  std::memcpy(&x, subIds, sizeof x);
  return BERGatherFour(x);
}

// Writes the first count elements, each below 0x80, as one octet each at
// out[0, count). On little-endian hosts eight elements per step.
VSNMP_FORCE_INLINE void BERPutShortSubIds(uint8_t* out, const uint16_t* subIds,
                                          uint32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
      const uint64_t eight = BERGatherFour(subIds + i) |
                             (static_cast<uint64_t>(BERGatherFour(subIds + i + 4)) << 32);
      std::memcpy(out + i, &eight, sizeof eight);
    }
    if (count - i >= 4) {
      const uint32_t four = BERGatherFour(subIds + i);
      std::memcpy(out + i, &four, sizeof four);
      i += 4;
    }
    if (i < count && count >= 4) {
      // The last four again, overlapping octets already written with the
      // same values: one step instead of up to three.
      const uint32_t four = BERGatherFour(subIds + count - 4);
      std::memcpy(out + count - 4, &four, sizeof four);
      return;
    }
    for (; i < count; ++i) out[i] = static_cast<uint8_t>(subIds[i]);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(subIds[i]);
  }
}

// Contents octets of an OBJECT IDENTIFIER element for the 16-bit elements
// subIds[0, count): at most 3 * count, since a 16-bit element takes at most
// three octets (192 for the record's 64).
VSNMP_FORCE_INLINE uint32_t BEROidContentsSize(const uint16_t* subIds, uint32_t count) {
  if (BERSubIdsShort(subIds, count)) return count;
  uint32_t size = count;
  for (uint32_t i = 0; i < count; ++i) {
    size += (subIds[i] >= 0x80u) + (subIds[i] >= 0x4000u);
  }
  return size;
}

// An OBJECT IDENTIFIER element (06) with contents octets, as
// BEROidContentsSize gave for subIds: 1 + BERLengthSize(contents) + contents.
VSNMP_FORCE_INLINE uint8_t* BERPutOid(uint8_t* end, const uint16_t* subIds, uint32_t count,
                                      uint32_t contents) {
  uint8_t* const start = end - contents;
  if (contents == count) {
    BERPutShortSubIds(start, subIds, count);
  } else {
    uint8_t* p = end;
    for (uint32_t i = count; i-- > 0;) p = BERPutSubId(p, subIds[i]);
  }
  return BERPutHeader(start, SNMP_TYPE_OID, contents);
}

// Contents octets of an OBJECT IDENTIFIER element of 32-bit arcs: each
// takes 1 to 5 octets.
VSNMP_FORCE_INLINE uint32_t BERArcsContentsSize(const uint32_t* arcs, uint32_t count) {
  uint32_t size = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t a = arcs[i];
    size += (a >= 0x80u) + (a >= 0x4000u) + (a >= 0x200000u) + (a >= 0x10000000u);
  }
  return size;
}

// The sub-identifiers of one identifier as the message encoder takes them:
// the record's 16-bit elements, or 32-bit arcs. Either way the first element
// holds the first two arcs combined (40 * X + Y), as BER lays them out.
class EncodeArcs {
 public:
  constexpr EncodeArcs() = default;
  constexpr EncodeArcs(const uint16_t* elements, uint32_t count)
      : narrow_(elements), count_(count) {}
  constexpr EncodeArcs(const uint32_t* arcs, uint32_t count) : wide_(arcs), count_(count) {}

  constexpr uint32_t count() const { return count_; }
  // Exactly one of the two is set when count() is not 0.
  constexpr const uint16_t* narrow() const { return narrow_; }
  constexpr const uint32_t* wide() const { return wide_; }

 private:
  const uint16_t* narrow_ = nullptr;
  const uint32_t* wide_ = nullptr;
  uint32_t count_ = 0;
};

// One binding of a message to encode. Which value fields are read depends
// on valueType, as in SnmpVarBind: intValue for INTEGER, Counter, Gauge and
// TimeTicks; bytes[0, length) for OCTET STRING; oidValue for OBJECT
// IDENTIFIER; ipAddr for IpAddress; none for NULL.
struct EncodeBinding {
  EncodeArcs name;
  uint8_t valueType = SNMP_TYPE_NULL;
  uint32_t intValue = 0;
  const void* bytes = nullptr;
  uint32_t length = 0;
  EncodeArcs oidValue;
  uint8_t ipAddr[4] = {0, 0, 0, 0};
};

// The SNMPv2 GetBulkRequest, which the wide entry writes for the poller:
// its non-repeaters and max-repetitions take the places of error-status and
// error-index.
constexpr uint32_t kPduGetBulk = 0xA5;

// A message to encode, wider than the record: a 32-bit request-id (a
// negative one goes out as BER's negative INTEGER, FF FF FF FF for -1),
// 32-bit error fields, identifiers of 32-bit arcs, any number of bindings,
// and the version field (0, SNMPv1, or 1, SNMPv2c; the record's entry
// writes 0 alone).
struct EncodeMessage {
  uint32_t version = 0;
  uint32_t pduType = SNMP_PDU_GET;
  int32_t requestId = 0;
  uint32_t errorStatus = 0;
  uint32_t errorIndex = 0;
  const char* community = nullptr;  // community[0, communityLength), no terminator needed
  uint32_t communityLength = 0;
  const EncodeBinding* bindings = nullptr;
  uint32_t count = 0;
};

// Writes message as one message at the end of buffer[0, size). It is
// the message writer that SnmpEncode runs over the record's own fields (read
// in place, not widened into this form first), so for what a record can
// hold both give the same bytes. Refused before anything is written: a null buffer, start or
// length, or null bindings or community with a count or length, with
// SNMP_ERR_BADARG; a size of 0 with SNMP_ERR_TOOBIG; a pduType other than
// GetRequest, GetNextRequest, GetResponse, SetRequest and GetBulkRequest
// with SNMP_ERR_BADTYPE; a version above 1 or a binding with an empty name
// with SNMP_ERR_BADARG.
// While writing: an unknown valueType gives SNMP_ERR_BADTYPE, an empty
// identifier value SNMP_ERR_BADARG, identifier contents over 256 octets
// SNMP_ERR_BADCOUNT, a primitive element over 1024 octets or anything that
// does not fit SNMP_ERR_TOOBIG; start and length are then null and 0. On
// SNMP_OK the message is buffer[size - *length, size) and *start its first
// byte.
int32_t SNMPEncodeMessage(const EncodeMessage& message, uint8_t* buffer, uint32_t size,
                          uint8_t** start, uint32_t* length);

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_ENCODER_H
