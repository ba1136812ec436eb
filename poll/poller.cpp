#include "poll/poller.h"

#include <cstring>
#include <new>

#include "codec/decode_walk.h"
#include "engine/attempt_plan.h"
#include "support/tick.h"

namespace vsnmp::poll {
namespace {

constexpr uint32_t kDefaultTries = 1;
constexpr uint32_t kDefaultRetries = 1;
constexpr uint32_t kDefaultShortWaitMs = 100;
constexpr uint32_t kDefaultLongWaitMs = 1000;
constexpr uint32_t kDefaultTargets = 1024;
constexpr uint32_t kDefaultInFlight = 256;
constexpr uint32_t kMaxInFlight = 1u << 16;
constexpr uint32_t kMaxAttempts = 255;
// The decoder flags of a session's defaults.
constexpr uint32_t kDecodeFlags = SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ;
// A send is a thousand tokens; the bucket holds 10 ms of sends, at least one.
constexpr uint64_t kTokensPerSend = 1000;
constexpr uint32_t kBurstMs = 10;

uint32_t Or(uint32_t value, uint32_t fallback) {
  return value == VSNMP_POLL_DEFAULT ? fallback : value;
}

VsnmpPollWaits Resolve(const VsnmpPollWaits& own, const VsnmpPollWaits& above) {
  return VsnmpPollWaits{Or(own.tries, above.tries), Or(own.retries, above.retries),
                        Or(own.shortWaitMs, above.shortWaitMs),
                        Or(own.longWaitMs, above.longWaitMs)};
}

bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Length octets at p[0, left): the length and how many octets it took.
bool ReadLength(const uint8_t* p, uint32_t left, uint32_t* length, uint32_t* used) {
  if (left == 0) return false;
  if (p[0] < 0x80) {
    *length = p[0];
    *used = 1;
    return true;
  }
  const uint32_t n = p[0] & 0x7Fu;
  if (n == 0 || n > 4 || n + 1 > left) return false;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[1 + i];
  *length = v;
  *used = n + 1;
  return true;
}

}  // namespace

// The transaction's own plan (engine/attempt_plan.h), but for a held
// target: one send, with the wait its first send would have had.
AttemptPlan PollPlan(const VsnmpPollWaits& waits, bool held) {
  const auto count = [](uint32_t n) {
    return static_cast<int32_t>(n > kMaxAttempts ? kMaxAttempts : n);
  };
  AttemptPlan plan = SNMPPlanAttempts(count(waits.tries), count(waits.retries), false, false);
  if (plan.sends > kMaxAttempts) {
    plan.shortSends = plan.shortSends * kMaxAttempts / plan.sends;
    plan.sends = kMaxAttempts;
  }
  if (held && plan.sends != 0) plan = AttemptPlan{1, plan.shortSends != 0 ? 1u : 0u};
  return plan;
}

uint32_t PlannedAttempts(const VsnmpPollWaits& waits, bool held) {
  return PollPlan(waits, held).sends;
}

uint32_t WaitOfAttempt(const VsnmpPollWaits& waits, uint32_t attempt, bool held) {
  return SNMPAttemptWaitMs(PollPlan(waits, held), attempt, waits.shortWaitMs, waits.longWaitMs);
}

bool PeekRequestId(const uint8_t* data, uint32_t length, uint32_t* id) {
  const uint8_t* p = data;
  uint32_t left = length;
  uint32_t len = 0, used = 0;
  // SEQUENCE, then into it: version, community, then into the PDU.
  if (left < 2 || p[0] != 0x30 || !ReadLength(p + 1, left - 1, &len, &used)) return false;
  p += 1 + used;
  left -= 1 + used;
  for (int element = 0; element < 2; ++element) {
    if (left < 2 || !ReadLength(p + 1, left - 1, &len, &used) || 1 + used + len > left) {
      return false;
    }
    p += 1 + used + len;
    left -= 1 + used + len;
  }
  if (left < 2 || p[0] != SNMP_PDU_RESPONSE || !ReadLength(p + 1, left - 1, &len, &used)) {
    return false;
  }
  p += 1 + used;
  left -= 1 + used;
  if (left < 2 || p[0] != SNMP_TYPE_INTEGER || !ReadLength(p + 1, left - 1, &len, &used) ||
      len == 0 || len > 5 || 1 + used + len > left) {
    return false;
  }
  uint64_t value = 0;
  decode_walk::ReadInteger(p + 1 + used, len, true, &value);
  *id = value;
  return true;
}

Poller::Poller(const VsnmpPollConfig& config, uint32_t slotBits)
    : config_(config), slotBits_(slotBits), heap_(config.maxInFlight) {}

int32_t Poller::Create(const VsnmpPollConfig& given, std::unique_ptr<Poller>* out) {
  VsnmpPollConfig c = given;
  const VsnmpPollWaits session{kDefaultTries, kDefaultRetries, kDefaultShortWaitMs,
                               kDefaultLongWaitMs};
  c.waits = Resolve(given.waits, session);
  c.maxTargets = Or(c.maxTargets, kDefaultTargets);
  c.maxInFlight = Or(c.maxInFlight, kDefaultInFlight);
  c.ratePerSecond = Or(c.ratePerSecond, 0);
  c.holdMs = Or(c.holdMs, 0);
  if (c.maxTargets == 0 || c.maxInFlight == 0 || c.maxInFlight > kMaxInFlight) {
    return SNMP_ERR_BADARG;
  }
  if (PlannedAttempts(c.waits, false) == 0) return SNMP_ERR_BADARG;
  uint32_t bits = 0;
  while ((1u << bits) < c.maxInFlight) ++bits;
  std::unique_ptr<Poller> p;
  try {
    p.reset(new Poller(c, bits));
    p->targets_.reserve(c.maxTargets);
    p->operations_.reserve(kMaxOperations);
    p->slots_.resize(c.maxInFlight);
    p->freeSlots_.reserve(c.maxInFlight);
    for (uint32_t i = c.maxInFlight; i-- > 0;) p->freeSlots_.push_back(i);
    p->freeWalks_.reserve(c.maxInFlight);
    p->waiting_.resize(c.maxTargets);
    // Each slot has at most one live entry and one stale one.
    p->sendQueue_.resize(2 * static_cast<size_t>(c.maxInFlight));
    // A target has at most one ended operation not yet handed out.
    p->ended_.resize(c.maxTargets);
    p->sendBuffers_.resize(static_cast<size_t>(kBatch) * kMaxRequest);
    p->receiveBuffers_.resize(static_cast<size_t>(kBatch) * kReceiveCapacity);
  } catch (const std::bad_alloc&) {
    return SNMP_ERR_NOMEM;
  }
  for (uint32_t i = 0; i < kBatch; ++i) {
    p->received_[i].data = p->receiveBuffers_.data() + static_cast<size_t>(i) * kReceiveCapacity;
    p->received_[i].capacity = kReceiveCapacity;
  }
  const int32_t opened = p->socket_.Open();
  if (opened != SNMP_OK) return opened;
  p->tokensTick_ = OSTickCount();
  p->tokens_ = kTokensPerSend;
  *out = std::move(p);
  return SNMP_OK;
}

int32_t Poller::AddTarget(const VsnmpPollTarget& t, uint32_t* index) {
  if (targets_.size() >= config_.maxTargets) return VSNMP_POLL_FULL;
  if (!socket_.Reaches(t.address)) return SNMP_ERR_BADARG;
  if (t.communityLength > VSNMP_POLL_MAX_COMMUNITY) return SNMP_ERR_BADARG;
  if (t.communityLength != 0 && t.community == nullptr) return SNMP_ERR_BADARG;
  const VsnmpPollWaits waits = Resolve(t.waits, config_.waits);
  if (PlannedAttempts(waits, false) == 0) return SNMP_ERR_BADARG;
  Target target{};
  target.address = t.address;
  target.waits = waits;
  target.user = t.user;
  target.community = static_cast<uint32_t>(communities_.size());
  target.communityLength = static_cast<uint16_t>(t.communityLength);
  target.state = kIdle;
  try {
    communities_.insert(communities_.end(), t.community, t.community + t.communityLength);
  } catch (const std::bad_alloc&) {
    return SNMP_ERR_NOMEM;
  }
  *index = static_cast<uint32_t>(targets_.size());
  targets_.push_back(target);
  return SNMP_OK;
}

int32_t Poller::Cancel(uint32_t index) {
  if (index >= targets_.size()) return SNMP_ERR_BADARG;
  return VSNMP_POLL_IDLE;
}

int32_t Poller::Define(uint32_t kind, const VsnmpPollName* names, uint32_t count,
                       const VsnmpPollWalkLimits*, uint32_t* op) {
  if (kind < VSNMP_POLL_GET || kind > VSNMP_POLL_WALK) return SNMP_ERR_BADARG;
  if (names == nullptr || count == 0 || count > VSNMP_POLL_MAX_NAMES) return SNMP_ERR_BADCOUNT;
  if (operations_.size() >= kMaxOperations) return VSNMP_POLL_FULL;
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i].count > VSNMP_POLL_MAX_ARCS || !WideNameValid(names[i].arcs, names[i].count)) {
      return SNMP_ERR_BADARG;
    }
  }
  Operation o;
  o.kind = static_cast<uint8_t>(kind);
  o.count = static_cast<uint8_t>(count);
  const size_t before = names_.size();
  try {
    for (uint32_t i = 0; i < count; ++i) {
      o.offset[i] = static_cast<uint32_t>(names_.size());
      names_.resize(names_.size() + names[i].count - 1);
      o.arcs[i] = static_cast<uint16_t>(
          WideNameCombine(names[i].arcs, names[i].count, names_.data() + o.offset[i]));
    }
  } catch (const std::bad_alloc&) {
    names_.resize(before);
    return SNMP_ERR_NOMEM;
  }
  // A Get's request with every name must fit (with the longest community);
  // a walk asks fewer columns when they do not.
  NameView views[VSNMP_POLL_MAX_NAMES];
  for (uint32_t i = 0; i < count; ++i) views[i] = {names_.data() + o.offset[i], o.arcs[i]};
  const uint8_t community[VSNMP_POLL_MAX_COMMUNITY] = {};
  const RequestFields f{SNMP_PDU_GET, 0x7FFFFFFF, community, VSNMP_POLL_MAX_COMMUNITY, views,
                        kind == VSNMP_POLL_WALK ? 1u : count};
  uint8_t* start = nullptr;
  if (RequestEncode(f, scratch_, kMaxRequest, &start) == 0) {
    names_.resize(before);
    return SNMP_ERR_TOOBIG;
  }
  *op = static_cast<uint32_t>(operations_.size());
  operations_.push_back(o);
  return SNMP_OK;
}

