#include "engine/answer_screen.h"

#include <cstring>

#include "frame/vantsnmp.h"

namespace vsnmp {
namespace {

constexpr uint8_t kTagSequence = 0x30;

// One element header at *p within *left bytes, read with the decoder's own
// length rule (short form, or 1 to 8 length octets of which only the last
// two may be non-zero). False when the decoder would refuse the header or
// the element does not fit; the screen then leaves the decision to it.
bool ReadHeader(const uint8_t** p, uint32_t* left, uint8_t* tag,
                uint32_t* length) {
  if (*left < 2) return false;
  const uint8_t* q = *p;
  uint32_t rest = *left - 2;
  *tag = q[0];
  uint32_t len = q[1];
  q += 2;
  if ((len & 0x80) != 0) {
    const uint32_t n = len & 0x7F;
    if (n == 0 || n > 8 || n > rest) return false;
    len = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (i + 2 < n && q[i] != 0) return false;
      len = (len << 8) | q[i];
    }
    q += n;
    rest -= n;
  }
  if (len > rest) return false;
  *p = q;
  *left = rest;
  *length = len;
  return true;
}

// The low 16 bits of an INTEGER of at most 8 octets, sign-extended from
// its first octet: what the decoder stores as requestId.
bool ReadRequestId(const uint8_t* c, uint32_t length, uint16_t* id) {
  if (length > 8) return false;
  uint64_t v = (length > 0 && (c[0] & 0x80) != 0) ? ~0ull : 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | c[i];
  *id = static_cast<uint16_t>(v);
  return true;
}

bool IsPduTag(uint8_t tag) {
  return tag == SNMP_PDU_GET || tag == SNMP_PDU_GETNEXT ||
         tag == SNMP_PDU_RESPONSE || tag == SNMP_PDU_SET ||
         tag == SNMP_PDU_TRAP;
}

}  // namespace

// Why each rejection matches the full decode: the decoder walks elements in
// order, counting INTEGERs and byte strings across levels. In the usual
// layout the version is the first INTEGER, the community the first byte
// string and the PDU's first element the second INTEGER, which alone sets
// requestId; nothing later changes it. A message that fails to decode
// somewhere after that is refused by the full path too. pduType is the
// last PDU tag the walk meets, and every tag is a byte of the message.
AnswerScreen SNMPScreenAnswer(const uint8_t* data, uint16_t length,
                              uint16_t expectedId, uint32_t decodeFlags) {
  if (data == nullptr) return AnswerScreen::kDecode;
  const uint8_t* p = data;
  uint32_t left = length;
  uint8_t tag = 0;
  uint32_t len = 0;

  // The message SEQUENCE; the walk inside it is bounded by its length.
  if (!ReadHeader(&p, &left, &tag, &len) || tag != kTagSequence || len == 0) {
    return AnswerScreen::kDecode;
  }
  left = len;
  // version
  if (!ReadHeader(&p, &left, &tag, &len) || tag != SNMP_TYPE_INTEGER ||
      len > 8) {
    return AnswerScreen::kDecode;
  }
  p += len;
  left -= len;
  // community
  if (!ReadHeader(&p, &left, &tag, &len) || tag != SNMP_TYPE_OCTETSTRING) {
    return AnswerScreen::kDecode;
  }
  if ((decodeFlags & SNMP_DEC_COMMUNITYONLY) != 0) return AnswerScreen::kReject;
  p += len;
  left -= len;
  // the PDU
  const uint8_t* pduTag = p;
  if (!ReadHeader(&p, &left, &tag, &len) || !IsPduTag(tag) || len == 0) {
    return AnswerScreen::kDecode;
  }
  const uint8_t type = tag;
  const uint8_t* afterPduTag = pduTag + 1;
  const uint8_t* end = data + length;
  left = len;
  // request-id
  uint16_t id = 0;
  if (!ReadHeader(&p, &left, &tag, &len) || tag != SNMP_TYPE_INTEGER ||
      !ReadRequestId(p, len, &id)) {
    return AnswerScreen::kDecode;
  }
  if (id != expectedId) return AnswerScreen::kReject;
  if (type != SNMP_PDU_RESPONSE &&
      std::memchr(afterPduTag, SNMP_PDU_RESPONSE,
                  static_cast<size_t>(end - afterPduTag)) == nullptr) {
    return AnswerScreen::kReject;
  }
  return AnswerScreen::kDecode;
}

}  // namespace vsnmp
