#include "support/random.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace vsnmp {

int OSRandomBytes(void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
  while (size != 0) {
    const ULONG chunk = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
    if (BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return -1;
    p += chunk;
    size -= chunk;
  }
  return 0;
}

}  // namespace vsnmp