int32_t Poller::Start(uint32_t index, uint32_t op) {
  if (index >= targets_.size() || op >= operations_.size()) return SNMP_ERR_BADARG;
  Target& t = targets_[index];
  if (t.state != kIdle) return VSNMP_POLL_BUSY;
  t.state = kWaiting;
  t.operation = static_cast<uint8_t>(op);
  waiting_[(waitingHead_ + waitingSize_++) % waiting_.size()] = index;
  ++active_;
  return SNMP_OK;
}

uint32_t Poller::RequestNames(const Slot& slot, NameView* names) const {
  const Target& t = targets_[slot.target];
  const Operation& o = operations_[t.operation];
  if (slot.walk == kNone) {
    for (uint32_t i = 0; i < o.count; ++i) names[i] = {names_.data() + o.offset[i], o.arcs[i]};
    return o.count;
  }
  const WalkCursors& w = walks_[slot.walk];
  for (uint32_t i = 0; i < w.inRequest; ++i) {
    const uint32_t c = w.column[i];
    if ((w.fresh >> c) & 1u) {
      names[i] = {names_.data() + o.offset[c], o.arcs[c]};
    } else {
      names[i] = {w.arcs + w.offset[c], w.count[c]};
    }
  }
  return w.inRequest;
}

void Poller::Enqueue(uint32_t s) {
  Slot& slot = slots_[s];
  slot.queued = 1;
  sendQueue_[(sendHead_ + sendSize_++) % sendQueue_.size()] = Queued{s, slot.requestId};
}

