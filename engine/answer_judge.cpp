#include "engine/answer_judge.h"

#include "codec/decoder.h"
#include "codec/oid.h"
#include "frame/vantsnmp.h"

namespace vsnmp {
namespace {

constexpr uint8_t kTagEndOfContents = 0x00;
constexpr uint8_t kTagSequence = 0x30;
// Not a status of the decoder's: the walk stops because the request-id
// already differs from the one sent, whatever the rest would decode to.
constexpr int32_t kOtherRequest = -1;

// What the decoder's result depends on, and nothing of the values.
struct Walk {
  uint16_t expectedId;
  uint32_t flags;
  uint16_t intSeen = 0;
  uint16_t strSeen = 0;
  uint8_t bindings = 0;
  uint32_t pduType = 0;
  uint8_t errorStatus = 0;
  uint8_t errorIndex = 0;
};

// The decoder's integer rule, as far as it can fail: at most 8 octets.
bool ReadInteger(const uint8_t* c, uint32_t length, bool signExtend,
                 uint32_t* value) {
  if (length > 8) return false;
  uint64_t v = (signExtend && length > 0 && (c[0] & 0x80) != 0) ? ~0ull : 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | c[i];
  *value = static_cast<uint32_t>(v);
  return true;
}

// The first byte string is the community, refused under
// SNMP_DEC_COMMUNITYONLY; any later one is a value and needs a binding.
int32_t StringRule(Walk* w) {
  if (w->strSeen == 0) {
    if ((w->flags & SNMP_DEC_COMMUNITYONLY) != 0) return SNMP_ERR_COMMUNITYONLY;
  } else if (w->bindings == 0) {
    return SNMP_ERR_BADPACKET;
  }
  ++w->strSeen;
  return SNMP_OK;
}

int32_t Level(const uint8_t* data, uint16_t length, uint16_t depth, Walk* w);

// SnmpDecode's own checks at a nested level.
int32_t Nested(const uint8_t* data, uint32_t length, uint16_t depth, Walk* w) {
  if (length == 0) return SNMP_ERR_BADPACKET;
  if (depth > kDecodeMaxDepth) return SNMP_ERR_BADPACKET;
  return Level(data, static_cast<uint16_t>(length), depth, w);
}

// The decoder's closing pass, as far as it decides the result.
int32_t Closing(Walk* w) {
  if (w->errorStatus == 0) return SNMP_OK;
  const uint8_t index = w->errorIndex == 0 ? 1 : w->errorIndex;
  if (index > SNMP_MAX_VARBINDS) return SNMP_ERR_BADPACKET;
  return SNMP_AGENT_ERR_BASE + w->errorStatus;
}

// DecodeLevel, step for step.
int32_t Level(const uint8_t* data, uint16_t length, uint16_t depth, Walk* w) {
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
      if (n == 0 || n > 8 || n > left) return SNMP_ERR_BADPACKET;
      len = 0;
      for (uint32_t i = 0; i < n; ++i) {
        if (i + 2 < n && p[i] != 0) return SNMP_ERR_BADPACKET;
        len = (len << 8) | p[i];
      }
      p += n;
      left -= n;
    }
    if (len > left) return SNMP_ERR_OVERRUN;

    bool strayByteRule = false;
    int32_t status = SNMP_OK;
    uint32_t value = 0;
    const bool binding = w->bindings != 0;

    switch (tag) {
      case kTagEndOfContents:
        break;

      case SNMP_TYPE_INTEGER:
        if (!ReadInteger(p, len, true, &value)) return SNMP_ERR_BADPACKET;
        switch (++w->intSeen) {
          case 1: break;
          case 2:
            // Nothing later changes requestId: a different one is final.
            if (static_cast<uint16_t>(value) != w->expectedId) return kOtherRequest;
            break;
          case 3: w->errorStatus = static_cast<uint8_t>(value); break;
          case 4:
            w->errorIndex = static_cast<uint8_t>(value);
            strayByteRule = true;
            break;
          default:
            if (!binding) return SNMP_ERR_BADPACKET;
            break;
        }
        break;

      case SNMP_TYPE_BITSTRING:
      case SNMP_TYPE_OCTETSTRING:
      case SNMP_TYPE_OPAQUE:
      case 0x67:
        status = StringRule(w);
        break;

      case SNMP_TYPE_NULL:
        if (!binding) return SNMP_ERR_BADPACKET;
        break;

      case SNMP_TYPE_OID: {
        if (!metIdentifier) {
          metIdentifier = true;
          if (w->bindings >= SNMP_MAX_VARBINDS) return SNMP_ERR_OVERRUN;
          ++w->bindings;
        } else if (!binding) {
          return SNMP_ERR_BADPACKET;
        }
        if (len > 0xFF) return SNMP_ERR_BADARG;
        SnmpOid ignored;
        status = BER2OID(p, static_cast<uint8_t>(len), &ignored);
        break;
      }

      case kTagSequence:
        status = Nested(p, len, static_cast<uint16_t>(depth + 1), w);
        break;

      case SNMP_TYPE_IPADDRESS:
        if (!binding) return SNMP_ERR_BADPACKET;
        break;

      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
        if (!binding) return SNMP_ERR_BADPACKET;
        if (!ReadInteger(p, len, false, &value)) return SNMP_ERR_BADPACKET;
        break;

      case SNMP_PDU_GET:
      case SNMP_PDU_GETNEXT:
      case SNMP_PDU_RESPONSE:
      case SNMP_PDU_SET:
      case SNMP_PDU_TRAP:
        w->pduType = tag;
        status = Nested(p, len, static_cast<uint16_t>(depth + 1), w);
        break;

      default:
        if (binding) {
          status = StringRule(w);
        } else if ((w->flags & SNMP_DEC_LENIENTSEQ) != 0) {
          --p;
          ++left;
          len = tag;
          if (len > left) return SNMP_ERR_OVERRUN;
          status = Nested(p, len, static_cast<uint16_t>(depth + 1), w);
        } else {
          return SNMP_ERR_BADPACKET;
        }
        break;
    }
    if (status != SNMP_OK) return status;

    p += len;
    left -= len;
    if (strayByteRule && (w->flags & SNMP_DEC_SKIPSTRAY) != 0 &&
        w->pduType == SNMP_PDU_RESPONSE && left >= 1 && *p != kTagSequence) {
      ++p;
      --left;
    }
    if (depth == 1) break;
  }
  return depth == 1 ? Closing(w) : SNMP_OK;
}

}  // namespace

bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint16_t expectedId,
                     uint32_t decodeFlags, int32_t* status) {
  if (data == nullptr || length == 0) return false;
  Walk w{expectedId, decodeFlags};
  const int32_t result = Level(data, length, 1, &w);
  const bool usable = result == SNMP_OK || SNMP_IS_AGENT_CLASS(result);
  // intSeen >= 2 with the walk not stopped: the request-id element was
  // there and equal to the one sent. The decoder leaves requestId 0 when a
  // message has none, and after 32767 the identifier sent is 0, so an equal
  // value alone proves nothing.
  if (!usable || w.intSeen < 2 || w.pduType != SNMP_PDU_RESPONSE) return false;
  *status = result;
  return true;
}

}  // namespace vsnmp
