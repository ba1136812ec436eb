// The poller's request path for any datagram, SNMPv1 and SNMPv2c (whose
// walks step by GetBulk): the answer keeper's walk, the
// matcher (slot, request-id, sender, names), the walk's cursors and the
// hand-out of results. A poller with Gets, GetNexts and walks in flight to
// loopback ports where nothing listens takes each input as a datagram from
// one of its targets or from a stranger. Every result must name a target
// of the poller, and its bindings must lie in memory the poller owns; the
// counts of what came in must add up.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/ber_peek.h"
#include "poll/poller.h"

namespace {

using vsnmp::poll::Datagram;
using vsnmp::poll::Poller;

constexpr uint32_t kTargets = 6;

struct Harness {
  std::unique_ptr<Poller> poller;
  VsnmpPollAddress addresses[kTargets];
  uint32_t ops[3];
  uint32_t sink = 0;

  Harness() {
    VsnmpPollConfig c;
    VsnmpPollConfigInit(&c);
    c.maxInFlight = 4;  // short request-ids, easy to come upon
    c.waits = VsnmpPollWaits{1, 1, 5000, 5000};
    if (Poller::Create(c, &poller) != SNMP_OK) __builtin_trap();
    static const uint32_t a[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    static const uint32_t b[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2};
    static const uint32_t w[] = {1, 3, 6, 1, 4, 1, 65536};
    const VsnmpPollName get[] = {{a, 9, 0}, {b, 10, 0}};
    const VsnmpPollName walk[] = {{b, 10, 0}, {w, 7, 0}};
    if (poller->Define(VSNMP_POLL_GET, get, 2, nullptr, &ops[0]) != SNMP_OK ||
        poller->Define(VSNMP_POLL_GETNEXT, get, 1, nullptr, &ops[1]) != SNMP_OK ||
        poller->Define(VSNMP_POLL_WALK, walk, 2, nullptr, &ops[2]) != SNMP_OK) {
      __builtin_trap();
    }
    for (uint32_t i = 0; i < kTargets; ++i) {
      VsnmpPollTarget t{};
      VsnmpPollParseAddress(i % 3 == 2 ? "[::1]:9" : "127.0.0.1:9", 161, &t.address);
      t.address.port = static_cast<uint16_t>(9 + i);
      t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                               VSNMP_POLL_DEFAULT};
      t.community = reinterpret_cast<const uint8_t*>("public");
      t.communityLength = 6;
      // The upper half speaks SNMPv2c: their walk is by GetBulk.
      t.version = i >= kTargets / 2 ? VSNMP_POLL_V2C : VSNMP_POLL_V1;
      t.repetitions = 3;
      uint32_t index = 0;
      if (poller->AddTarget(t, &index) != SNMP_OK) {
        // No IPv6 here: the same target on IPv4.
        VsnmpPollParseAddress("127.0.0.1:9", 161, &t.address);
        t.address.port = static_cast<uint16_t>(9 + i);
        if (poller->AddTarget(t, &index) != SNMP_OK) __builtin_trap();
      }
      addresses[i] = t.address;
    }
  }