// The walk's columns for the next request: the first window of those
// still walking, fewer while the request would not fit, and a column that
// does not fit alone given up.
bool Poller::SelectColumns(Slot& slot) {
  WalkCursors& w = walks_[slot.walk];
  const Target& t = targets_[slot.target];
  for (;;) {
    w.inRequest = 0;
    for (uint32_t c = 0; c < VSNMP_POLL_MAX_NAMES && w.inRequest < w.window; ++c) {
      if ((w.active >> c) & 1u) w.column[w.inRequest++] = static_cast<uint8_t>(c);
    }
    if (w.inRequest == 0) return false;
    NameView names[VSNMP_POLL_MAX_NAMES];
    const uint32_t count = RequestNames(slot, names);
    const RequestFields f{SNMP_PDU_GETNEXT, 0x7FFFFFFF, communities_.data() + t.community,
                          t.communityLength, names, count};
    uint8_t* start = nullptr;
    if (RequestEncode(f, scratch_, kMaxRequest, &start) != 0) return true;
    if (w.inRequest > 1) {
      w.window = static_cast<uint8_t>(w.inRequest / 2);
    } else {
      w.active &= ~(1u << w.column[0]);
      w.skipped |= 1u << w.column[0];
    }
  }
}

// A fresh request-id and attempt plan for the slot's next request, which
// goes to the send queue.
bool Poller::BeginRequest(uint32_t s, uint32_t now) {
  Slot& slot = slots_[s];
  Target& t = targets_[slot.target];
  if (slot.walk != kNone && !SelectColumns(slot)) return false;
  if (++slot.generation >= (1u << (31 - slotBits_)) || slot.generation == 0) slot.generation = 1;
  if (slot.requestId != 0) {
    slot.previousId = slot.requestId;
    slot.previousTarget = slot.requestTarget;
    slot.previousAnswered = slot.answered;
  }
  slot.requestTarget = slot.target;
  slot.answered = 0;
  slot.requestId = (static_cast<uint32_t>(slot.generation) << slotBits_) | s;
  slot.live = 1;
  slot.attempt = 0;
  slot.held = t.held != 0 && config_.holdMs != 0 && Before(now, t.holdUntil);
  slot.attempts = static_cast<uint8_t>(PlannedAttempts(t.waits, slot.held != 0));
  Enqueue(s);
  return true;
}

