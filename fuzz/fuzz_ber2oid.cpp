// BER2OID on any contents of up to 255 octets, then the identifier's text
// and order. An identifier that reads must hold at most 64 elements, the
// same bytes must read the same way twice, and the result and every
// element written must be the reference reader's (the octet-by-octet walk).
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/oid.h"
#include "tests/codec/reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t n = size > 255 ? 255 : size;
  std::unique_ptr<uint8_t[]> contents(new uint8_t[n == 0 ? 1 : n]);
  if (n) std::memcpy(contents.get(), data, n);

  std::unique_ptr<SnmpOid> oid(new SnmpOid);
  std::memset(oid.get(), 0, sizeof *oid);
  const int32_t status = vsnmp::BER2OID(contents.get(), static_cast<uint8_t>(n), oid.get());
  SnmpOid expected;
  std::memset(&expected, 0, sizeof expected);
  if (reference::BER2OID(contents.get(), static_cast<uint8_t>(n), &expected) != status ||
      std::memcmp(&expected, oid.get(), sizeof expected) != 0) {
    __builtin_trap();
  }
  if (status != SNMP_OK) {
    if (status != SNMP_ERR_BADARG) __builtin_trap();
    return 0;
  }
  if (oid->count > SNMP_MAX_SUBIDS) __builtin_trap();
  char text[64 * 6 + 8];
  vsnmp::OID2Text(text, oid.get(), static_cast<int32_t>(sizeof text));
  char small[7];
  vsnmp::OID2Text(small, oid.get(), static_cast<int32_t>(sizeof small));
  SnmpOid again;
  if (vsnmp::BER2OID(contents.get(), static_cast<uint8_t>(n), &again) != SNMP_OK ||
      vsnmp::OIDCompare(oid.get(), &again) != 0) {
    __builtin_trap();
  }
  return 0;
}
