// The poller's parts on their own: the timer heap, numeric addresses, the
// 32-bit names and the request encoder (checked by the library's decoder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "frame/vantsnmp.h"
#include "poll/loop_sleep.h"
#include "poll/poller.h"
#include "poll/ring.h"
#include "poll/send_rate.h"
#include "poll/request_encoder.h"
#include "poll/timer_heap.h"
#include "poll/wide_name.h"
#include "tests/poll/poll_fixture.h"

namespace vsnmp::poll {
namespace {

// A plain array keeps the deadline expected for each slot, and the heap is checked against it
// while it empties. The fixed seed repeats the same sequence on each run.
TEST(TimerHeap, PopsInDeadlineOrderAcrossRemovalsAndTheWrap) {
  std::mt19937 random(7);
  constexpr uint32_t kSlots = 200;
  TimerHeap heap(kSlots);
  std::vector<int64_t> deadline(kSlots, -1);  // -1: not in the heap
  // The base lies 256 below the wrap: offset 255 gives 0xFFFFFFFF, and offset 300 gives 44. A
  // plain numeric comparison would put the later deadline first.
  const uint32_t base = 0xFFFFFF00u;          // deadlines wrap past zero
  for (int round = 0; round < 2000; ++round) {
    const uint32_t slot = random() % kSlots;
    if (random() % 3 == 0) {
      // The slot is often not in the heap at this point, so removing an absent slot must change
      // nothing.
      heap.Remove(slot);
      deadline[slot] = -1;
    } else {
      const uint32_t offset = random() % 1000;
      // Pushing a slot that is already in the heap must move it to the new deadline, not add it
      // twice; the array keeps only the latest offset.
      heap.Push(slot, base + offset);
      deadline[slot] = offset;
    }
  }
  int64_t last = -1;
  while (!heap.empty()) {
    const uint32_t top = heap.topSlot();
    ASSERT_GE(deadline[top], last);
    ASSERT_EQ(heap.topDeadline(), base + static_cast<uint32_t>(deadline[top]));
    last = deadline[top];
    // The mark makes a slot that comes out a second time fail the order check above, since -1 lies
    // below any deadline already popped.
    deadline[top] = -1;
    EXPECT_EQ(heap.Pop(), top);
  }
  // Any slot still marked with a deadline was lost by the heap.
  EXPECT_TRUE(std::all_of(deadline.begin(), deadline.end(), [](int64_t d) { return d == -1; }));
}

TEST(AddressText, ReadsNumericForms) {
  struct Case {
    const char* text;
    bool ok;
    uint8_t family;
    uint16_t port;
    std::vector<uint8_t> bytes;
  };
  // Where the text has no port, the default 161 must come back. A bare IPv6 text has no port at
  // all: in "fe80::1:2" the 2 is the last group, and only brackets allow a port after it. The
  // refusals include a port past 16 bits, an empty port, a leading zero, a second "::" and a host
  // name.
  const Case cases[] = {
      {"127.0.0.1", true, 4, 161, {127, 0, 0, 1}},
      {"10.1.2.3:1161", true, 4, 1161, {10, 1, 2, 3}},
      {"::1", true, 6, 161, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"[::1]:99", true, 6, 99, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"fe80::1:2", true, 6, 161, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}},
      {"::ffff:1.2.3.4", true, 6, 161, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}},
      {"1:2:3:4:5:6:7:8", true, 6, 161, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {"256.0.0.1", false, 0, 0, {}},
      {"1.2.3", false, 0, 0, {}},
      {"1.2.3.4:65536", false, 0, 0, {}},
      {"1.2.3.4:", false, 0, 0, {}},
      {"01.2.3.4", false, 0, 0, {}},
      {"1::2::3", false, 0, 0, {}},
      {"1:2:3:4:5:6:7:8:9", false, 0, 0, {}},
      {"host.example", false, 0, 0, {}},
      {"[::1", false, 0, 0, {}},
      {"", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VsnmpPollAddress a{};
    ASSERT_EQ(VsnmpPollParseAddress(c.text, 161, &a), c.ok ? SNMP_OK : SNMP_ERR_BADARG);
    if (!c.ok) continue;
    EXPECT_EQ(a.family, c.family);
    EXPECT_EQ(a.port, c.port);
    // Compares as many bytes as the case lists, 4 for IPv4 and 16 for IPv6.
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), a.bytes));
  }
  VsnmpPollAddress scoped{};
  ASSERT_EQ(VsnmpPollParseAddress("[fe80::1%3]:5", 161, &scoped), SNMP_OK);
  EXPECT_EQ(scoped.scopeId, 3u);
}