void Poller::Admit(uint32_t now) {
  while (waitingSize_ != 0 && !freeSlots_.empty()) {
    const uint32_t index = waiting_[waitingHead_];
    waitingHead_ = (waitingHead_ + 1) % waiting_.size();
    --waitingSize_;
    Target& t = targets_[index];
    const Operation& o = operations_[t.operation];
    const uint32_t s = freeSlots_.back();
    freeSlots_.pop_back();
    Slot& slot = slots_[s];
    slot.target = index;
    slot.walk = kNone;
    if (o.kind == VSNMP_POLL_WALK) {
      if (freeWalks_.empty()) {
        // Warm-up: at most one block per slot, never freed.
        walks_.emplace_back();
        freeWalks_.push_back(static_cast<uint32_t>(walks_.size() - 1));
      }
      slot.walk = freeWalks_.back();
      freeWalks_.pop_back();
      WalkCursors& w = walks_[slot.walk];
      w.active = o.count == 32 ? ~0u : (1u << o.count) - 1u;
      w.fresh = w.active;
      w.skipped = 0;
      w.window = o.count;
      w.used = 0;
    }
    t.state = kActive;
    ++inFlight_;
    if (inFlight_ > stats_.peakInFlight) stats_.peakInFlight = inFlight_;
    if (!BeginRequest(s, now)) End(s, SNMP_OK, now);
  }
}

uint32_t Poller::TokenWait(uint32_t now) {
  if (config_.ratePerSecond == 0) return 0;
  const uint64_t cap = static_cast<uint64_t>(config_.ratePerSecond) * kBurstMs < kTokensPerSend
                           ? kTokensPerSend
                           : static_cast<uint64_t>(config_.ratePerSecond) * kBurstMs;
  const uint32_t elapsed = now - tokensTick_;
  tokensTick_ = now;
  tokens_ += static_cast<uint64_t>(elapsed) * config_.ratePerSecond;
  if (tokens_ > cap) tokens_ = cap;
  if (tokens_ >= kTokensPerSend) return 0;
  return static_cast<uint32_t>((kTokensPerSend - tokens_ + config_.ratePerSecond - 1) /
                               config_.ratePerSecond);
}

