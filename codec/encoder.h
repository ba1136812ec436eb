// The BER message encoder's steps. SnmpEncode (frame/vantsnmp.h) writes a
// message backwards from the end of the caller's buffer: the last binding's
// value first, the outer SEQUENCE header last. Each constructed element's
// contents are in place before its header is made, so every length is known
// without a second pass and no byte is moved after it is placed.
//
// Every element passes through one TlvScratch: a step fills it, BERPrepend
// copies it in front of what is already written.
#ifndef VANTSNMP_CODEC_ENCODER_H
#define VANTSNMP_CODEC_ENCODER_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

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

// Definite-form length octets into out (room for 5): one octet below 0x80,
// else 0x80 + n and n big-endian octets. Returns the number written.
//   127 -> 7F    128 -> 81 80    256 -> 82 01 00    1020 -> 82 03 FC
uint32_t BERMakeLength(uint32_t length, uint8_t* out);

// Base-128 octets of one sub-identifier into out (room for 5), most
// significant group first, 0x80 on all but the last. Returns the number.
//   0 -> 00    128 -> 81 00    16384 -> 81 80 00    65535 -> 83 FF 7F
uint32_t BERMakeSubId(uint32_t value, uint8_t* out);

// An integer-class element. The value, taken as unsigned, needs 1 octet below
// 0x80, 2 below 0x8000, 3 below 0x800000, else 4: non-negative values come
// out minimal, every negative INTEGER takes 4 octets (-1 is FF FF FF FF).
// Counter, Gauge and TimeTicks (any tag but INTEGER) of 0x80000000 and up
// get a leading zero octet, 5 in all: without it a BER reader would see a
// negative number. Always SNMP_OK.
int32_t BERMakeInteger(uint8_t tag, uint32_t value, TlvScratch* scratch);

// Tag, length octets and contents. SNMP_ERR_TOOBIG, nothing copied, when the
// element would exceed kBerMaxElement octets.
int32_t BERMakePrimitive(uint8_t tag, const uint8_t* contents, uint16_t length,
                         TlvScratch* scratch);

// Tag and length octets of a constructed element whose contents are already
// written. Always SNMP_OK.
int32_t BERMakeHeader(uint8_t tag, uint16_t length, TlvScratch* scratch);

// An OBJECT IDENTIFIER element (06). SNMP_ERR_BADARG for an identifier with
// no elements; SNMP_ERR_BADCOUNT when the contents would exceed
// kBerMaxOidContents octets, or the count exceeds 64 (nothing past the
// record's 64 elements is read).
int32_t BERMakeOid(const SnmpOid* oid, TlvScratch* scratch);

// Tag and a zero length octet. Always SNMP_OK.
int32_t BERMakeNull(uint8_t tag, TlvScratch* scratch);

// Moves *cursor back by the scratch's size, copies the element there and
// lowers *spaceLeft. SNMP_ERR_TOOBIG, nothing written, when it does not fit.
int32_t BERPrepend(uint8_t** cursor, uint16_t* spaceLeft,
                   const TlvScratch* scratch);

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_ENCODER_H
