#include "codec/pdu_clear.h"

#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VSNMP_CLEAR_AVX2 1
#include <immintrin.h>
#endif

namespace vsnmp {

namespace {

#if defined(VSNMP_CLEAR_AVX2)
static_assert(sizeof(SnmpPdu) >= 64);

// One unaligned store for the head and one for the tail, aligned stores in
// between: unaligned 32-byte stores across the whole record were slower than
// memset, aligned ones faster.
__attribute__((target("avx2"))) void ClearAvx2(SnmpPdu* pdu) {
  auto* const first = reinterpret_cast<uint8_t*>(pdu);
  uint8_t* const end = first + sizeof *pdu;
  const __m256i zero = _mm256_setzero_si256();
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), zero);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), zero);
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(first) + 32) & ~uintptr_t{31};
  uint8_t* p = first + (aligned - reinterpret_cast<uintptr_t>(first));
  for (; p + 128 <= end; p += 128) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 64), zero);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 96), zero);
  }
  for (; p + 32 <= end; p += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(p), zero);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

void SNMPClearPdu(SnmpPdu* pdu) {
#if defined(VSNMP_CLEAR_AVX2)
  static const bool avx2 = HasAvx2();
  if (avx2) {
    ClearAvx2(pdu);
    return;
  }
#endif
  std::memset(pdu, 0, sizeof *pdu);
}

}  // namespace vsnmp