void Poller::Flush(uint32_t now) {
  while (sendSize_ != 0) {
    uint32_t allowed = kBatch;
    if (config_.ratePerSecond != 0) {
      TokenWait(now);
      const uint64_t sends = tokens_ / kTokensPerSend;
      if (sends < allowed) allowed = static_cast<uint32_t>(sends);
      if (allowed == 0) return;
    }
    uint32_t batch[kBatch];
    uint32_t n = 0;
    while (n < allowed && sendSize_ != 0) {
      const Queued e = sendQueue_[sendHead_];
      sendHead_ = (sendHead_ + 1) % sendQueue_.size();
      --sendSize_;
      const Slot& slot = slots_[e.slot];
      if (slot.live && slot.queued && slot.requestId == e.requestId) batch[n++] = e.slot;
    }
    if (n == 0) return;
    Datagram out[kBatch];
    for (uint32_t i = 0; i < n; ++i) {
      const Slot& slot = slots_[batch[i]];
      const Target& t = targets_[slot.target];
      NameView names[VSNMP_POLL_MAX_NAMES];
      const uint32_t count = RequestNames(slot, names);
      const uint8_t type =
          operations_[t.operation].kind == VSNMP_POLL_GET ? SNMP_PDU_GET : SNMP_PDU_GETNEXT;
      const RequestFields f{type, slot.requestId, communities_.data() + t.community,
                            t.communityLength, names, count};
      uint8_t* buffer = sendBuffers_.data() + static_cast<size_t>(i) * kMaxRequest;
      uint8_t* start = nullptr;
      // Every request was proved to fit when it was made.
      out[i].length = RequestEncode(f, buffer, kMaxRequest, &start);
      out[i].data = start;
      out[i].address = t.address;
    }
    const uint32_t sent = socket_.SendBatch(out, n);
    if (config_.ratePerSecond != 0) tokens_ -= static_cast<uint64_t>(sent) * kTokensPerSend;
    for (uint32_t i = 0; i < sent; ++i) {
      Slot& slot = slots_[batch[i]];
      const Target& t = targets_[slot.target];
      slot.queued = 0;
      if (slot.attempt == 0) slot.firstSend = now;
      const uint32_t wait = WaitOfAttempt(t.waits, slot.attempt, slot.held != 0);
      ++slot.attempt;
      ++stats_.sent;
      heap_.Push(batch[i], now + wait);
    }
    // The socket's buffer is full: the rest go back to the front, in order.
    for (uint32_t i = n; i-- > sent;) {
      sendHead_ = (sendHead_ + static_cast<uint32_t>(sendQueue_.size()) - 1) % sendQueue_.size();
      ++sendSize_;
      sendQueue_[sendHead_] = Queued{batch[i], slots_[batch[i]].requestId};
    }
    if (sent < n) return;
  }
}

void Poller::Release(uint32_t s) {
  Slot& slot = slots_[s];
  if (slot.walk != kNone) {
    freeWalks_.push_back(slot.walk);
    slot.walk = kNone;
  }
  heap_.Remove(s);
  slot.live = 0;
  slot.queued = 0;
  --inFlight_;
  freeSlots_.push_back(s);
}

// The operation on the slot's target has ended; its result is out.
void Poller::Finish(uint32_t s) {
  targets_[slots_[s].target].state = kIdle;
  --active_;
  Release(s);
}

void Poller::Fill(VsnmpPollResult* r, const Slot& slot, int32_t status, uint32_t flags,
                  uint32_t now) const {
  const Target& t = targets_[slot.target];
  *r = VsnmpPollResult{};
  r->user = t.user;
  r->target = slot.target;
  r->status = status;
  r->flags = flags | (slot.held ? VSNMP_POLL_HELD : 0u);
  r->attempts = slot.attempt;
  r->roundTripMs = now - slot.firstSend;
  if (slot.walk != kNone) r->skippedColumns = walks_[slot.walk].skipped;
}

// The operation on the slot's target ends without bindings to hand out.
void Poller::End(uint32_t s, int32_t status, uint32_t now) {
  Slot& slot = slots_[s];
  VsnmpPollResult r;
  Fill(&r, slot, status, VSNMP_POLL_FINAL, now);
  ended_[(endedHead_ + endedSize_++) % ended_.size()] =
      Ended{r.target, r.status, r.flags, r.attempts, r.roundTripMs, r.skippedColumns};
  Finish(s);
}

