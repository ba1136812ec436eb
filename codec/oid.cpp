#include "codec/oid.h"

#include <cstring>

#include "support/text_core.h"

namespace vsnmp {

namespace {

// Largest value one SnmpOid element holds.
constexpr uint32_t kMaxSubId = 0xFFFF;

int32_t CompareElements(const SnmpOid* a, const SnmpOid* b, uint32_t ra,
                        uint32_t rb) {
  for (uint32_t i = 0;; ++i, --ra, --rb) {
    if (ra == 0 && rb == 0) return 0;
    if (ra == 0) return -1;
    if (rb == 0) return 1;
    if (a->subIds[i] != b->subIds[i]) {
      return static_cast<int32_t>(a->subIds[i]) -
             static_cast<int32_t>(b->subIds[i]);
    }
  }
}

bool Comparable(const SnmpOid* a, const SnmpOid* b) {
  return a != nullptr && b != nullptr && a->count <= SNMP_MAX_SUBIDS &&
         b->count <= SNMP_MAX_SUBIDS;
}

}  // namespace

int32_t BER2OIDWalk(const uint8_t* contents, uint8_t length, SnmpOid* dst) {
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
      dst->subIds[count++] = static_cast<uint16_t>(accumulator & kMaxSubId);
      accumulator = 0;
    }
  }
  dst->count = count;
  return SNMP_OK;
}

int32_t BERFindWideArc(const uint8_t* contents, uint8_t length) {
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
      wide = accumulator > kMaxSubId;
    }
    if ((octet & 0x80) == 0) {
      if (wide) return position;
      ++position;
      accumulator = 0;
    }
  }
  return -1;
}

uint32_t BERReadArcs(const uint8_t* contents, uint32_t length, uint32_t* arcs,
                     uint32_t capacity) {
  // The usual name: every octet below 0x80, each one arc. Tested eight
  // octets at a time, then widened in a loop the compiler vectorises.
  if (length <= capacity) {
    uint64_t any = 0;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t eight;
      std::memcpy(&eight, contents + i, sizeof eight);
      any |= eight;
    }
    for (; i < length; ++i) any |= contents[i];
    if ((any & 0x8080808080808080ull) == 0) {
      for (uint32_t k = 0; k < length; ++k) arcs[k] = contents[k];
      return length;
    }
  }
  uint64_t accumulator = 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < length && count < capacity; ++i) {
    const uint8_t octet = contents[i];
    // Held at the first value past 32 bits: saturating, and never
    // overflowing however long the run.
    if (accumulator <= 0xFFFFFFFFu) accumulator = (accumulator << 7) | (octet & 0x7Fu);
    if ((octet & 0x80) == 0) {
      arcs[count++] = accumulator > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                : static_cast<uint32_t>(accumulator);
      accumulator = 0;
    }
  }
  return count;
}

int32_t OID2Text(char* buf, const SnmpOid* oid, int32_t capacity) {
  if (buf == nullptr || oid == nullptr || capacity < 1 || oid->count == 0 ||
      oid->count > SNMP_MAX_SUBIDS) {
    return SNMP_ERR_BADARG;
  }
  buf[0] = '\0';
  // X can only be 0, 1 or 2: elements of 80 and above all belong to arc 2,
  // whose second arc may be 40 or more.
  const unsigned long first = oid->subIds[0];
  const unsigned long x = first < 80 ? first / 40 : 2;
  StrFormat(buf, capacity, "%lu.%lu", x, first - 40 * x);
  for (uint16_t i = 1; i < oid->count; ++i) {
    char work[12];
    StrFormat(work, sizeof work, ".%lu",
              static_cast<unsigned long>(oid->subIds[i]));
    StrAppend(buf, work, static_cast<uint32_t>(capacity));
  }
  return SNMP_OK;
}

int32_t OIDCompare(const SnmpOid* a, const SnmpOid* b) {
  if (!Comparable(a, b)) return 0;
  return CompareElements(a, b, a->count, b->count);
}

int32_t OIDCompareHead(const SnmpOid* a, const SnmpOid* b, uint16_t k) {
  if (!Comparable(a, b) || k > a->count || k > b->count) return 0;
  return CompareElements(a, b, a->count - k, b->count - k);
}

int32_t SOIDCompare(const uint8_t* src, uint8_t length, const SnmpOid* b) {
  SnmpOid converted;
  if (SOID2OID(src, length, &converted) != SNMP_OK) return 0;
  return OIDCompare(&converted, b);
}

int32_t SOIDCompareHead(const uint8_t* src, uint8_t length, const SnmpOid* b,
                        uint16_t k) {
  SnmpOid converted;
  if (SOID2OID(src, length, &converted) != SNMP_OK) return 0;
  return OIDCompareHead(&converted, b, k);
}

}  // namespace vsnmp

extern "C" {

// Byte-arc identifier: one byte per element. A first byte of 0 or 1 is the
// first arc itself, and the second byte (below 40) is combined with it; a
// first byte of 2 or 43 starts an identifier already in combined form.
VANTSNMP_API int32_t VANTSNMP_CALL SOID2OID(const uint8_t* src,
                                            uint32_t length, SnmpOid* dst) {
  if (src == nullptr || dst == nullptr) return SNMP_ERR_BADARG;
  const uint32_t n = length & 0xFFu;
  if (n == 0) return SNMP_ERR_BADARG;
  const uint8_t b0 = src[0];
  bool combine = false;
  if (b0 <= 1) {
    if (n >= 2 && src[1] >= 40) return SNMP_ERR_BADARG;
    combine = n >= 2;
  } else if (b0 != 2 && b0 != 43) {
    return SNMP_ERR_BADARG;
  }
  // Refused rather than cut: a shortened identifier names another variable.
  const uint32_t elements = combine ? n - 1 : n;
  if (elements > SNMP_MAX_SUBIDS) return SNMP_ERR_BADARG;

  uint16_t out = 0;
  uint32_t i = 0;
  if (combine) {
    dst->subIds[out++] = static_cast<uint16_t>(40 * b0 + src[1]);
    i = 2;
  }
  for (; i < n; ++i) dst->subIds[out++] = src[i];
  dst->count = out;
  return SNMP_OK;
}

}  // extern "C"
