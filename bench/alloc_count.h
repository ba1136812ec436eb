// Heap allocations counted per thread, for the benchmarks' claim that a
// request allocates nothing. The program's malloc family is replaced (see
// alloc_count.cpp) and forwards to glibc's own allocator; operator new goes
// through malloc, so it is counted too.
#ifndef VANTSNMP_BENCH_ALLOC_COUNT_H
#define VANTSNMP_BENCH_ALLOC_COUNT_H

#include <cstdint>

namespace vsnmp::bench {

// Allocations (malloc, calloc, realloc, the aligned forms) made so far by
// the calling thread. Other threads, an agent's among them, do not count.
uint64_t AllocationsOnThisThread();

// False when the program was built without the replacement (a sanitizer
// owns malloc there): the figures are then not measured.
bool AllocationsCounted();

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_ALLOC_COUNT_H
