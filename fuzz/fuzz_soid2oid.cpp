// SOID2OID on any byte-arc identifier. The first input byte becomes the high
// bits of the length (only its low 8 bits may count) and the k of the head
// comparisons; the rest is the identifier.
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/oid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t extra = data[0];
  const size_t n = size - 1 > 255 ? 255 : size - 1;
  std::unique_ptr<uint8_t[]> src(new uint8_t[n == 0 ? 1 : n]);
  if (n) std::memcpy(src.get(), data + 1, n);
  const uint32_t length = (static_cast<uint32_t>(extra) << 8) | static_cast<uint32_t>(n);

  std::unique_ptr<SnmpOid> oid(new SnmpOid);
  const int32_t status = SOID2OID(src.get(), length, oid.get());
  if (status != SNMP_OK) {
    if (status != SNMP_ERR_BADARG) __builtin_trap();
    return 0;
  }
  if (oid->count == 0 || oid->count > SNMP_MAX_SUBIDS) __builtin_trap();
  const uint8_t len8 = static_cast<uint8_t>(n);
  if (vsnmp::SOIDCompare(src.get(), len8, oid.get()) != 0) __builtin_trap();
  vsnmp::SOIDCompareHead(src.get(), len8, oid.get(), extra);
  vsnmp::OIDCompareHead(oid.get(), oid.get(), extra);
  char text[32];
  vsnmp::OID2Text(text, oid.get(), static_cast<int32_t>(sizeof text));
  return 0;
}