void Poller::Expire(uint32_t now) {
  while (!heap_.empty() && !Before(now, heap_.topDeadline()) &&
         endedSize_ < ended_.size()) {
    const uint32_t s = heap_.Pop();
    Slot& slot = slots_[s];
    if (slot.attempt < slot.attempts) {
      Enqueue(s);
      continue;
    }
    Target& t = targets_[slot.target];
    ++stats_.noResponse;
    if (config_.holdMs != 0) {
      t.held = 1;
      t.holdUntil = now + config_.holdMs;
    }
    End(s, SNMP_ERR_NORESPONSE, now);
  }
}

bool Poller::SenderIs(uint32_t target) const {
  if (target == kNone || target >= targets_.size()) return false;
  const VsnmpPollAddress& a = targets_[target].address;
  const VsnmpPollAddress& b = *sender_;
  if (a.family != b.family || a.port != b.port) return false;
  return std::memcmp(a.bytes, b.bytes, a.family == VSNMP_POLL_FAMILY_IPV4 ? 4 : 16) == 0;
}

int32_t Poller::Awaits(uint32_t id) {
  const uint32_t s = id & ((1u << slotBits_) - 1u);
  stray_ = Stray::kForeign;
  if (s >= slots_.size() || id == 0) return -1;
  const Slot& slot = slots_[s];
  if (slot.requestId == id) {
    if (!SenderIs(slot.requestTarget)) return -1;
    if (slot.live) {
      stray_ = Stray::kNone;
      return static_cast<int32_t>(s);
    }
    stray_ = slot.answered ? Stray::kDuplicate : Stray::kLate;
  } else if (slot.previousId == id) {
    if (SenderIs(slot.previousTarget)) {
      stray_ = slot.previousAnswered ? Stray::kDuplicate : Stray::kLate;
    }
  }
  return -1;
}

class Poller::Matcher final : public AnswerMatcher {
 public:
  explicit Matcher(Poller& poller) : p_(poller) {}

  bool AwaitsRequest(int64_t id) override {
    asked_ = true;
    if (id <= 0 || id > 0x7FFFFFFF) return false;
    slot_ = p_.Awaits(static_cast<uint32_t>(id));
    if (slot_ < 0) return false;
    const Slot& slot = p_.slots_[static_cast<uint32_t>(slot_)];
    count_ = p_.RequestNames(slot, names_);
    type_ = p_.operations_[p_.targets_[slot.target].operation].kind == VSNMP_POLL_GET
                ? SNMP_PDU_GET
                : SNMP_PDU_GETNEXT;
    return true;
  }
  bool AwaitsBindings(uint32_t count) override {
    named_ = true;
    return count == count_;
  }
  bool AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) override {
    return index < count_ &&
           SNMPAnswerNameFits(type_, names_[index].subIds, names_[index].count, name, valueTag);
  }

  // Why a datagram the judge turned away was no answer.
  bool asked() const { return asked_; }
  bool named() const { return named_; }
  int32_t slot() const { return slot_; }

 private:
  Poller& p_;
  NameView names_[VSNMP_POLL_MAX_NAMES];
  uint32_t count_ = 0;
  uint32_t type_ = 0;
  int32_t slot_ = -1;
  bool asked_ = false;
  bool named_ = false;
};

bool Poller::SetCursor(WalkCursors& w, uint32_t column, const uint32_t* arcs, uint32_t count) {
  // arcs are sub-identifiers, as every name the poller asks.
  // Cursors are kept packed: a column's new name replaces its old one in
  // place when it fits there, else goes at the end; the store is packed
  // again when the end is reached.
  if (!((w.fresh >> column) & 1u) && count <= w.count[column]) {
    std::memcpy(w.arcs + w.offset[column], arcs, count * sizeof *arcs);
    w.count[column] = static_cast<uint16_t>(count);
    return true;
  }
  if (w.used + count > kWalkCursorArcs) {
    uint32_t packed[kWalkCursorArcs];
    uint32_t used = 0;
    for (uint32_t c = 0; c < VSNMP_POLL_MAX_NAMES; ++c) {
      if (c == column || !((w.active >> c) & 1u) || ((w.fresh >> c) & 1u)) continue;
      std::memcpy(packed + used, w.arcs + w.offset[c], w.count[c] * sizeof *arcs);
      w.offset[c] = static_cast<uint16_t>(used);
      used += w.count[c];
    }
    std::memcpy(w.arcs, packed, used * sizeof *arcs);
    w.used = used;
    if (w.used + count > kWalkCursorArcs) return false;
  }
  std::memcpy(w.arcs + w.used, arcs, count * sizeof *arcs);
  w.offset[column] = static_cast<uint16_t>(w.used);
  w.count[column] = static_cast<uint16_t>(count);
  w.used += count;
  w.fresh &= ~(1u << column);
  return true;
}

