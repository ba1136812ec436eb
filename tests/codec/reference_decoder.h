// The decoder as it stood before its fast paths: one general walk over the
// elements by their tags, every nested level through the exported entry,
// numbers rendered by the out-of-line decimal writer, identifiers read one
// octet at a time. Kept, with the helpers it used, as the reference the
// differential tests and the decode fuzz target hold the library's
// SnmpDecode to: the same result and the same record, byte for byte.
#ifndef VANTSNMP_TESTS_CODEC_REFERENCE_DECODER_H
#define VANTSNMP_TESTS_CODEC_REFERENCE_DECODER_H

#include <cstdint>
#include <cstring>

#include "frame/vantsnmp.h"

namespace reference {

constexpr uint16_t kDecodeMaxDepth = 6;
constexpr uint32_t kDecodeMaxCommunity = 29;
constexpr uint32_t kDecodeMaxValueBytes = 1024;
constexpr uint32_t kNumberTextMaxChars = 11;

// Decimal text as a formatted print writes it, cut at a capacity.
class NumberText {
 public:
  NumberText(char* buf, int32_t capacity)
      : buf_(buf), room_(capacity > 0 ? static_cast<uint32_t>(capacity) - 1 : 0),
        writable_(capacity > 0) {}

  // n characters of s; s need not be zero-terminated. Inline so that a
  // literal's fixed length becomes a plain store.
  NumberText& Chars(const char* s, uint32_t n) {
    if (n > room_ - length_) return CharsCut(s, n);
    std::memcpy(buf_ + length_, s, n);
    length_ += n;
    return *this;
  }
  // As "%u" (and "%lu" of a 32-bit value).
  NumberText& Unsigned(uint32_t value);
  // As "%d" (and "%ld" of a 32-bit value).
  NumberText& Signed(int32_t value);
  // As "%02u": two digits, zero-padded; values of 100 and more in full.
  NumberText& TwoDigits(uint32_t value);

  // Writes a zero byte after the characters kept, as StrAppend leaves a
  // text. Returns the number of characters kept.
  uint32_t End();
  // As End, and also zeroes the last byte of the capacity, as StrFormat
  // does whether or not the text reached it.
  uint32_t EndAsFormat();

 private:
  NumberText& CharsCut(const char* s, uint32_t n);

