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

// Contents octets of an OBJECT IDENTIFIER element for oid, whose count the
// caller has proved to be at most SNMP_MAX_SUBIDS: at most 192, since a
// 16-bit element takes at most three octets.
VSNMP_FORCE_INLINE uint32_t BEROidContentsSize(const SnmpOid& oid) {
  const uint32_t count = oid.count;
  if (BERSubIdsShort(oid.subIds, count)) return count;
  uint32_t size = count;
  for (uint32_t i = 0; i < count; ++i) {
    size += (oid.subIds[i] >= 0x80u) + (oid.subIds[i] >= 0x4000u);
  }
  return size;
}

// An OBJECT IDENTIFIER element (06) with contents octets, as
// BEROidContentsSize gave for oid: 1 + BERLengthSize(contents) + contents.
VSNMP_FORCE_INLINE uint8_t* BERPutOid(uint8_t* end, const SnmpOid& oid, uint32_t contents) {
  uint8_t* const start = end - contents;
  if (contents == oid.count) {
    BERPutShortSubIds(start, oid.subIds, oid.count);
  } else {
    uint8_t* p = end;
    for (uint32_t i = oid.count; i-- > 0;) p = BERPutSubId(p, oid.subIds[i]);
  }
  return BERPutHeader(start, SNMP_TYPE_OID, contents);
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_ENCODER_H
