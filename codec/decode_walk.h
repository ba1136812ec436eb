// The decoder's walk over a message (see codec/decoder.h for its rules),
// written once over a sink that receives what the walk finds. Every rule of
// the message's reading lives here: the integer reader, which INTEGER and
// which byte string is which, when a binding opens and when a value needs
// one, the tagless-SEQUENCE and stray-byte rules, the nesting bound and the
// closing pass. What a sink's storage can hold is the sink's: the record's
// sink (codec/decoder.cpp) refuses a 21st binding and identifiers it cannot
// read, and cuts what does not fit its fields; a sink with 32-bit arcs and
// unbounded values (tests/codec/decode_walk_test.cpp) keeps everything, and
// the walk is the same. The answer judge's sink (codec/answer_judge.cpp)
// keeps the record's limits and no values, so it reaches the record's
// result from the same steps.
#ifndef VANTSNMP_CODEC_DECODE_WALK_H
#define VANTSNMP_CODEC_DECODE_WALK_H

#include <concepts>
#include <cstdint>

#include "codec/decoder.h"
#include "codec/value_tags.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {
namespace decode_walk {

constexpr uint8_t kTagEndOfContents = 0x00;
constexpr uint8_t kTagSequence = 0x30;

// What the walk asks of a sink. The walk calls these force-inlined, so that
// the record's walk costs what a walk written for the record alone would.
// c[0, n) are contents octets, already proved to lie within the message;
// every int32_t result is SNMP_OK to go on, or a status that ends the walk
// with it.
template <class S>
concept DecodeSink = requires(S& s, const S& cs, const uint8_t* c, uint32_t n, uint8_t tag,
                              uint64_t number, int64_t header, bool isValue) {
  // The SNMP_DEC_* flags.
  { cs.flags() } -> std::convertible_to<uint32_t>;
  // The element counters: which INTEGER and which byte string comes next.
  { s.intSeen() } -> std::same_as<uint16_t&>;
  { s.strSeen() } -> std::same_as<uint16_t&>;
  // Bindings opened so far; values go to the last one opened.
  { cs.bindings() } -> std::convertible_to<uint32_t>;
  // Opens the binding that the next identifier names; the sink decides how
  // many it holds.
  { s.OpenBinding() } -> std::same_as<int32_t>;
  { cs.pduType() } -> std::convertible_to<uint32_t>;
  s.SetPduType(tag);
  { cs.errorStatus() } -> std::convertible_to<uint32_t>;
  { cs.errorIndex() } -> std::convertible_to<uint32_t>;
  s.SetErrorIndex(n);
  // The header's INTEGERs: the whole value (sign-extended from up to 8
  // octets) and how many contents octets it had.
  s.Version(number);
  { s.RequestId(header, n) } -> std::same_as<int32_t>;
  { s.ErrorStatus(header, n) } -> std::same_as<int32_t>;
  { s.ErrorIndex(header, n) } -> std::same_as<int32_t>;
  // The first byte string, whole, with its tag.
  s.Community(tag, c, n);
  // Values of the current binding: byte strings and addresses whole;
  // numbers extended to 64 bits (sign-extended for INTEGER only).
  s.ByteString(tag, c, n);
  s.IpAddress(c, n);
  s.Number(tag, number);
  s.Null();
  // An identifier value follows: IdentifierValue, then Identifier.
  s.IdentifierValue();
  // The contents of a binding's name (isValue false) or of its identifier
  // value; the sink reads them, and may refuse them.
  { s.Identifier(c, n, isValue) } -> std::same_as<int32_t>;
  // The closing pass: every binding gets its status; then, for a message
  // that reports an agent error, the binding that error-index names (1 when
  // it named none) gets agentError, and the sink's result ends the walk.
  s.CloseBindings();
  { s.AgentError(n, header) } -> std::same_as<int32_t>;
};

// An integer-class element: at most 8 contents octets, big-endian, extended
// on the left to 64 bits with the top bit of the first octet when signExtend
// is set and with zeros otherwise. Sinks that hold 32 bits keep the low 32:
// a Counter sent with its leading zero (00 FF FF FF FF) reads as 4294967295,
// and an INTEGER sent in more octets than it needs keeps its two's-complement
// bits. The whole value is there for a sink that compares it.
VSNMP_FORCE_INLINE bool ReadInteger(const uint8_t* c, uint32_t length, bool signExtend,
                                    uint64_t* value) {
  if (length > 8) return false;
  uint64_t v = (signExtend && length > 0 && (c[0] & 0x80) != 0) ? ~0ull : 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | c[i];
  *value = v;
  return true;
}

// The first byte string is the community; every later one is a value and
// goes to the current binding, so it needs one.
template <DecodeSink Sink>
VSNMP_FORCE_INLINE int32_t StringRule(uint8_t tag, const uint8_t* c, uint32_t length,
                                      Sink& s) {
  if (s.strSeen() == 0) {
    s.Community(tag, c, length);
    if ((s.flags() & SNMP_DEC_COMMUNITYONLY) != 0) return SNMP_ERR_COMMUNITYONLY;
  } else {
    if (s.bindings() == 0) return SNMP_ERR_BADPACKET;
    s.ByteString(tag, c, length);
  }
  ++s.strSeen();
  return SNMP_OK;
}

// The end of a depth-1 decoding, once the walk has succeeded: every binding
// gets a status, and an agent error lands on the binding the error-index
// names.
template <DecodeSink Sink>
VSNMP_FORCE_INLINE int32_t ClosingPass(Sink& s) {
  s.CloseBindings();
  if (s.errorStatus() == 0) return SNMP_OK;
  // Agents that report an error without saying where mean the first one.
  if (s.errorIndex() == 0) s.SetErrorIndex(1);
  const int32_t agentError =
      SNMP_AGENT_ERR_BASE + static_cast<int32_t>(static_cast<uint32_t>(s.errorStatus()));
  return s.AgentError(static_cast<uint32_t>(s.errorIndex()), agentError);
}

template <DecodeSink Sink>
int32_t DecodeLevel(const uint8_t* data, uint32_t length, Sink& s, uint32_t depth);

// A nested level, entered directly rather than back through SnmpDecode: the
// walk never hands on a null pointer, and a sink never opens more bindings
// than it holds, so of SnmpDecode's checks only these two can fail here.
template <DecodeSink Sink>
VSNMP_FORCE_INLINE int32_t DecodeNested(const uint8_t* data, uint32_t length, Sink& s,
                                        uint32_t depth) {
  if (length == 0) return SNMP_ERR_BADPACKET;
  if (depth > kDecodeMaxDepth) return SNMP_ERR_BADPACKET;
  return DecodeLevel(data, length, s, depth);
}

// The elements that hold a value rather than further elements: every listed
// tag but SEQUENCE and the PDUs. c[0, len) are the contents, already proved
// to lie within the data. metIdentifier is the level's mark; strayByteRule
// is set when this was the fourth INTEGER.
template <DecodeSink Sink>
VSNMP_FORCE_INLINE int32_t DecodeValueElement(uint8_t tag, const uint8_t* c, uint32_t len,
                                              Sink& s, bool& metIdentifier,
                                              bool& strayByteRule) {
  uint64_t value = 0;
  const bool binding = s.bindings() != 0;
  switch (tag) {
    case kTagEndOfContents:
      return SNMP_OK;

    case SNMP_TYPE_INTEGER:
      if (!ReadInteger(c, len, true, &value)) return SNMP_ERR_BADPACKET;
      switch (++s.intSeen()) {
        case 1: s.Version(value); return SNMP_OK;
        case 2: return s.RequestId(static_cast<int64_t>(value), len);
        case 3: return s.ErrorStatus(static_cast<int64_t>(value), len);
        case 4:
          strayByteRule = true;
          return s.ErrorIndex(static_cast<int64_t>(value), len);
        default:
          if (!binding) return SNMP_ERR_BADPACKET;
          s.Number(SNMP_TYPE_INTEGER, value);
          return SNMP_OK;
      }

    case SNMP_TYPE_NULL:
      if (!binding) return SNMP_ERR_BADPACKET;
      s.Null();
      return SNMP_OK;

    case SNMP_TYPE_OID: {
      const bool isValue = metIdentifier;
      if (!metIdentifier) {
        metIdentifier = true;
        const int32_t opened = s.OpenBinding();
        if (opened != SNMP_OK) return opened;
      } else {
        if (!binding) return SNMP_ERR_BADPACKET;
        s.IdentifierValue();
      }
      return s.Identifier(c, len, isValue);
    }

    case SNMP_TYPE_IPADDRESS:
      if (!binding) return SNMP_ERR_BADPACKET;
      s.IpAddress(c, len);
      return SNMP_OK;

    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      if (!binding) return SNMP_ERR_BADPACKET;
      if (!ReadInteger(c, len, false, &value)) return SNMP_ERR_BADPACKET;
      s.Number(tag, value);
      return SNMP_OK;

    // BIT STRING, OCTET STRING, Opaque and 0x67. 0x67, [APPLICATION 7]
    // constructed, is no SNMPv1 type. It is kept as a byte string, the one
    // reading that loses nothing: the caller gets the contents as sent and
    // the tag in valueType. Being listed, it is read so even before the
    // first binding, where any other unknown tag is refused or taken as a
    // SEQUENCE that lost its tag; callers have always had it read this way,
    // and the encoder never sends it.
    default:
      return StringRule(tag, c, len, s);
  }
}

// A SEQUENCE's contents c[0, len), a level deeper. The usual VarBind, an
// identifier and one value that fill the contents exactly, both in short
// form, is read here in one step; the general walk of the level would take
// the very same two steps (open a binding named by the identifier, then the
// value's rule), and nothing after them, since no byte is left. Every other
// form takes the general walk.
template <DecodeSink Sink>
VSNMP_FORCE_INLINE int32_t DecodeSequence(const uint8_t* c, uint32_t len, Sink& s,
                                          uint32_t depth) {
  if (depth <= kDecodeMaxDepth && len >= 4 && c[0] == SNMP_TYPE_OID && c[1] < 0x80) {
    const uint32_t nameLength = c[1];
    if (nameLength + 4 <= len) {
      const uint8_t* value = c + 2 + nameLength;
      const uint32_t valueLength = value[1];
      if (valueLength < 0x80 && nameLength + valueLength + 4 == len &&
          BERIsValueTag(value[0])) {
        bool metIdentifier = false;
        bool strayByteRule = false;
        const int32_t status =
            DecodeValueElement(SNMP_TYPE_OID, c + 2, nameLength, s, metIdentifier, strayByteRule);
        if (status != SNMP_OK) return status;
        return DecodeValueElement(value[0], value + 2, valueLength, s, metIdentifier,
                                  strayByteRule);
      }
    }
  }
  return DecodeNested(c, len, s, depth);
}

// One nesting level: the walk over data[0, length). The caller has checked
// the arguments.
template <DecodeSink Sink>
int32_t DecodeLevel(const uint8_t* data, uint32_t length, Sink& s, uint32_t depth) {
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
        status = DecodeValueElement(tag, p, len, s, metIdentifier, strayByteRule);
        break;

      case kTagSequence:
        status = DecodeSequence(p, len, s, depth + 1);
        break;

      case SNMP_PDU_GET:
      case SNMP_PDU_GETNEXT:
      case SNMP_PDU_RESPONSE:
      case SNMP_PDU_SET:
      case SNMP_PDU_TRAP:
        s.SetPduType(tag);
        status = DecodeNested(p, len, s, depth + 1);
        break;

      default:
        if (s.bindings() != 0) {
          status = StringRule(tag, p, len, s);
        } else if ((s.flags() & SNMP_DEC_LENIENTSEQ) != 0) {
          // Some agents drop the tag of a SEQUENCE: what was read as the
          // tag is its length, and what was read as the length is its first
          // contents octet. Step back one byte (at least two were read) and
          // take the tag's value as the length.
          --p;
          ++left;
          len = tag;
          if (len > left) return SNMP_ERR_OVERRUN;
          status = DecodeNested(p, len, s, depth + 1);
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
    if (strayByteRule && (s.flags() & SNMP_DEC_SKIPSTRAY) != 0 &&
        s.pduType() == SNMP_PDU_RESPONSE && left >= 1 && *p != kTagSequence) {
      ++p;
      --left;
    }
    if (depth == 1) break;
  }
  // A single byte left at the end of contents is ignored.
  return depth == 1 ? ClosingPass(s) : SNMP_OK;
}

}  // namespace decode_walk
}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_DECODE_WALK_H