  char* buf_;
  uint32_t room_;  // characters the buffer can keep: capacity - 1, or 0
  uint32_t length_ = 0;
  bool writable_;
};



// "00" to "99": two digits per division halves the divisions of a value.
constexpr char kPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

// Writes the digits of value so that they end just before end; returns
// where they start. The caller's work text has room for ten digits.
inline char* DigitsBefore(char* end, uint32_t value) {
  char* p = end;
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  if (value >= 10) {
    p -= 2;
    p[0] = kPairs[value * 2];
    p[1] = kPairs[value * 2 + 1];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// Decimal digits of value: 1 to 10. Comparisons, not divisions: they do
// not depend on each other and compile without branches.
inline uint32_t DecimalLength(uint32_t value) {
  return 1u + (value >= 10u) + (value >= 100u) + (value >= 1000u) + (value >= 10000u) +
         (value >= 100000u) + (value >= 1000000u) + (value >= 10000000u) +
         (value >= 100000000u) + (value >= 1000000000u);
}


// Only reached when n is more than the room left: keep what fits.
inline NumberText& NumberText::CharsCut(const char* s, uint32_t n) {
  const uint32_t take = room_ - length_ < n ? room_ - length_ : n;
  if (take > 0) std::memcpy(buf_ + length_, s, take);
  length_ += take;
  return *this;
}

inline NumberText& NumberText::Unsigned(uint32_t value) {
  if (room_ - length_ >= kNumberTextMaxChars) {
    // Room for any value: the digits go straight into place.
    const uint32_t n = DecimalLength(value);
    DigitsBefore(buf_ + length_ + n, value);
    length_ += n;
    return *this;
  }
  char work[kNumberTextMaxChars];
  char* const end = work + sizeof work;
  const char* start = DigitsBefore(end, value);
  return Chars(start, static_cast<uint32_t>(end - start));
}

inline NumberText& NumberText::Signed(int32_t value) {
  if (value >= 0) return Unsigned(static_cast<uint32_t>(value));
  // The magnitude in unsigned arithmetic, so INT32_MIN does not overflow. A
  // cut keeps a prefix of the whole text, so sign and digits may be cut
  // one after the other.
  return Chars("-", 1).Unsigned(0u - static_cast<uint32_t>(value));
}

inline NumberText& NumberText::TwoDigits(uint32_t value) {
  if (value >= 100) return Unsigned(value);
  return Chars(kPairs + value * 2, 2);
}

inline uint32_t NumberText::End() {
  if (writable_) buf_[length_] = '\0';
  return length_;
}

inline uint32_t NumberText::EndAsFormat() {
  if (writable_) {
    buf_[length_] = '\0';
    buf_[room_] = '\0';
  }
  return length_;
}




// "<n> <unit>" with an "s" unless n is exactly 1.
inline void Unit(NumberText& text, uint32_t n, const char* unit, uint32_t unitLength) {
  text.Unsigned(n).Chars(unit, unitLength);
  if (n != 1) text.Chars("s", 1);
}


inline char* Ticks2Text(char* buf, int32_t capacity, uint32_t ticks) {
  NumberText text(buf, capacity);
  Unit(text, ticks / 8640000u, " day", 4);
  text.Chars(", ", 2);
  Unit(text, (ticks / 360000u) % 24u, " hour", 5);
  text.Chars(", ", 2);
  Unit(text, (ticks / 6000u) % 60u, " minute", 7);
  text.Chars(", ", 2);
  text.Unsigned((ticks / 100u) % 60u).Chars(".", 1).TwoDigits(ticks % 100u);
  text.Chars(" seconds", 8).EndAsFormat();
  return buf;
}


inline int32_t BER2OID(const uint8_t* contents, uint8_t length, SnmpOid* dst) {
  if (contents == nullptr || dst == nullptr) return SNMP_ERR_BADARG;
  uint32_t accumulator = 0;
  uint16_t count = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t octet = contents[i];
    if ((octet & 0x80) != 0 && i + 1 == length) return SNMP_ERR_BADARG;
    // Unsigned, so a long run wraps harmlessly: only the low 16 bits are
    // kept, and those come out right whatever was shifted out above them.
    // Leading 0x80 octets add nothing and are accepted.
    accumulator = (accumulator << 7) | (octet & 0x7Fu);
    if ((octet & 0x80) == 0) {
      // An identifier holds as many elements as the encoder sends, so an
      // answer naming a 64-element variable reads; a 65th has no room.
      if (count == SNMP_MAX_SUBIDS) return SNMP_ERR_BADARG;
      // An arc above 65535 keeps its low 16 bits rather than failing the
      // element: refusing it would throw away a live agent's whole answer,
      // and callers rely on the rest of such an answer being read.
      dst->subIds[count++] = static_cast<uint16_t>(accumulator & 0xFFFFu);
      accumulator = 0;
    }
  }
  dst->count = count;
  return SNMP_OK;
}

inline int32_t BERFindWideArc(const uint8_t* contents, uint8_t length) {
  if (contents == nullptr) return -1;
  uint32_t accumulator = 0;
  bool wide = false;
  int32_t position = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t octet = contents[i];
    // Once past 16 bits the value no longer matters, only where it ends,
    // so the accumulator never overflows.
    if (!wide) {
      accumulator = (accumulator << 7) | (octet & 0x7Fu);
      wide = accumulator > 0xFFFFu;
    }
    if ((octet & 0x80) == 0) {
      if (wide) return position;
      ++position;
      accumulator = 0;
    }
  }
  return -1;
}


inline int32_t ReferenceDecode(const uint8_t* data, uint16_t length, SnmpPdu* pdu,
                               uint16_t depth, uint32_t flags);

// Capacity of every text the decoder renders into valueText.
constexpr int32_t kValueTextCapacity = 1024;
constexpr uint8_t kTagEndOfContents = 0x00;
constexpr uint8_t kTagSequence = 0x30;

static_assert(kDecodeMaxCommunity + 1 == SNMP_COMMUNITY_SIZE);
static_assert(kDecodeMaxValueBytes + 1 == SNMP_VALUE_TEXT_SIZE);

// The binding that values go to: the last one opened, or null if none is.
inline SnmpVarBind* CurrentBinding(SnmpPdu* pdu) {
  return pdu->varBindCount == 0 ? nullptr
                                : &pdu->varBinds[pdu->varBindCount - 1];
}

// An integer-class element: at most 8 contents octets, big-endian, extended
// on the left with the top bit of the first octet when signExtend is set and
// with zeros otherwise; the low 32 bits are kept. So a Counter sent with its
// leading zero (00 FF FF FF FF) reads as 4294967295, and an INTEGER sent in
// more octets than it needs keeps its two's-complement bits.
inline bool ReadInteger(const uint8_t* c, uint32_t length, bool signExtend,
                 uint32_t* value) {
  if (length > 8) return false;
  uint64_t v = (signExtend && length > 0 && (c[0] & 0x80) != 0) ? ~0ull : 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | c[i];
  *value = static_cast<uint32_t>(v);
  return true;
}

inline int32_t StringRule(uint8_t tag, const uint8_t* c, uint32_t length,
                   SnmpPdu* pdu, uint32_t flags) {
  if (pdu->strSeen == 0) {
    // A community longer than the field keeps its leading bytes and a zero
    // byte: the record has no room for more, and no request of this
    // library carries one that long.
    const uint32_t n = length < kDecodeMaxCommunity ? length : kDecodeMaxCommunity;
    std::memcpy(pdu->community, c, n);
    pdu->community[n] = '\0';
    if ((flags & SNMP_DEC_COMMUNITYONLY) != 0) return SNMP_ERR_COMMUNITYONLY;
  } else {
    SnmpVarBind* vb = CurrentBinding(pdu);
    if (vb == nullptr) return SNMP_ERR_BADPACKET;
    // Cut to the field; valueLen says how many bytes were kept.
    const uint32_t n = length < kDecodeMaxValueBytes ? length : kDecodeMaxValueBytes;
    std::memcpy(vb->valueText, c, n);
    vb->valueText[n] = '\0';
    vb->valueLen = static_cast<uint16_t>(n);
    vb->valueType = tag;
  }
  ++pdu->strSeen;
  return SNMP_OK;
}

inline void IpAddressRule(SnmpVarBind* vb, const uint8_t* c, uint32_t length) {
  std::memset(vb->ipAddr, 0, sizeof vb->ipAddr);
  const uint32_t n = length < sizeof vb->ipAddr ? length : sizeof vb->ipAddr;
  std::memcpy(vb->ipAddr, c, n);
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
inline void NumberRule(SnmpVarBind* vb, uint8_t tag, uint32_t value) {
  vb->valueType = tag;
  vb->intValue = value;
  if (tag == SNMP_TYPE_TIMETICKS) {
    Ticks2Text(vb->valueText, kValueTextCapacity, value);
    vb->valueLen = static_cast<uint16_t>(std::strlen(vb->valueText));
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
inline void MarkWide(const uint8_t* c, uint8_t length, bool isValue, SnmpVarBind* vb) {
  SnmpOid* target = isValue ? &vb->oidValue : &vb->name;
  const int32_t wide = BERFindWideArc(c, length);
  if (wide >= 0) target->count = static_cast<uint16_t>(wide);
  if (!isValue) {
    if (wide >= 0) vb->status = SNMP_ERR_WIDENAME;
  } else if (vb->status != SNMP_ERR_WIDENAME) {
    vb->status = wide >= 0 ? SNMP_ERR_WIDEVALUE : SNMP_OK;
  }
}

inline bool IsWideMark(int32_t status) {
  return status == SNMP_ERR_WIDENAME || status == SNMP_ERR_WIDEVALUE;
}

// The end of a depth-1 decoding, once the walk has succeeded: every binding
// gets a status, and an agent error lands on the binding the error-index
// names.
inline int32_t ClosingPass(SnmpPdu* pdu) {
  for (uint32_t k = 0; k < SNMP_MAX_VARBINDS; ++k) {
    // The walk leaves a status only where it marked a cut identifier.
    SnmpVarBind& vb = pdu->varBinds[k];
    if (k >= pdu->varBindCount) {
      vb.status = SNMP_VB_UNANSWERED;
    } else if (!IsWideMark(vb.status)) {
      vb.status = SNMP_OK;
    }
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

// One nesting level: the walk over data[0, length). The caller has checked
// the arguments; every nested call comes back through SnmpDecode.
inline int32_t DecodeLevel(const uint8_t* data, uint16_t length, SnmpPdu* pdu,
                    uint16_t depth, uint32_t flags) {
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
    uint32_t value = 0;
    SnmpVarBind* vb = CurrentBinding(pdu);

    switch (tag) {
      case kTagEndOfContents:
        break;

      case SNMP_TYPE_INTEGER:
        if (!ReadInteger(p, len, true, &value)) return SNMP_ERR_BADPACKET;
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
        break;

      case SNMP_TYPE_BITSTRING:
      case SNMP_TYPE_OCTETSTRING:
      case SNMP_TYPE_OPAQUE:
      case 0x67:
        status = StringRule(tag, p, len, pdu, flags);
        break;

      case SNMP_TYPE_NULL:
        if (vb == nullptr) return SNMP_ERR_BADPACKET;
        vb->valueType = SNMP_TYPE_NULL;
        break;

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
        status = BER2OID(p, static_cast<uint8_t>(len), target);
        if (status == SNMP_OK && (flags & SNMP_DEC_MARKWIDE) != 0) {
          MarkWide(p, static_cast<uint8_t>(len), isValue, CurrentBinding(pdu));
        }
        break;
      }

      case kTagSequence:
        status = ReferenceDecode(p, static_cast<uint16_t>(len), pdu,
                            static_cast<uint16_t>(depth + 1), flags);
        break;

      case SNMP_TYPE_IPADDRESS:
        if (vb == nullptr) return SNMP_ERR_BADPACKET;
        IpAddressRule(vb, p, len);
        break;

      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
        if (vb == nullptr) return SNMP_ERR_BADPACKET;
        if (!ReadInteger(p, len, false, &value)) return SNMP_ERR_BADPACKET;
        NumberRule(vb, tag, value);
        break;

      case SNMP_PDU_GET:
      case SNMP_PDU_GETNEXT:
      case SNMP_PDU_RESPONSE:
      case SNMP_PDU_SET:
      case SNMP_PDU_TRAP:
        pdu->pduType = tag;
        status = ReferenceDecode(p, static_cast<uint16_t>(len), pdu,
                            static_cast<uint16_t>(depth + 1), flags);
        break;

      default:
        if (vb != nullptr) {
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
          status = ReferenceDecode(p, static_cast<uint16_t>(len), pdu,
                              static_cast<uint16_t>(depth + 1), flags);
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

inline int32_t ReferenceDecode(const uint8_t* data, uint16_t length, SnmpPdu* pdu,
                               uint16_t depth, uint32_t flags) {
  // Before any other check and at every level, so an empty SEQUENCE or PDU
  // is refused.
  if (length == 0) return SNMP_ERR_BADPACKET;
  if (depth == 0) return SNMP_ERR_BADARG;
  if (depth == 1) {
    if (data == nullptr || pdu == nullptr) return SNMP_ERR_BADARG;
    std::memset(pdu, 0, sizeof *pdu);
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

}  // namespace reference

#endif  // VANTSNMP_TESTS_CODEC_REFERENCE_DECODER_H
