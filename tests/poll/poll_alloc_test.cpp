// Requests in flight cost no heap allocation once the poller has warmed
// up: the global operator new of this test program counts the calls made
// by the thread that asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "tests/poll/poll_fixture.h"

// A sanitizer owns the allocator there: nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POLL_ALLOCATIONS_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This check needs its own nested #if: a compiler without __has_feature could not parse the call
// if it stood in the #elif condition.
#define POLL_ALLOCATIONS_COUNTED 0
#endif
#endif
#ifndef POLL_ALLOCATIONS_COUNTED
#define POLL_ALLOCATIONS_COUNTED 1
#endif

namespace {
// Both variables are per thread, so what other threads allocate while the test is counting stays
// out of the number.
thread_local bool counting = false;
thread_local unsigned long allocations = 0;
}  // namespace

#if POLL_ALLOCATIONS_COUNTED
// Array new is counted too, since its default form calls this one; direct calls of malloc are not.
// A size of 0 asks for one byte, because malloc(0) may return null and would look like a failure.
void* operator new(size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory now comes from malloc, so both the plain and the sized delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace vsnmp::polltest {
namespace {

TEST(PollerMemory, NoAllocationPerRequestAfterWarmUp) {
  if (!POLL_ALLOCATIONS_COUNTED) GTEST_SKIP() << "a sanitizer owns the allocator";
  Fleet fleet(6);
  // One silent agent brings timeouts and retries into the counted sweeps, not just prompt answers.
  fleet[5].faults().silent = true;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = VsnmpPollWaits{1, 1, 20, 20};
  c.holdMs = 1;
  PollerHarness p(&c);
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const uint32_t get = p.Define(VSNMP_POLL_GET, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.3.0"});
  const uint32_t walk = p.Define(VSNMP_POLL_WALK, {"1.3.6.1.2.1.1"});
  auto sweep = [&](uint32_t op) {
    unsigned long results = 0;
    for (uint32_t i = 0; i < fleet.size(); ++i) EXPECT_EQ(VsnmpPollStart(p.get(), i, op), SNMP_OK);
    // The results are only counted, through the context pointer. Copying them into vectors would
    // itself allocate and spoil the measurement.
    auto count = [](void* context, const VsnmpPollResult*) { ++*static_cast<unsigned long*>(context); };
    EXPECT_EQ(VsnmpPollRun(p.get(), 10000, count, &results), VSNMP_POLL_IDLE);
    return results;
  };
  // Each operation runs once uncounted, so buffers that grow on first use have their size before
  // counting starts.
  sweep(get);
  sweep(walk);
  for (uint32_t op : {get, walk, get}) {
    counting = true;
    allocations = 0;
    const unsigned long results = sweep(op);
    // Counting stops before the checks, so that a failure message's own allocations are not added.
    counting = false;
    EXPECT_EQ(allocations, 0u);
    // A walk may hand out several results for a target, so the number of targets is only a lower
    // bound.
    EXPECT_GE(results, fleet.size());
  }
  const VsnmpPollStats s = p.Stats();
  EXPECT_GT(s.bytesPerRequest, 0u);
  EXPECT_LT(s.bytesPerRequest, 4096u);
  std::printf("poller memory: %llu bytes in all, %llu per request in flight\n",
              static_cast<unsigned long long>(s.memoryBytes),
              static_cast<unsigned long long>(s.bytesPerRequest));
}

// A Set's values and a GetBulk's rows come from what was stored when the
// operation was defined: their requests allocate nothing either.
TEST(PollerMemory, NoAllocationPerSetOrGetBulk) {
  if (!POLL_ALLOCATIONS_COUNTED) GTEST_SKIP() << "a sanitizer owns the allocator";
  Fleet fleet(4);
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = VsnmpPollWaits{1, 1, 50, 50};
  c.version = VSNMP_POLL_V2C;
  PollerHarness p(&c);
  for (size_t i = 0; i < fleet.size(); ++i) p.Add(fleet.Address(i));
  const std::vector<uint32_t> name = Arcs("1.3.6.1.2.1.1.6.0"), root = Arcs("1.3.6.1.2.1.1");
  const VsnmpPollName names[] = {{name.data(), static_cast<uint32_t>(name.size()), 0},
                                 {root.data(), static_cast<uint32_t>(root.size()), 0}};
  const char text[] = "rack 7";
  VsnmpPollValue value{};
  value.type = SNMP_TYPE_OCTETSTRING;
  value.bytes = reinterpret_cast<const uint8_t*>(text);
  value.byteCount = sizeof text - 1;
  uint32_t set = 0, bulk = 0;
  ASSERT_EQ(VsnmpPollDefineSet(p.get(), names, &value, 1, &set), SNMP_OK);
  ASSERT_EQ(VsnmpPollDefineBulk(p.get(), names, 2, 1, 5, &bulk), SNMP_OK);
  auto sweep = [&](uint32_t op) {
    unsigned long results = 0;
    for (uint32_t i = 0; i < fleet.size(); ++i) EXPECT_EQ(VsnmpPollStart(p.get(), i, op), SNMP_OK);
    auto count = [](void* context, const VsnmpPollResult* r) {
      if (r->status == SNMP_OK) ++*static_cast<unsigned long*>(context);
    };
    EXPECT_EQ(VsnmpPollRun(p.get(), 10000, count, &results), VSNMP_POLL_IDLE);
    return results;
  };
  sweep(set);
  sweep(bulk);
  for (uint32_t op : {set, bulk, set}) {
    counting = true;
    allocations = 0;
    const unsigned long results = sweep(op);
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(results, fleet.size());
  }
}

}  // namespace
}  // namespace vsnmp::polltest