// One answer of a walk. Bindings still in their column's subtree are
// handed out and become the column's cursor; a column ends at the first
// name past its subtree, at an exception value, or at noSuchName (which a
// version-1 agent sends at the end of its view, naming the binding).
// Too big: the same cursors again with half the columns, down to one,
// after which that column is given up.
bool Poller::WalkStep(uint32_t s, int32_t status, VsnmpPollBinding* bindings, uint32_t count,
                      uint8_t errorIndex, uint32_t now, VsnmpPollResult* result) {
  Slot& slot = slots_[s];
  WalkCursors& w = walks_[slot.walk];
  const Operation& o = operations_[targets_[slot.target].operation];
  uint32_t delivered = 0;
  if (status == SNMP_AGENT_ERR_TOOBIG || status == SNMP_ERR_TOOBIG) {
    if (w.inRequest > 1) {
      w.window = static_cast<uint8_t>(w.inRequest / 2);
    } else {
      const uint32_t c = w.column[0];
      w.active &= ~(1u << c);
      w.skipped |= 1u << c;
    }
  } else if (status == SNMP_AGENT_ERR_NOSUCHNAME) {
    const uint32_t i = errorIndex >= 1 && errorIndex <= w.inRequest ? errorIndex - 1u : 0u;
    w.active &= ~(1u << w.column[i]);
  } else if (status != SNMP_OK) {
    Fill(result, slot, status, VSNMP_POLL_FINAL, now);
    Finish(s);
    return true;
  } else {
    for (uint32_t i = 0; i < count && i < w.inRequest; ++i) {
      const uint32_t c = w.column[i];
      VsnmpPollBinding& b = bindings[i];
      // The judge proved every name valid: at least two arcs.
      const uint32_t n = WideNameCombine(b.name, b.nameCount, combined_);
      if (BERIsExceptionTag(b.type) ||
          !WideNameUnder(names_.data() + o.offset[c], o.arcs[c], combined_, n)) {
        w.active &= ~(1u << c);
        continue;
      }
      if (!SetCursor(w, c, combined_, n)) {
        w.active &= ~(1u << c);
        w.skipped |= 1u << c;
      }
      b.column = static_cast<uint8_t>(c);
      bindings[delivered++] = b;
    }
  }
  // The result's figures are this request's, taken before the next one.
  Fill(result, slot, SNMP_OK, 0, now);
  result->bindings = bindings;
  result->bindingCount = delivered;
  heap_.Remove(s);
  slot.queued = 0;
  const bool final = w.active == 0 || !BeginRequest(s, now);
  if (final) {
    result->flags |= VSNMP_POLL_FINAL;
    result->skippedColumns = w.skipped;
    Finish(s);
  }
  return final || delivered != 0;
}

bool Poller::Process(const Datagram& d, VsnmpPollResult* result) {
  ++stats_.received;
  sender_ = &d.address;
  stray_ = Stray::kForeign;
  const uint32_t now = OSTickCount();
  int32_t s = -1;
  int32_t status = SNMP_OK;
  uint32_t count = 0;
  uint8_t errorIndex = 0;
  if (d.truncated) {
    uint32_t id = 0;
    if (PeekRequestId(d.data, d.length, &id)) s = Awaits(id);
    ++stats_.oversized;
    if (s < 0) return false;
    status = SNMP_ERR_TOOBIG;
  } else {
    Matcher matcher(*this);
    const uint16_t length = d.length > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(d.length);
    if (!SNMPJudgeAnswer(d.data, length, kDecodeFlags, matcher, &status)) {
      if (!matcher.asked()) {
        ++stats_.undecodable;
      } else if (matcher.slot() < 0) {
        switch (stray_) {
          case Stray::kLate: ++stats_.late; break;
          case Stray::kDuplicate: ++stats_.duplicates; break;
          default: ++stats_.foreign; break;
        }
      } else if (matcher.named()) {
        ++stats_.mismatched;
      } else {
        ++stats_.undecodable;
      }
      return false;
    }
    s = matcher.slot();
    // The answer, read again for its values by the poller's own sink.
    AnswerSink sink(bindings_, arcs_, kDecodeFlags);
    decode_walk::DecodeLevel(d.data, length, sink, 1);
    count = sink.bindings();
    errorIndex = sink.errorIndex();
  }
  ++stats_.answers;
  Slot& slot = slots_[s];
  Target& t = targets_[slot.target];
  t.held = 0;
  slot.answered = 1;
  if (slot.walk != kNone) return WalkStep(s, status, bindings_, count, errorIndex, now, result);
  Fill(result, slot, status, VSNMP_POLL_FINAL, now);
  result->bindings = bindings_;
  result->bindingCount = count;
  Finish(s);
  return true;
}