  void Check(const VsnmpPollResult& r) {
    if (r.target >= kTargets) __builtin_trap();
    if (r.bindingCount > SNMP_MAX_VARBINDS) __builtin_trap();
    for (uint32_t i = 0; i < r.bindingCount; ++i) {
      const VsnmpPollBinding& b = r.bindings[i];
      if (b.nameCount > VSNMP_POLL_MAX_ARCS) __builtin_trap();
      for (uint32_t k = 0; k < b.nameCount; ++k) sink += b.name[k];
      for (uint32_t k = 0; k < b.oidCount; ++k) sink += b.oidValue[k];
      for (uint32_t k = 0; k < b.byteCount; ++k) sink += b.bytes[k];
      if (b.column >= VSNMP_POLL_MAX_NAMES) __builtin_trap();
    }
  }
};

// An answer to target's request in flight, names derived from those asked:
// each recipe byte keeps a name, moves its last arc, or adds arcs below it,
// so that walks step, end their columns and meet names that do not
// increase. Two more bytes give the error-status and error-index.
std::vector<uint8_t> Recipe(Harness& h, uint32_t target, const uint8_t* r, size_t n) {
  uint32_t id = 0;
  vsnmp::poll::NameView asked[VSNMP_POLL_MAX_COLUMNS];
  const uint32_t count = h.poller->InFlight(target, &id, asked);
  if (count == 0) return std::vector<uint8_t>(r, r + n);
  // Room past the poller's 128 arcs, for names it must refuse.
  static uint32_t arcs[VSNMP_POLL_MAX_NAMES][256];
  vsnmp::poll::NameView names[VSNMP_POLL_MAX_NAMES];
  size_t at = 0;
  const uint32_t answered = n > 0 && (r[0] & 0x80) ? (r[0] % (count + 1)) : count;
  if (n > 0) ++at;
  for (uint32_t i = 0; i < answered; ++i) {
    uint32_t len = asked[i].count;
    std::memcpy(arcs[i], asked[i].subIds, len * sizeof(uint32_t));
    const uint8_t how = at < n ? r[at++] : 0;
    if ((how & 3) == 1) {
      arcs[i][len - 1] += how >> 2;
    } else if ((how & 3) == 2 && arcs[i][len - 1] > 0) {
      arcs[i][len - 1] -= 1;
    } else if ((how & 3) == 3) {
      for (uint32_t k = 0; k < (how >> 5) + 1u && len < 200; ++k) {
        arcs[i][len++] = at < n ? static_cast<uint32_t>(r[at++]) * 65599u : 70000u;
      }
    }
    names[i] = {arcs[i], len};
  }
  // The upper targets speak SNMPv2c, and their walk steps by GetBulk: its
  // answer gets more rows, each name one further down its column.
  uint32_t total = answered;
  if (target >= kTargets / 2 && answered != 0 && n > 1) {
    const uint32_t rows = 1 + r[n - 1] % 4;
    for (uint32_t row = 1; row < rows && total + answered <= VSNMP_POLL_MAX_NAMES; ++row) {
      for (uint32_t i = 0; i < answered; ++i, ++total) {
        const vsnmp::poll::NameView& above = names[total - answered];
        std::memcpy(arcs[total], above.subIds, above.count * sizeof(uint32_t));
        arcs[total][above.count - 1] += 1 + (r[n - 1] >> 4);
        names[total] = {arcs[total], above.count};
      }
    }
  }
  const uint8_t community[] = {'p'};
  vsnmp::poll::RequestFields f{SNMP_PDU_RESPONSE, id, community, 1, names, total};
  f.version = target >= kTargets / 2 ? 1 : 0;
  std::vector<uint8_t> out(4096);
  uint8_t* start = nullptr;
  const uint32_t length = vsnmp::poll::RequestEncode(f, out.data(), 4096, &start);
  if (length == 0) return std::vector<uint8_t>(r, r + n);
  std::vector<uint8_t> message(start, start + length);
  // error-status and error-index follow the request-id: 02 01 00 02 01 00.
  int64_t peeked = 0;
  if (at + 2 <= n && vsnmp::BERPeekRequestId(message.data(), length, &peeked)) {
    for (size_t k = 0; k + 6 <= message.size(); ++k) {
      if (message[k] == 2 && message[k + 1] == 1 && message[k + 2] == 0 && message[k + 3] == 2 &&
          message[k + 4] == 1 && message[k + 5] == 0 && k > 8) {
        message[k + 2] = r[at] % 6;
        message[k + 5] = r[at + 1] % 4;
        break;
      }
    }
  }
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  if (size < 1) return 0;
  // Every target busy: start those whose operation ended, then let the
  // poller send.
  for (uint32_t i = 0; i < kTargets; ++i) h.poller->Start(i, h.ops[i % 3]);
  VsnmpPollResult r;
  while (h.poller->Next(0, &r) == SNMP_OK) h.Check(r);

  // The first byte: which target sends it (or a stranger), whether the
  // receive buffer cut it short, and whether the rest is a datagram or the
  // recipe of an answer to the sender's request in flight.
  const uint32_t from = (data[0] & 0x3F) % (kTargets + 1);
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 0x40) != 0 && from < kTargets) bytes = Recipe(h, from, data + 1, size - 1);
  Datagram d;
  d.data = bytes.data();
  d.length = static_cast<uint32_t>(bytes.size());
  d.capacity = d.length;
  d.truncated = (data[0] & 0x80) != 0;
  if (from < kTargets) {
    d.address = h.addresses[from];
  } else {
    VsnmpPollParseAddress("127.0.0.2:9", 161, &d.address);
  }
  VsnmpPollStats before;
  h.poller->Stats(&before);
  if (h.poller->Process(d, &r)) h.Check(r);
  VsnmpPollStats after;
  h.poller->Stats(&after);
  const uint64_t sorted = (after.answers - before.answers) + (after.late - before.late) +
                          (after.duplicates - before.duplicates) +
                          (after.foreign - before.foreign) +
                          (after.undecodable - before.undecodable) +
                          (after.mismatched - before.mismatched) +
                          (after.oversized - before.oversized);
  // One datagram, sorted once (an oversized answer is also an answer).
  if (after.received - before.received != 1 || sorted < 1 || sorted > 2) __builtin_trap();
  return 0;
}