TEST(WideName, BerRoundTripAndRefusals) {
  const std::vector<std::vector<uint32_t>> names = {
      {1, 3, 6, 1}, {0, 0}, {2, 999, 3}, {1, 3, 65536, 4294967295u, 0, 127, 128, 16384}};
  for (const auto& arcs : names) {
    ASSERT_TRUE(WideNameValid(arcs.data(), static_cast<uint32_t>(arcs.size())));
    uint32_t subIds[64];
    const uint32_t n = WideNameCombine(arcs.data(), static_cast<uint32_t>(arcs.size()), subIds);
    ASSERT_EQ(n, arcs.size() - 1);
    uint8_t buffer[64];
    uint8_t* start = buffer + sizeof buffer;
    for (uint32_t i = n; i-- > 0;) start = BERPutSubId(start, subIds[i]);
    const uint32_t size = static_cast<uint32_t>(buffer + sizeof buffer - start);
    // Read as sub-identifiers, then split in place into the arcs asked.
    uint32_t back[65];
    uint32_t count = 0;
    ASSERT_TRUE(WideSubIdsFromBer(start, size, back + 1, 64, &count));
    EXPECT_EQ(std::vector<uint32_t>(back + 1, back + 1 + count),
              std::vector<uint32_t>(subIds, subIds + n));
    count = WideNameSplit(back, count);
    EXPECT_EQ(std::vector<uint32_t>(back, back + count), arcs);
  }
  const uint32_t bad[][2] = {{3, 0}, {0, 40}, {1, 40}};
  for (const auto& b : bad) EXPECT_FALSE(WideNameValid(b, 2));
  uint32_t subIds[8];
  uint32_t count = 0;
  const uint8_t unfinished[] = {0x2B, 0x86};
  EXPECT_FALSE(WideSubIdsFromBer(unfinished, 2, subIds, 8, &count));
  EXPECT_FALSE(WideSubIdsFromBer(unfinished, 0, subIds, 8, &count));  // 06 00
  const uint8_t above32[] = {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00};
  EXPECT_FALSE(WideSubIdsFromBer(above32, sizeof above32, subIds, 8, &count));
  const uint8_t max32[] = {0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_TRUE(WideSubIdsFromBer(max32, sizeof max32, subIds, 8, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(subIds[1], 4294967295u);
  const uint8_t many[] = {0x2B, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_TRUE(WideSubIdsFromBer(many, sizeof many, subIds, 8, &count));
  EXPECT_FALSE(WideSubIdsFromBer(many, sizeof many, subIds, 7, &count));
}

// The library's own decoder reads the poller's requests as the poller
// meant them (names of 16-bit arcs, so that its record can hold them).
TEST(RequestEncoder, DecoderReadsWhatItWrites) {
  const auto a = polltest::Arcs("1.3.6.1.2.1.1.5.0");
  const auto b = polltest::Arcs("1.3.6.1.4.1.65535.300.1");
  uint32_t sa[16], sb[16];
  // The views point into sa and sb, which must outlive every encoding below.
  const NameView names[] = {{sa, WideNameCombine(a.data(), static_cast<uint32_t>(a.size()), sa)},
                            {sb, WideNameCombine(b.data(), static_cast<uint32_t>(b.size()), sb)}};
  const uint8_t community[] = {'p', 0, 0xFF, 'x'};  // any bytes, as given
  // The ids sit where a BER integer grows: 127 takes one byte and 128 two, as a leading zero keeps
  // it positive; 32767 takes two and 32768 three.
  for (uint32_t id : {1u, 127u, 128u, 32767u, 32768u, 0x7FFFFFFFu}) {
    for (uint8_t type : {SNMP_PDU_GET, SNMP_PDU_GETNEXT}) {
      const RequestFields f{type, id, community, sizeof community, names, 2};
      uint8_t buffer[200];
      uint8_t* start = nullptr;
      const uint32_t length = RequestEncode(f, buffer, sizeof buffer, &start);
      ASSERT_NE(length, 0u);
      // The encoder fills the buffer from its end, so the message must finish exactly there and
      // start wherever its length puts it.
      ASSERT_EQ(start + length, buffer + sizeof buffer);
      auto pdu = std::make_unique<SnmpPdu>();
      ASSERT_EQ(SnmpDecode(start, static_cast<uint16_t>(length), pdu.get(), 1, 0), SNMP_OK);
      EXPECT_EQ(pdu->pduType, type);
      // The decoded record keeps 16 bits of the id, so 0x7FFFFFFF reads back as 65535.
      EXPECT_EQ(pdu->requestId, static_cast<uint16_t>(id));
      EXPECT_EQ(pdu->varBindCount, 2);
      // The two bytes compared are the 'p' and the zero behind it.
      EXPECT_EQ(std::memcmp(pdu->community, "p", 2), 0);
      EXPECT_EQ(pdu->varBinds[1].name.count, 8);
      EXPECT_EQ(pdu->varBinds[1].name.subIds[5], 65535);
      EXPECT_EQ(pdu->varBinds[1].valueType, SNMP_TYPE_NULL);
      // A buffer one byte short takes nothing.
      EXPECT_EQ(RequestEncode(f, buffer, length - 1, &start), 0u);
    }
  }
}

TEST(AttemptPlan, TriesThenRetries) {
  // Two tries with the short wait and one retry with the long one make waits of 10, 10 and 100. A
  // held target gets just the first of them.
  const VsnmpPollWaits w{2, 1, 10, 100};
  EXPECT_EQ(PlannedAttempts(w, false), 3u);
  EXPECT_EQ(WaitOfAttempt(w, 0, false), 10u);
  EXPECT_EQ(WaitOfAttempt(w, 1, false), 10u);
  EXPECT_EQ(WaitOfAttempt(w, 2, false), 100u);
  EXPECT_EQ(PlannedAttempts(w, true), 1u);
  EXPECT_EQ(WaitOfAttempt(w, 0, true), 10u);
  // Without tries the first attempt is already a long one, also for a held target.
  const VsnmpPollWaits longOnly{0, 2, 10, 100};
  EXPECT_EQ(WaitOfAttempt(longOnly, 0, false), 100u);
  EXPECT_EQ(WaitOfAttempt(longOnly, 0, true), 100u);
  // More than 255 sends are cut to 255, the long waits still last.
  const VsnmpPollWaits many{300, 100, 1, 2};
  // The plan asks for 400 sends. Cutting off the tail would leave only short waits, so attempt
  // 254, the last, must still have the long one.
  EXPECT_EQ(PlannedAttempts(many, false), 255u);
  EXPECT_EQ(WaitOfAttempt(many, 254, false), 2u);
  EXPECT_EQ(WaitOfAttempt(many, 0, false), 1u);
}

}  // namespace
}  // namespace vsnmp::poll

namespace vsnmp::poll {
namespace {

TEST(Ring, HoldsItsCapacityThenRefuses) {
  Ring<uint32_t> ring;
  ring.Allocate(3);
  EXPECT_TRUE(ring.Push(1));
  EXPECT_TRUE(ring.Push(2));
  EXPECT_EQ(ring.Pop(), 1u);
  EXPECT_TRUE(ring.Push(3));
  EXPECT_TRUE(ring.PushFront(0));  // wraps behind the head
  EXPECT_FALSE(ring.Push(4));
  EXPECT_FALSE(ring.PushFront(4));
  for (uint32_t want : {0u, 2u, 3u}) EXPECT_EQ(ring.Pop(), want);
  EXPECT_TRUE(ring.empty());
}

TEST(PollSleepMs, TheNearestOfWhatTheLoopWaitsFor) {
  struct Case {
    LoopWaits waits;
    uint32_t sleep;
  } const cases[] = {
      {{0xFFFFFFFFu, false, 0, false, 0}, 0xFFFFFFFFu},  // nothing but the caller
      {{50, true, 20, false, 0}, 20},
      {{10, true, 20, false, 0}, 10},
      {{50, true, 0, false, 0}, 0},                      // a deadline has passed
      {{50, true, 20, true, 5}, 5},                      // the rate's next send
      {{50, true, 20, true, 0}, 1},                      // a full send buffer
  };
  for (const Case& c : cases) EXPECT_EQ(PollSleepMs(c.waits), c.sleep);
}

TEST(SendRate, SendsAsTheTickAllows) {
  SendRate rate(100, 0);  // one send per 10 ms, a burst of one
  EXPECT_EQ(rate.Allowed(0, 32), 1u);
  rate.Spend(1);
  EXPECT_EQ(rate.Allowed(0, 32), 0u);
  EXPECT_EQ(rate.WaitMs(0), 10u);
  EXPECT_EQ(rate.Allowed(9, 32), 0u);
  EXPECT_EQ(rate.Allowed(10, 32), 1u);
  // Long idle refills to the burst (10 ms of sends), not more.
  SendRate fast(10000, 0);
  EXPECT_EQ(fast.Allowed(60000, 1000), 100u);
  SendRate none(0, 0);
  EXPECT_EQ(none.Allowed(0, 32), 32u);
  EXPECT_EQ(none.WaitMs(0), 0u);
}

}  // namespace
}  // namespace vsnmp::poll
