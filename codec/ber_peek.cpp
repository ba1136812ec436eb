#include "codec/ber_peek.h"

#include <initializer_list>

#include "codec/decode_walk.h"
#include "frame/vantsnmp.h"

namespace vsnmp {
namespace {

// An element's head at p[0, left): its tag must be tag, and *length and
// *head receive its contents length and the octets of tag and length. The
// contents may run past what was kept; the caller decides.
bool ReadHead(const uint8_t* p, uint32_t left, uint8_t tag, uint32_t* length, uint32_t* head) {
  if (left < 2 || p[0] != tag) return false;
  if (p[1] < 0x80) {
    *length = p[1];
    *head = 2;
    return true;
  }
  const uint32_t n = p[1] & 0x7Fu;
  if (n == 0 || n > 4 || n + 2 > left) return false;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[2 + i];
  *length = v;
  *head = n + 2;
  return true;
}

}  // namespace

bool BERPeekRequestId(const uint8_t* data, uint32_t length, int64_t* id) {
  if (data == nullptr) return false;
  const uint8_t* p = data;
  uint32_t left = length;
  uint32_t len = 0, head = 0;
  if (!ReadHead(p, left, decode_walk::kTagSequence, &len, &head)) return false;
  p += head;
  left -= head;
  // The version and the community, whole.
  for (const uint8_t tag : {uint8_t{SNMP_TYPE_INTEGER}, uint8_t{SNMP_TYPE_OCTETSTRING}}) {
    if (!ReadHead(p, left, tag, &len, &head) || len > left - head) return false;
    p += head + len;
    left -= head + len;
  }
  if (!ReadHead(p, left, SNMP_PDU_RESPONSE, &len, &head)) return false;
  p += head;
  left -= head;
  if (!ReadHead(p, left, SNMP_TYPE_INTEGER, &len, &head) || len == 0 || len > 8 ||
      len > left - head) {
    return false;
  }
  uint64_t value = 0;
  decode_walk::ReadInteger(p + head, len, true, &value);
  *id = static_cast<int64_t>(value);
  return true;
}

}  // namespace vsnmp