uint32_t Poller::InFlight(uint32_t target, uint32_t* requestId, NameView* names) const {
  for (const Slot& slot : slots_) {
    if (slot.live && slot.target == target) {
      *requestId = slot.requestId;
      return RequestNames(slot, names);
    }
  }
  return 0;
}

int32_t Poller::Next(uint32_t waitMs, VsnmpPollResult* result) {
  const uint32_t start = OSTickCount();
  for (;;) {
    if (endedSize_ != 0) {
      const Ended& e = ended_[endedHead_];
      endedHead_ = (endedHead_ + 1) % ended_.size();
      --endedSize_;
      *result = VsnmpPollResult{};
      result->user = targets_[e.target].user;
      result->target = e.target;
      result->status = e.status;
      result->flags = e.flags;
      result->attempts = e.attempts;
      result->roundTripMs = e.roundTripMs;
      result->skippedColumns = e.skipped;
      return SNMP_OK;
    }
    while (receivedNext_ < receivedCount_) {
      if (Process(received_[receivedNext_++], result)) return SNMP_OK;
    }
    const uint32_t now = OSTickCount();
    Expire(now);
    Admit(now);
    Flush(now);
    if (endedSize_ != 0) continue;
    receivedCount_ = socket_.ReceiveBatch(received_, kBatch);
    receivedNext_ = 0;
    if (receivedCount_ != 0) continue;
    if (active_ == 0) return VSNMP_POLL_IDLE;
    const uint32_t spent = OSTickCount() - start;
    if (waitMs != VSNMP_POLL_DEFAULT && spent >= waitMs) return SNMP_ERR_NODATA;
    uint32_t sleep = waitMs == VSNMP_POLL_DEFAULT ? 0xFFFFFFFFu : waitMs - spent;
    const uint32_t later = OSTickCount();
    if (!heap_.empty()) {
      const uint32_t due = heap_.topDeadline();
      const uint32_t untilDue = Before(later, due) ? due - later : 0;
      if (untilDue < sleep) sleep = untilDue;
    }
    if (sendSize_ != 0) {
      // Waiting for the rate's next send, or for room in a full buffer.
      uint32_t untilToken = config_.ratePerSecond != 0 ? TokenWait(later) : 1;
      if (untilToken == 0) untilToken = 1;
      if (untilToken < sleep) sleep = untilToken;
    }
    if (sleep == 0) continue;
    if (!socket_.WaitReadable(sleep)) return VSNMP_POLL_SOCKET;
  }
}

void Poller::Stats(VsnmpPollStats* out) const {
  *out = stats_;
  out->inFlight = inFlight_;
  out->waiting = waitingSize_;
  const size_t perSlot = sizeof(Slot) + sizeof(uint32_t) /* free list */ +
                         3 * sizeof(uint32_t) /* heap */ + 2 * sizeof(Queued) /* send ring */;
  const size_t walkBytes = walks_.size() * sizeof(WalkCursors) +
                           freeWalks_.capacity() * sizeof(uint32_t);
  out->bytesPerRequest = perSlot + (walks_.empty() ? 0 : sizeof(WalkCursors) + sizeof(uint32_t));
  out->memoryBytes = sizeof(Poller) + targets_.capacity() * sizeof(Target) +
                     communities_.capacity() + operations_.capacity() * sizeof(Operation) +
                     names_.capacity() * sizeof(uint32_t) +
                     slots_.capacity() * perSlot + walkBytes + waiting_.capacity() * sizeof(uint32_t) +
                     ended_.capacity() * sizeof(Ended) +
                     sendBuffers_.capacity() + receiveBuffers_.capacity();
}

}  // namespace vsnmp::poll
