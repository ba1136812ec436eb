// The BER message decoder behind SnmpDecode (frame/vantsnmp.h).
//
// The decoder does not parse a message against its grammar. It walks the
// elements by their tags, recursing into every SEQUENCE and PDU, and lets
// counters kept in the record decide where each value goes: the first four
// INTEGERs are version, request-id, error-status and error-index; the first
// byte string is the community; the first OBJECT IDENTIFIER met at one
// nesting level opens a binding and names it, and what follows at that level
// belongs to that binding. Well-formed messages land in the fields of the
// same names, and some damaged ones that agents in the field send can still
// be read. The walk itself is codec/decode_walk.h, shared with the answer
// judge; this file's sink writes the record.
//
// Depth 1 decodes exactly one element (bytes after it are ignored), clears
// the record first and ends with the closing pass that gives each of the
// twenty bindings its status. Every element's length is proved against the
// bytes left before anything looks at its contents, so no input can make it
// read past data + length; fields are filled through bounded copies.
#ifndef VANTSNMP_CODEC_DECODER_H
#define VANTSNMP_CODEC_DECODER_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Deepest nesting level the decoder walks: a well-formed message needs five
// (message, PDU, variable-bindings, VarBind contents at levels 2 to 5).
constexpr uint16_t kDecodeMaxDepth = 6;

// The limits of the record (SnmpPdu) that decoding into it meets. They are
// the record sink's, not the walk's (codec/decode_walk.h); the answer judge
// keeps them too, since it must reach the result that decoding into the
// record will.
//
// What the decoder keeps of a value that does not fit its field: the
// leading bytes, then a zero byte. valueLen tells how many were kept.
constexpr uint32_t kDecodeMaxCommunity = SNMP_COMMUNITY_SIZE - 1;
constexpr uint32_t kDecodeMaxValueBytes = SNMP_VALUE_TEXT_SIZE - 1;
// The identifier reader (BER2OID) takes an 8-bit count; handing it the
// first 255 octets of a longer element would read a different identifier,
// so the whole element is refused, with SNMP_ERR_BADARG as an identifier of
// too many sub-identifiers is.
constexpr uint32_t kDecodeMaxIdentifierOctets = 0xFF;

// SNMP_ERR_OVERRUN for the binding after the record's twenty.
constexpr int32_t DecodeRecordOpenBinding(uint32_t open) {
  return open >= SNMP_MAX_VARBINDS ? SNMP_ERR_OVERRUN : SNMP_OK;
}

// An error-index that names a binding beyond the record's twenty has
// nowhere to put its status.
constexpr bool DecodeRecordHasBinding(uint32_t errorIndex) {
  return errorIndex <= SNMP_MAX_VARBINDS;
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_DECODER_H
