// Object identifiers in the library's own form (SnmpOid): conversion from
// byte-arc identifiers and from BER contents octets, dotted text, ordering.
//
// An SnmpOid's first element already holds the first two arcs combined as
// 40 * X + Y, exactly as BER lays the sub-identifiers out, so the encoder and
// the decoder move elements one by one and never split or join arcs.
#ifndef VANTSNMP_CODEC_OID_H
#define VANTSNMP_CODEC_OID_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {

// Reads the contents octets of a BER OBJECT IDENTIFIER (base-128 runs, top
// bit set on every octet but a sub-identifier's last) into dst.
//
// Returns SNMP_ERR_BADARG for a null pointer, a last octet with its top bit
// set, or a 65th sub-identifier: a decoded identifier holds at most 64, as
// many as the encoder sends. A
// sub-identifier above 65535 keeps its low 16 bits (an SnmpOid element has
// 16), so an agent's answer naming such an arc is still read. On failure
// dst's count keeps its old value; the elements read before the fault are
// already written. A length of 0 gives count 0 and SNMP_OK.
//   2B 06 01 -> 43, 6, 1    82 80 01 -> 32769    83 FF 7F -> 65535
//   84 80 80 01 -> 1 (8388609 cut to 16 bits)
VSNMP_FORCE_INLINE int32_t BER2OID(const uint8_t* contents, uint8_t length, SnmpOid* dst);

// BER2OID one octet at a time: every identifier the fast path below does
// not take.
int32_t BER2OIDWalk(const uint8_t* contents, uint8_t length, SnmpOid* dst);

// Position of the first sub-identifier above 65535 in the contents octets of
// a BER OBJECT IDENTIFIER, counted as BER2OID counts elements (the first two
// arcs combined are position 0), or -1 when every one fits 16 bits. Only
// complete sub-identifiers count; the octets are not otherwise checked.
//   2B 06 84 80 80 01 -> 2     2B 83 FF 7F -> -1     84 80 80 01 -> 0
int32_t BERFindWideArc(const uint8_t* contents, uint8_t length);

// Number of sub-identifiers in the contents octets of a BER OBJECT
// IDENTIFIER, or -1 when the last octet leaves one unfinished. BER2OID
// accepts exactly the contents whose count is 0 to SNMP_MAX_SUBIDS, so this
// tells its verdict without writing an identifier.
//   2B 06 01 -> 3    2B 86 -> -1    (none) -> 0
VSNMP_FORCE_INLINE int32_t BERCountArcs(const uint8_t* contents, uint32_t length) {
  if (length == 0) return 0;
  if ((contents[length - 1] & 0x80) != 0) return -1;
  int32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) count += (contents[i] & 0x80) == 0;
  return count;
}

// The sub-identifiers of an OBJECT IDENTIFIER's contents octets as full
// 32-bit values, into arcs[0, capacity); returns how many were written. One
// above 4294967295, which no SNMP agent may name, reads as 4294967295, so
// it still orders after every smaller arc and equals no arc of 16 bits. A
// sub-identifier left unfinished at the end is not written, nor any past
// the capacity.
//   2B 06 01 -> 43, 6, 1    8F FF FF FF 7F -> 4294967295    90 80 80 80 00 -> 4294967295
uint32_t BERReadArcs(const uint8_t* contents, uint32_t length, uint32_t* arcs,
                     uint32_t capacity);

// Dotted decimal text of oid, the first element split into its two arcs.
// capacity counts the terminator; the text is cut where it ends. Returns
// SNMP_ERR_BADARG, buf untouched, for a null pointer, a capacity below 1, or
// a count of 0 or above 64.
//   43, 6, 1, 4, 1 -> "1.3.6.1.4.1"      2 -> "0.2"      85 -> "2.5"
int32_t OID2Text(char* buf, const SnmpOid* oid, int32_t capacity);

// Element-by-element order: at the first difference, a's element minus b's
// (the gap, not just the sign); a shorter identifier that is a prefix of
// the other comes first (-1 / +1). A null pointer or a count above 64 gives
// 0, the same answer as equality.
int32_t OIDCompare(const SnmpOid* a, const SnmpOid* b);

// OIDCompare with the last k elements of each identifier left out. A k
// above either count gives 0.
int32_t OIDCompareHead(const SnmpOid* a, const SnmpOid* b, uint16_t k);

// The same orders with a byte-arc identifier (see SOID2OID) on the left. A
// byte-arc identifier that SOID2OID refuses gives 0.
int32_t SOIDCompare(const uint8_t* src, uint8_t length, const SnmpOid* b);
int32_t SOIDCompareHead(const uint8_t* src, uint8_t length, const SnmpOid* b,
                        uint16_t k);

// The usual identifier has 4 to 64 contents octets, none with its top bit
// set: each octet is one element. Those are tested four at a time and
// widened to 16-bit elements four per 64-bit step, the last group
// overlapping the one before when the count is not a multiple of four, so
// exactly the elements read are written. Anything else is walked.
VSNMP_FORCE_INLINE int32_t BER2OID(const uint8_t* contents, uint8_t length, SnmpOid* dst) {
  if (contents == nullptr || dst == nullptr) return SNMP_ERR_BADARG;
  if constexpr (std::endian::native == std::endian::little) {
    if (length >= 4 && length <= SNMP_MAX_SUBIDS) {
      const uint32_t last = length - 4u;
      uint32_t any;
      std::memcpy(&any, contents + last, 4);
      for (uint32_t i = 0; i < last; i += 4) {
        uint32_t four;
        std::memcpy(&four, contents + i, 4);
        any |= four;
      }
      if ((any & 0x80808080u) == 0) {
        auto widen = [](const uint8_t* octets) {
          uint32_t four;
          std::memcpy(&four, octets, 4);
          uint64_t x = four;
          x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
          return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
        };
        for (uint32_t i = 0; i < last; i += 4) {
          const uint64_t elements = widen(contents + i);
          std::memcpy(dst->subIds + i, &elements, 8);
        }
        const uint64_t elements = widen(contents + last);
        std::memcpy(dst->subIds + last, &elements, 8);
        dst->count = length;
        return SNMP_OK;
      }
    }
  }
  return BER2OIDWalk(contents, length, dst);
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_OID_H
