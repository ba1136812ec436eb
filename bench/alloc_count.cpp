// The replaced malloc family behind alloc_count.h. Each call counts one
// allocation on the calling thread and forwards to glibc's allocator under
// its internal names, so memory from either side may be freed by the other.
#include "bench/alloc_count.h"

#include <cerrno>
#include <cstddef>

#if defined(__GLIBC__) && !defined(VANTSNMP_BENCH_NO_ALLOC_COUNT)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
// A plain integer: thread_local of a trivial type needs no allocation of
// its own, so malloc may touch it on any thread at any time.
thread_local uint64_t allocations = 0;
}  // namespace

extern "C" {

void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  ++allocations;
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  ++allocations;
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void free(void* block) { __libc_free(block); }

}  // extern "C"

namespace vsnmp::bench {
uint64_t AllocationsOnThisThread() { return allocations; }
bool AllocationsCounted() { return true; }
}  // namespace vsnmp::bench

#else

namespace vsnmp::bench {
uint64_t AllocationsOnThisThread() { return 0; }
bool AllocationsCounted() { return false; }
}  // namespace vsnmp::bench

#endif
