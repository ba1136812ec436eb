#include "poll/poller.h"

#include <cstring>
#include <new>

#include "codec/ber_peek.h"
#include "codec/encoder.h"
#include "engine/attempt_plan.h"
#include "poll/loop_sleep.h"
#include "support/tick.h"

namespace vsnmp::poll {
namespace {

constexpr uint32_t kDefaultTries = 1;
constexpr uint32_t kDefaultRetries = 1;
constexpr uint32_t kDefaultShortWaitMs = 100;
constexpr uint32_t kDefaultLongWaitMs = 1000;
constexpr uint32_t kDefaultTargets = 1024;
constexpr uint32_t kDefaultInFlight = 4096;
constexpr uint32_t kMaxInFlight = 1u << 16;
constexpr uint32_t kMaxAttempts = 255;
constexpr VsnmpPollWalkLimits kDefaultWalkLimits{100000, 1000000, 600000, 0};
// The session's stray-byte rule, but no tagless SEQUENCE: an answer whose
// VarBindList is under any other tag is no answer.
constexpr uint32_t kDecodeFlags = SNMP_DEC_SKIPSTRAY;
// The socket's receive buffer is asked for this much per request in flight:
// the system counts a small datagram at about a kilobyte and a half.
constexpr uint32_t kReceiveRoomPerRequest = 2048;
// Receives in a row that found datagrams, after which expiry runs anyway,
// so that a flood cannot hold off every deadline.
constexpr uint32_t kMaxBusyReceives = 64;

uint32_t Or(uint32_t value, uint32_t fallback) {
  return value == VSNMP_POLL_DEFAULT ? fallback : value;
}

// Settles each field on its own. Create resolves the config against the session defaults before
// AddTarget resolves a target against the config, so an unset field falls through both levels.
VsnmpPollWaits Resolve(const VsnmpPollWaits& own, const VsnmpPollWaits& above) {
  return VsnmpPollWaits{Or(own.tries, above.tries), Or(own.retries, above.retries),
                        Or(own.shortWaitMs, above.shortWaitMs),
                        Or(own.longWaitMs, above.longWaitMs)};
}

// True when tick a comes before tick b, also across the counter's wrap: 0xFFFFFFF0 and 0x10 differ
// by -32. This holds only while the two are less than 2^31 ms, about 24 days, apart.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Waits that allow an attempt and that the tick's signed comparisons hold.
bool WaitsUsable(const VsnmpPollWaits& w) {
  return PlannedAttempts(w, false) != 0 && w.shortWaitMs <= kMaxWaitMs &&
         w.longWaitMs <= kMaxWaitMs;
}

}  // namespace

// The transaction's own plan (engine/attempt_plan.h), but for a held
// target: one send, with the wait its first send would have had.
AttemptPlan PollPlan(const VsnmpPollWaits& waits, bool held) {
  // Cutting to 255 before the cast keeps a huge count from turning into a negative int32_t.
  const auto count = [](uint32_t n) {
    return static_cast<int32_t>(n > kMaxAttempts ? kMaxAttempts : n);
  };
  AttemptPlan plan = SNMPPlanAttempts(count(waits.tries), count(waits.retries), false, false);
  if (plan.sends > kMaxAttempts) {
    // Short sends shrink in the same proportion as the total: 255 short ones out of 510 become 127
    // out of 255.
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

Poller::Poller(const VsnmpPollConfig& config, uint32_t now)
    : config_(config), heap_(config.maxInFlight), rate_(config.ratePerSecond, now) {}

int32_t Poller::Create(const VsnmpPollConfig& given, std::unique_ptr<Poller>* out) {
  VsnmpPollConfig c = given;
  const VsnmpPollWaits session{kDefaultTries, kDefaultRetries, kDefaultShortWaitMs,
                               kDefaultLongWaitMs};
  c.waits = Resolve(given.waits, session);
  c.maxTargets = Or(c.maxTargets, kDefaultTargets);
  c.maxInFlight = Or(c.maxInFlight, kDefaultInFlight);
  c.ratePerSecond = Or(c.ratePerSecond, 0);
  c.holdMs = Or(c.holdMs, 0);
  if (c.version == 0 || c.version == VSNMP_POLL_DEFAULT) c.version = VSNMP_POLL_V1;
  if (c.repetitions == 0 || c.repetitions == VSNMP_POLL_DEFAULT) {
    c.repetitions = VSNMP_POLL_DEFAULT_REPETITIONS;
  }
  if (c.version != VSNMP_POLL_V1 && c.version != VSNMP_POLL_V2C) return SNMP_ERR_BADARG;
  if (c.repetitions > VSNMP_POLL_MAX_BINDINGS) c.repetitions = VSNMP_POLL_MAX_BINDINGS;
  if (c.maxTargets == 0 || c.maxInFlight == 0 || c.maxInFlight > kMaxInFlight) {
    return SNMP_ERR_BADARG;
  }
  if (!WaitsUsable(c.waits) || c.holdMs > kMaxWaitMs) return SNMP_ERR_BADARG;
  RequestIds::Key key;
  if (!RequestIds::DrawKey(&key)) return VSNMP_POLL_SOCKET;
  std::unique_ptr<Poller> p;
  try {
    p.reset(new Poller(c, OSTickCount()));
    p->targets_.reserve(c.maxTargets);
    p->removed_.reserve(c.maxTargets);
    p->operations_.reserve(kMaxOperations);
    p->requests_.Allocate(c.maxInFlight, key);
    p->freeWalks_.reserve(c.maxInFlight);
    p->waiting_.Allocate(c.maxTargets);
    p->sendRing_.Allocate(c.maxInFlight);
    p->ended_.Allocate(c.maxTargets);
    p->sendBuffers_.resize(static_cast<size_t>(kBatch) * kMaxRequest);
    p->receiveBuffers_.reset(new uint8_t[static_cast<size_t>(kBatch) * kReceiveCapacity]);
  } catch (const std::bad_alloc&) {
    return SNMP_ERR_NOMEM;
  }
  for (uint32_t i = 0; i < kBatch; ++i) {
    p->received_[i].data = p->receiveBuffers_.get() + static_cast<size_t>(i) * kReceiveCapacity;
    p->received_[i].capacity = kReceiveCapacity;
  }
  const int32_t opened = p->socket_.Open(c.maxInFlight * kReceiveRoomPerRequest);
  if (opened != SNMP_OK) return opened;
  p->stats_.receiveBufferBytes = p->socket_.receiveBufferBytes();
  *out = std::move(p);
  return SNMP_OK;
}

// The target's settings from t, checked; its community goes where its old
// one was when it fits there, so that a target changed again and again
// takes no more room.
int32_t Poller::SetTarget(const VsnmpPollTarget& t, Target* target) {
  if (!socket_.Reaches(t.address)) return SNMP_ERR_BADARG;
  if (t.communityLength > VSNMP_POLL_MAX_COMMUNITY) return SNMP_ERR_BADARG;
  if (t.communityLength != 0 && t.community == nullptr) return SNMP_ERR_BADARG;
  const VsnmpPollWaits waits = Resolve(t.waits, config_.waits);
  if (!WaitsUsable(waits)) return SNMP_ERR_BADARG;
  const uint32_t version = t.version != 0 ? t.version : config_.version;
  if (version != VSNMP_POLL_V1 && version != VSNMP_POLL_V2C) return SNMP_ERR_BADARG;
  uint32_t repetitions = t.repetitions != 0 ? t.repetitions : config_.repetitions;
  if (repetitions > VSNMP_POLL_MAX_BINDINGS) repetitions = VSNMP_POLL_MAX_BINDINGS;
  if (t.communityLength > target->communityCapacity) {
    try {
      const size_t at = communities_.size();
      communities_.insert(communities_.end(), t.community, t.community + t.communityLength);
      target->community = static_cast<uint32_t>(at);
      target->communityCapacity = static_cast<uint16_t>(t.communityLength);
    } catch (const std::bad_alloc&) {
      return SNMP_ERR_NOMEM;
    }
  } else if (t.communityLength != 0) {
    std::memcpy(communities_.data() + target->community, t.community, t.communityLength);
  }
  target->version = static_cast<uint8_t>(version == VSNMP_POLL_V2C ? 1 : 0);
  target->repetitions = static_cast<uint16_t>(repetitions);
  target->address = t.address;
  target->waits = waits;
  target->user = t.user;
  target->communityLength = static_cast<uint16_t>(t.communityLength);
  // A new address or new waits start with no memory of the old silence.
  target->held = 0;
  return SNMP_OK;
}

int32_t Poller::AddTarget(const VsnmpPollTarget& t, uint32_t* index) {
  // A removed target's index (and its community's room) is taken first.
  const bool reuse = !removed_.empty();
  if (!reuse && targets_.size() >= config_.maxTargets) return VSNMP_POLL_FULL;
  Target target{};
  if (reuse) target = targets_[removed_.back()];
  target.state = kIdle;
  target.slot = kNone;
  if (!reuse) target.communityCapacity = 0;
  const int32_t status = SetTarget(t, &target);
  if (status != SNMP_OK) return status;
  if (reuse) {
    *index = removed_.back();
    removed_.pop_back();
    targets_[*index] = target;
    return SNMP_OK;
  }
  *index = static_cast<uint32_t>(targets_.size());
  targets_.push_back(target);
  return SNMP_OK;
}

int32_t Poller::UpdateTarget(uint32_t index, const VsnmpPollTarget& t) {
  if (index >= targets_.size() || targets_[index].state == kRemoved) return SNMP_ERR_BADARG;
  if (targets_[index].state != kIdle) return VSNMP_POLL_BUSY;
  return SetTarget(t, &targets_[index]);
}

int32_t Poller::RemoveTarget(uint32_t index) {
  if (index >= targets_.size() || targets_[index].state == kRemoved) return SNMP_ERR_BADARG;
  if (targets_[index].state != kIdle) return VSNMP_POLL_BUSY;
  // The room was reserved for maxTargets entries when the poller was made.
  removed_.push_back(index);
  targets_[index].state = kRemoved;
  return SNMP_OK;
}

uint32_t Poller::StartAll(uint32_t op) {
  if (!HasOperation(op)) return 0;
  uint32_t started = 0;
  for (uint32_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].state == kIdle && Start(i, op) == SNMP_OK) ++started;
  }
  return started;
}

void Poller::ResetStats() {
  const VsnmpPollStats kept = stats_;
  stats_ = VsnmpPollStats{};
  stats_.receiveBufferBytes = kept.receiveBufferBytes;
}

int32_t Poller::StoreNames(const VsnmpPollName* names, uint32_t count, Operation* o) {
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i].count > VSNMP_POLL_MAX_ARCS || !WideNameValid(names[i].arcs, names[i].count)) {
      return SNMP_ERR_BADARG;
    }
  }
  o->count = static_cast<uint8_t>(count);
  try {
    for (uint32_t i = 0; i < count; ++i) {
      o->offset[i] = static_cast<uint32_t>(names_.size());
      names_.resize(names_.size() + names[i].count - 1);
      o->arcs[i] = static_cast<uint16_t>(
          WideNameCombine(names[i].arcs, names[i].count, names_.data() + o->offset[i]));
    }
  } catch (const std::bad_alloc&) {
    return SNMP_ERR_NOMEM;
  }
  return SNMP_OK;
}

void Poller::ValuesOf(const Operation& o, RequestValue* values) const {
  for (uint32_t i = 0; i < o.count; ++i) {
    const SetValue& v = setValues_[o.values + i];
    values[i] = RequestValue{v.type, v.number, byteStore_.data() + v.bytes, v.length,
                             NameView{names_.data() + v.oid, v.oidCount}};
  }
}

// The operation's largest request must fit (with the longest community):
// a Get's, a Set's and a GetBulk's with every name, a walk's with one, as
// it asks fewer columns when they do not.
int32_t Poller::Add(const Operation& o, size_t namesBefore, uint32_t* op) {
  NameView views[VSNMP_POLL_MAX_COLUMNS];
  for (uint32_t i = 0; i < o.count; ++i) views[i] = {names_.data() + o.offset[i], o.arcs[i]};
  RequestValue values[VSNMP_POLL_MAX_NAMES];
  const uint8_t community[VSNMP_POLL_MAX_COMMUNITY] = {};
  RequestFields f{SNMP_PDU_GET, 0x7FFFFFFF, community, VSNMP_POLL_MAX_COMMUNITY, views,
                  o.kind == VSNMP_POLL_WALK ? 1u : o.count};
  if (o.kind == VSNMP_POLL_SET) {
    ValuesOf(o, values);
    f.pduType = SNMP_PDU_SET;
    f.values = values;
  } else if (o.kind == VSNMP_POLL_GETBULK) {
    f.pduType = static_cast<uint8_t>(kPduGetBulk);
    f.version = 1;
    f.nonRepeaters = o.nonRepeaters;
    f.maxRepetitions = VSNMP_POLL_MAX_BINDINGS;
  }
  uint8_t* start = nullptr;
  if (RequestEncode(f, scratch_, kMaxRequest, &start) == 0) {
    names_.resize(namesBefore);
    return SNMP_ERR_TOOBIG;
  }
  // An undefined operation's number is taken first.
  for (uint32_t i = 0; i < operations_.size(); ++i) {
    if (operations_[i].kind == 0) {
      operations_[i] = o;
      *op = i;
      return SNMP_OK;
    }
  }
  // The room was reserved for kMaxOperations when the poller was made.
  operations_.push_back(o);
  *op = static_cast<uint32_t>(operations_.size() - 1);
  return SNMP_OK;
}

bool Poller::OperationsFull() const {
  if (operations_.size() < kMaxOperations) return false;
  for (const Operation& o : operations_) {
    if (o.kind == 0) return false;
  }
  return true;
}

int32_t Poller::Undefine(uint32_t op) {
  if (!HasOperation(op)) return SNMP_ERR_BADARG;
  for (const Target& t : targets_) {
    if (t.operation == op && t.state != kIdle && t.state != kRemoved) return VSNMP_POLL_BUSY;
  }
  Operation& o = operations_[op];
  // The room of the operation defined last is given back, so that a caller
  // that defines, runs and undefines one operation after another takes no
  // more room as it goes; other room stays until the poller is destroyed.
  uint32_t namesFrom = static_cast<uint32_t>(names_.size());
  for (uint32_t i = 0; i < o.count; ++i) namesFrom = o.offset[i] < namesFrom ? o.offset[i] : namesFrom;
  bool last = true;
  for (uint32_t i = 0; i < operations_.size(); ++i) {
    const Operation& other = operations_[i];
    if (i == op || other.kind == 0) continue;
    for (uint32_t k = 0; k < other.count; ++k) last = last && other.offset[k] < namesFrom;
    if (other.kind == VSNMP_POLL_SET && other.values >= o.values) last = false;
  }
  if (last) {
    if (o.kind == VSNMP_POLL_SET && o.values < setValues_.size()) {
      byteStore_.resize(setValues_[o.values].bytes);
      setValues_.resize(o.values);
    }
    names_.resize(namesFrom);
  }
  o = Operation{};
  return SNMP_OK;
}

int32_t Poller::Define(uint32_t kind, const VsnmpPollName* names, uint32_t count,
                       const VsnmpPollWalkLimits* limits, uint32_t* op) {
  if (kind < VSNMP_POLL_GET || kind > VSNMP_POLL_WALK) return SNMP_ERR_BADARG;
  const uint32_t most = kind == VSNMP_POLL_WALK ? VSNMP_POLL_MAX_COLUMNS : VSNMP_POLL_MAX_NAMES;
  if (names == nullptr || count == 0 || count > most) return SNMP_ERR_BADCOUNT;
  if (OperationsFull()) return VSNMP_POLL_FULL;
  Operation o;
  o.kind = static_cast<uint8_t>(kind);
  if (kind == VSNMP_POLL_WALK) {
    const VsnmpPollWalkLimits given = limits != nullptr ? *limits : kDefaultWalkLimits;
    o.limits.maxRequests = Or(given.maxRequests, kDefaultWalkLimits.maxRequests);
    o.limits.maxBindings = Or(given.maxBindings, kDefaultWalkLimits.maxBindings);
    o.limits.deadlineMs = Or(given.deadlineMs, kDefaultWalkLimits.deadlineMs);
    if (o.limits.deadlineMs > kMaxWaitMs) return SNMP_ERR_BADARG;
  }
  const size_t before = names_.size();
  const int32_t stored = StoreNames(names, count, &o);
  if (stored != SNMP_OK) {
    names_.resize(before);
    return stored;
  }
  return Add(o, before, op);
}

int32_t Poller::DefineBulk(const VsnmpPollName* names, uint32_t count, uint32_t nonRepeaters,
                           uint32_t maxRepetitions, uint32_t* op) {
  if (names == nullptr || count == 0 || count > VSNMP_POLL_MAX_NAMES) return SNMP_ERR_BADCOUNT;
  if (nonRepeaters > count || maxRepetitions > VSNMP_POLL_MAX_BINDINGS) return SNMP_ERR_BADARG;
  if (OperationsFull()) return VSNMP_POLL_FULL;
  Operation o;
  o.kind = VSNMP_POLL_GETBULK;
  o.nonRepeaters = static_cast<uint16_t>(nonRepeaters);
  o.repetitions = static_cast<uint16_t>(maxRepetitions);
  const size_t before = names_.size();
  const int32_t stored = StoreNames(names, count, &o);
  if (stored != SNMP_OK) {
    names_.resize(before);
    return stored;
  }
  return Add(o, before, op);
}

namespace {

// A Set value its type can carry; SNMP_OK, or why not.
int32_t SetValueUsable(const VsnmpPollValue& v) {
  switch (v.type) {
    case SNMP_TYPE_INTEGER: {
      const int64_t n = static_cast<int64_t>(v.number);
      return n >= INT32_MIN && n <= static_cast<int64_t>(UINT32_MAX) ? SNMP_OK : SNMP_ERR_BADARG;
    }
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return v.number <= UINT32_MAX ? SNMP_OK : SNMP_ERR_BADARG;
    case SNMP_TYPE_OCTETSTRING:
      if (v.byteCount > kMaxRequest) return SNMP_ERR_TOOBIG;
      return v.byteCount != 0 && v.bytes == nullptr ? SNMP_ERR_BADARG : SNMP_OK;
    case SNMP_TYPE_IPADDRESS:
      return v.byteCount == 4 && v.bytes != nullptr ? SNMP_OK : SNMP_ERR_BADARG;
    case SNMP_TYPE_OID:
      return v.arcCount <= VSNMP_POLL_MAX_ARCS && WideNameValid(v.arcs, v.arcCount)
                 ? SNMP_OK
                 : SNMP_ERR_BADARG;
    case SNMP_TYPE_NULL:
      return SNMP_OK;
    default:
      return SNMP_ERR_BADTYPE;
  }
}

}  // namespace

int32_t Poller::DefineSet(const VsnmpPollName* names, const VsnmpPollValue* values,
                          uint32_t count, uint32_t* op) {
  if (names == nullptr || values == nullptr || count == 0 || count > VSNMP_POLL_MAX_NAMES) {
    return SNMP_ERR_BADCOUNT;
  }
  if (OperationsFull()) return VSNMP_POLL_FULL;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t usable = SetValueUsable(values[i]);
    if (usable != SNMP_OK) return usable;
  }
  Operation o;
  o.kind = VSNMP_POLL_SET;
  const size_t before = names_.size();
  const size_t valuesBefore = setValues_.size();
  const size_t bytesBefore = byteStore_.size();
  int32_t status = StoreNames(names, count, &o);
  o.values = static_cast<uint32_t>(setValues_.size());
  try {
    for (uint32_t i = 0; i < count && status == SNMP_OK; ++i) {
      const VsnmpPollValue& v = values[i];
      SetValue stored{v.type, static_cast<uint32_t>(v.number),
                      static_cast<uint32_t>(byteStore_.size()), 0, 0, 0};
      if (v.type == SNMP_TYPE_OCTETSTRING || v.type == SNMP_TYPE_IPADDRESS) {
        stored.length = v.byteCount;
        byteStore_.insert(byteStore_.end(), v.bytes, v.bytes + v.byteCount);
      } else if (v.type == SNMP_TYPE_OID) {
        stored.oid = static_cast<uint32_t>(names_.size());
        names_.resize(names_.size() + v.arcCount - 1);
        stored.oidCount = WideNameCombine(v.arcs, v.arcCount, names_.data() + stored.oid);
      }
      setValues_.push_back(stored);
    }
  } catch (const std::bad_alloc&) {
    status = SNMP_ERR_NOMEM;
  }
  if (status == SNMP_OK) status = Add(o, before, op);
  if (status != SNMP_OK) {
    names_.resize(before);
    setValues_.resize(valuesBefore);
    byteStore_.resize(bytesBefore);
  }
  return status;
}

int32_t Poller::Start(uint32_t index, uint32_t op) {
  if (index >= targets_.size() || !HasOperation(op)) return SNMP_ERR_BADARG;
  Target& t = targets_[index];
  if (t.state == kRemoved) return SNMP_ERR_BADARG;
  if (operations_[op].kind == VSNMP_POLL_GETBULK && t.version != 1) return SNMP_ERR_BADARG;
  if (t.state != kIdle) return VSNMP_POLL_BUSY;
  // A target has one entry in the ring at most: one left by a cancel
  // while it waited is taken again as it stands.
  if (!t.inWaitingRing) {
    if (!waiting_.Push(index)) return VSNMP_POLL_FULL;
    t.inWaitingRing = 1;
  }
  t.state = kWaiting;
  t.operation = static_cast<uint8_t>(op);
  ++active_;
  return SNMP_OK;
}

int32_t Poller::Cancel(uint32_t index) {
  if (index >= targets_.size()) return SNMP_ERR_BADARG;
  Target& t = targets_[index];
  if (t.state == kRemoved) return SNMP_ERR_BADARG;
  if (t.state == kWaiting) {
    EndTarget(index, Ended{index, VSNMP_POLL_CANCELLED, VSNMP_POLL_FINAL, 0, 0, 0});
    return SNMP_OK;
  }
  if (t.state != kActive) return VSNMP_POLL_IDLE;
  End(t.slot, VSNMP_POLL_CANCELLED, OSTickCount());
  return SNMP_OK;
}

// A Get is a GetRequest and a GetNext a GetNextRequest in either version;
// a walk steps by GetNext in SNMPv1 and by GetBulk in SNMPv2c.
RequestShape Poller::ShapeOf(const Slot& slot) const {
  const Target& t = targets_[slot.target];
  const Operation& o = operations_[t.operation];
  RequestShape shape{o.kind == VSNMP_POLL_GET ? SNMP_PDU_GET : SNMP_PDU_GETNEXT, t.version, 0};
  if (o.kind == VSNMP_POLL_SET) shape.pduType = SNMP_PDU_SET;
  if (o.kind == VSNMP_POLL_WALK && t.version == 1) {
    shape.pduType = kPduGetBulk;
    shape.maxRepetitions = WalkRepetitions(walks_[slot.walk]);
  }
  if (o.kind == VSNMP_POLL_GETBULK) {
    // As many rows as one answer's bindings allow.
    shape.pduType = kPduGetBulk;
    shape.nonRepeaters = o.nonRepeaters;
    const uint32_t repeaters = o.count - o.nonRepeaters;
    uint32_t repetitions = o.repetitions != 0 ? o.repetitions : t.repetitions;
    if (repeaters != 0 && repetitions > (VSNMP_POLL_MAX_BINDINGS - o.nonRepeaters) / repeaters) {
      repetitions = (VSNMP_POLL_MAX_BINDINGS - o.nonRepeaters) / repeaters;
    }
    shape.maxRepetitions = repetitions;
  }
  return shape;
}

uint32_t Poller::RequestNames(const Slot& slot, NameView* names) const {
  const Operation& o = operations_[targets_[slot.target].operation];
  NameView roots[VSNMP_POLL_MAX_COLUMNS];
  for (uint32_t i = 0; i < o.count; ++i) roots[i] = {names_.data() + o.offset[i], o.arcs[i]};
  if (slot.walk == kNone) {
    for (uint32_t i = 0; i < o.count; ++i) names[i] = roots[i];
    return o.count;
  }
  return WalkRequestNames(walks_[slot.walk], roots, names);
}

void Poller::Enqueue(uint32_t s) {
  Slot& slot = requests_[s];
  slot.queued = 1;
  if (slot.inSendRing) return;  // its entry sends whatever request is current
  // The ring has a place for every slot, and a slot one entry at most.
  if (sendRing_.Push(s)) {
    slot.inSendRing = 1;
  } else {
    // Never: but were it full, the send would count as made and lost, so
    // the request still ends by its attempts rather than hang.
    slot.queued = 0;
    ++slot.attempt;
    heap_.Push(s, OSTickCount());
  }
}

// The walk's columns for the next request: the first window of those
// still walking, fewer while the request would not fit, and a column that
// does not fit alone given up.
bool Poller::SelectColumns(Slot& slot) {
  WalkCursors& w = walks_[slot.walk];
  const Target& t = targets_[slot.target];
  while (WalkSelect(w) != 0) {
    NameView names[VSNMP_POLL_MAX_COLUMNS];
    const uint32_t count = RequestNames(slot, names);
    const RequestShape shape = ShapeOf(slot);
    const RequestFields f{static_cast<uint8_t>(shape.pduType), 0x7FFFFFFF,
                          communities_.data() + t.community, t.communityLength, names, count,
                          shape.version, shape.maxRepetitions};
    uint8_t* start = nullptr;
    if (RequestEncode(f, scratch_, kMaxRequest, &start) != 0) return true;
    WalkNarrow(w);
  }
  return false;
}

bool Poller::WalkSpent(const WalkCursors& w, const Operation& o, uint32_t now) const {
  const VsnmpPollWalkLimits& l = o.limits;
  return (l.maxRequests != 0 && w.requests >= l.maxRequests) ||
         (l.maxBindings != 0 && w.bindings >= l.maxBindings) ||
         (l.deadlineMs != 0 && now - w.started >= l.deadlineMs);
}

// A fresh request-id and attempt plan for the slot's next request, which
// goes to the send queue. False, with the operation's final status, when
// a walk has nothing left to ask or may ask no more.
bool Poller::BeginRequest(uint32_t s, uint32_t now, int32_t* final) {
  Slot& slot = requests_[s];
  Target& t = targets_[slot.target];
  if (slot.walk != kNone) {
    WalkCursors& w = walks_[slot.walk];
    if (w.active.none() || !SelectColumns(slot)) {
      *final = SNMP_OK;
      return false;
    }
    if (WalkSpent(w, operations_[t.operation], now)) {
      *final = VSNMP_POLL_LIMIT;
      return false;
    }
    ++w.requests;
  }
  requests_.NewRequest(s);
  slot.live = 1;
  slot.attempt = 0;
  slot.held = t.held != 0 && config_.holdMs != 0 && Before(now, t.holdUntil);
  slot.attempts = static_cast<uint8_t>(PlannedAttempts(t.waits, slot.held != 0));
  Enqueue(s);
  return true;
}

void Poller::Admit(uint32_t now) {
  while (!waiting_.empty()) {
    const uint32_t index = waiting_.front();
    Target& t = targets_[index];
    uint32_t s = kNone;
    if (t.state == kWaiting && !requests_.TakeFree(&s)) return;
    waiting_.Pop();
    t.inWaitingRing = 0;
    if (t.state != kWaiting) continue;  // cancelled while it waited
    const Operation& o = operations_[t.operation];
    Slot& slot = requests_[s];
    slot.target = index;
    slot.walk = kNone;
    t.state = kActive;
    t.slot = s;
    ++inFlight_;
    if (inFlight_ > stats_.peakInFlight) stats_.peakInFlight = inFlight_;
    if (o.kind == VSNMP_POLL_WALK) {
      // Warm-up: at most one block per slot, never freed, and its cursors'
      // room grown for the most columns it has walked.
      try {
        if (freeWalks_.empty()) {
          walks_.emplace_back();
          freeWalks_.push_back(static_cast<uint32_t>(walks_.size() - 1));
        }
        slot.walk = freeWalks_.back();
        freeWalks_.pop_back();
        WalkBegin(walks_[slot.walk], o.count, t.version == 1 ? t.repetitions : 0u, now);
      } catch (const std::bad_alloc&) {
        End(s, SNMP_ERR_NOMEM, now);
        continue;
      }
    }
    int32_t final = SNMP_OK;
    if (!BeginRequest(s, now, &final)) End(s, final, now);
  }
}

// One batch from the send queue, as the rate allows; returns how many were
// sent. The tick is read after the send, so that each request's wait is
// counted from its own send, whatever the batches before it cost.
uint32_t Poller::Flush() {
  const uint32_t allowed = rate_.Allowed(OSTickCount(), kBatch);
  uint32_t batch[kBatch];
  uint32_t n = 0;
  while (n < allowed && !sendRing_.empty()) {
    const uint32_t s = sendRing_.Pop();
    Slot& slot = requests_[s];
    slot.inSendRing = 0;
    if (slot.live && slot.queued) batch[n++] = s;
  }
  if (n == 0) return 0;
  Datagram out[kBatch];
  for (uint32_t i = 0; i < n; ++i) {
    const Slot& slot = requests_[batch[i]];
    const Target& t = targets_[slot.target];
    NameView names[VSNMP_POLL_MAX_COLUMNS];
    const uint32_t count = RequestNames(slot, names);
    const RequestShape shape = ShapeOf(slot);
    RequestFields f{static_cast<uint8_t>(shape.pduType), slot.requestId,
                    communities_.data() + t.community, t.communityLength, names, count,
                    shape.version, shape.maxRepetitions, shape.nonRepeaters};
    RequestValue values[VSNMP_POLL_MAX_NAMES];
    if (shape.pduType == SNMP_PDU_SET) {
      ValuesOf(operations_[t.operation], values);
      f.values = values;
    }
    uint8_t* buffer = sendBuffers_.data() + static_cast<size_t>(i) * kMaxRequest;
    uint8_t* start = nullptr;
    // Every request was proved to fit when it was made.
    out[i].length = RequestEncode(f, buffer, kMaxRequest, &start);
    out[i].data = start;
    out[i].address = t.address;
  }
  const uint32_t sent = socket_.SendBatch(out, n);
  rate_.Spend(sent);
  sendBlocked_ = sent < n;
  const uint32_t now = OSTickCount();
  for (uint32_t i = 0; i < sent; ++i) {
    Slot& slot = requests_[batch[i]];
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
    if (sendRing_.PushFront(batch[i])) requests_[batch[i]].inSendRing = 1;
  }
  return sent;
}

void Poller::Receive() {
  receivedCount_ = socket_.ReceiveBatch(received_, kBatch);
  receivedNext_ = 0;
  busyReceives_ = receivedCount_ == 0 ? 0 : busyReceives_ + 1;
}

void Poller::Release(uint32_t s) {
  Slot& slot = requests_[s];
  if (slot.walk != kNone) {
    freeWalks_.push_back(slot.walk);
    slot.walk = kNone;
  }
  heap_.Remove(s);
  slot.live = 0;
  slot.queued = 0;
  targets_[slot.target].slot = kNone;
  --inFlight_;
  requests_.GiveBack(s);
}

// The operation on the slot's target has ended with a result handed out
// directly.
void Poller::Finish(uint32_t s) {
  targets_[requests_[s].target].state = kIdle;
  --active_;
  Release(s);
}

void Poller::EndTarget(uint32_t target, const Ended& ended) {
  // A target has one final result waiting at most (kEnded holds it back
  // from a new start), and the ring has a place for every target.
  ended_.Push(ended);
  targets_[target].state = kEnded;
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
  r->roundTripMs = slot.attempt == 0 ? 0 : now - slot.firstSend;
  if (slot.walk != kNone) r->skippedColumns = WalkSkippedMask(walks_[slot.walk]);
}

// The operation on the slot's target ends without bindings to hand out.
void Poller::End(uint32_t s, int32_t status, uint32_t now) {
  const Slot& slot = requests_[s];
  VsnmpPollResult r;
  Fill(&r, slot, status, VSNMP_POLL_FINAL, now);
  EndTarget(slot.target,
            Ended{r.target, r.status, r.flags, r.attempts, r.roundTripMs, r.skippedColumns});
  Release(s);
}

bool Poller::HandOut(VsnmpPollResult* result) {
  if (ended_.empty()) return false;
  const Ended e = ended_.Pop();
  targets_[e.target].state = kIdle;
  --active_;
  *result = VsnmpPollResult{};
  result->user = targets_[e.target].user;
  result->target = e.target;
  result->status = e.status;
  result->flags = e.flags;
  result->attempts = e.attempts;
  result->roundTripMs = e.roundTripMs;
  result->skippedColumns = e.skipped;
  return true;
}

void Poller::Expire(uint32_t now) {
  while (!heap_.empty() && !Before(now, heap_.topDeadline())) {
    const uint32_t s = heap_.Pop();
    Slot& slot = requests_[s];
    if (slot.walk != kNone &&
        WalkSpent(walks_[slot.walk], operations_[targets_[slot.target].operation], now)) {
      End(s, VSNMP_POLL_LIMIT, now);
      continue;
    }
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

// Compares with sender_, which Process sets for the datagram in hand, so this has a meaning only
// while one is being processed.
bool Poller::SenderIs(uint32_t target) const {
  if (target == kNone || target >= targets_.size()) return false;
  const VsnmpPollAddress& a = targets_[target].address;
  const VsnmpPollAddress& b = *sender_;
  if (a.family != b.family || a.port != b.port) return false;
  return std::memcmp(a.bytes, b.bytes, a.family == VSNMP_POLL_FAMILY_IPV4 ? 4 : 16) == 0;
}

RequestTable::Found Poller::Find(uint32_t id, uint32_t* slot) const {
  return requests_.Find(id, [this](uint32_t target) { return SenderIs(target); }, slot);
}

uint32_t Poller::Names(uint32_t s, NameView* names, RequestShape* shape) const {
  const Slot& slot = requests_[s];
  *shape = ShapeOf(slot);
  return RequestNames(slot, names);
}

// One answer of a walk, by GetNext or GetBulk. Bindings still in their
// column's subtree are handed out and the last of each becomes the
// column's cursor; a column ends at the first name past its subtree, at an
// exception value (endOfMibView), or at noSuchName (which a version-1 agent
// sends at the end of its view, naming the binding). A GetBulk answered
// with fewer rows than asked goes on from where it stopped. Too big: the
// same cursors again with fewer repetitions or columns (WalkNarrow).
bool Poller::WalkStep(uint32_t s, int32_t status, uint32_t now, VsnmpPollResult* result) {
  Slot& slot = requests_[s];
  WalkCursors& w = walks_[slot.walk];
  const Operation& o = operations_[targets_[slot.target].operation];
  VsnmpPollBinding* bindings = keeper_.bindings();
  uint32_t delivered = 0;
  bool cut = false;
  if (status == SNMP_AGENT_ERR_TOOBIG || status == SNMP_ERR_TOOBIG) {
    WalkNarrow(w);
  } else if (status == SNMP_AGENT_ERR_NOSUCHNAME) {
    const uint32_t e = keeper_.errorIndex();
    const uint32_t i = e >= 1 && e <= w.inRequest ? e - 1u : 0u;
    w.active.reset(w.column[i]);
  } else if (status != SNMP_OK) {
    Fill(result, slot, status, VSNMP_POLL_FINAL, now);
    Finish(s);
    return true;
  } else {
    // The judge saw one binding per column asked (a GetBulk: rows of
    // them), each after the one before it in its column. A column's
    // bindings after the first that ends it are past its subtree too.
    uint32_t keep[VSNMP_POLL_MAX_BINDINGS];
    ColumnSet ended;
    const uint32_t columns = w.inRequest;
    for (uint32_t i = 0; i < keeper_.count() && columns != 0; ++i) {
      const uint32_t c = w.column[i % columns];
      if (ended.test(c) || !w.active.test(c)) continue;
      const uint32_t n = bindings[i].nameCount;
      const uint32_t* subIds = keeper_.subIds(i);
      if (BERIsExceptionTag(bindings[i].type) ||
          !WideNameUnder(names_.data() + o.offset[c], o.arcs[c], subIds, n)) {
        w.active.reset(c);
        ended.set(c);
        continue;
      }
      if (o.limits.maxBindings != 0 && w.bindings >= o.limits.maxBindings) {
        cut = true;
        break;
      }
      if (!WalkCursorSet(w, c, subIds, n)) {
        w.active.reset(c);
        w.skipped.set(c);
        ended.set(c);
      }
      bindings[i].column = static_cast<uint8_t>(c);
      keep[delivered++] = i;
      ++w.bindings;
    }
    keeper_.Split();
    for (uint32_t k = 0; k < delivered; ++k) bindings[k] = bindings[keep[k]];
  }
  // The result's figures are this request's, taken before the next one.
  Fill(result, slot, SNMP_OK, 0, now);
  result->bindings = bindings;
  result->bindingCount = delivered;
  heap_.Remove(s);
  slot.queued = 0;
  int32_t final = SNMP_OK;
  const bool ended = cut ? (final = VSNMP_POLL_LIMIT, true) : !BeginRequest(s, now, &final);
  if (ended) {
    result->status = final;
    result->flags |= VSNMP_POLL_FINAL;
    result->skippedColumns = WalkSkippedMask(w);
    Finish(s);
  }
  return ended || delivered != 0;
}

bool Poller::Process(const Datagram& d, VsnmpPollResult* result) {
  ++stats_.received;
  sender_ = &d.address;
  const uint32_t now = OSTickCount();
  uint32_t s = kNone;
  int32_t status = SNMP_OK;
  keeper_.Clear();
  if (d.truncated) {
    ++stats_.oversized;
    int64_t id = 0;
    if (!BERPeekRequestId(d.data, d.length, &id) || id <= 0 || id > 0x7FFFFFFF) return false;
    if (Find(static_cast<uint32_t>(id), &s) != RequestTable::Found::kAwaited) return false;
    status = SNMP_ERR_TOOBIG;
  } else {
    RequestMatcher matcher(*this, keeper_);
    if (!SNMPJudgeAnswerKept(d.data, d.length, kDecodeFlags, matcher, keeper_, &status)) {
      if (!matcher.asked()) {
        ++stats_.undecodable;
      } else if (matcher.found() != RequestTable::Found::kAwaited) {
        switch (matcher.found()) {
          case RequestTable::Found::kLate: ++stats_.late; break;
          case RequestTable::Found::kDuplicate: ++stats_.duplicates; break;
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
  }
  ++stats_.answers;
  Slot& slot = requests_[s];
  targets_[slot.target].held = 0;
  slot.answered = 1;
  keeper_.SetStatuses(status);
  if (slot.walk != kNone) return WalkStep(s, status, now, result);
  keeper_.Split();
  Fill(result, slot, status, VSNMP_POLL_FINAL, now);
  result->bindings = keeper_.bindings();
  result->bindingCount = keeper_.count();
  Finish(s);
  return true;
}

uint32_t Poller::InFlight(uint32_t target, uint32_t* requestId, NameView* names) const {
  for (uint32_t s = 0; s < requests_.capacity(); ++s) {
    const Slot& slot = requests_[s];
    if (slot.live && slot.target == target) {
      *requestId = slot.requestId;
      return RequestNames(slot, names);
    }
  }
  return 0;
}

// The loop: hand out what has ended, process what was received, receive,
// and only once the socket is found empty expire (so an answer that came
// in time is never counted late), admit waiting targets and send a batch;
// sleep when none of it had work. A receive follows every send batch.
int32_t Poller::Next(uint32_t waitMs, VsnmpPollResult* result) {
  const uint32_t start = OSTickCount();
  for (;;) {
    if (HandOut(result)) return SNMP_OK;
    while (receivedNext_ < receivedCount_) {
      if (Process(received_[receivedNext_++], result)) return SNMP_OK;
    }
    Receive();
    if (receivedCount_ != 0 && busyReceives_ < kMaxBusyReceives) continue;
    busyReceives_ = 0;
    const uint32_t now = OSTickCount();
    Expire(now);
    Admit(now);
    if (!ended_.empty()) continue;
    const uint32_t sent = Flush();
    if (sent != 0 || receivedCount_ != 0) continue;
    if (active_ == 0) return VSNMP_POLL_IDLE;
    const uint32_t later = OSTickCount();
    const uint32_t spent = later - start;
    if (waitMs != VSNMP_POLL_DEFAULT && spent >= waitMs) return SNMP_ERR_NODATA;
    LoopWaits waits{};
    waits.callerLeftMs = waitMs == VSNMP_POLL_DEFAULT ? 0xFFFFFFFFu : waitMs - spent;
    waits.deadline = !heap_.empty();
    if (waits.deadline) {
      const uint32_t due = heap_.topDeadline();
      waits.untilDeadlineMs = Before(later, due) ? due - later : 0;
    }
    waits.sendsWaiting = !sendRing_.empty();
    if (waits.sendsWaiting) waits.untilSendMs = rate_.WaitMs(later);
    const uint32_t sleep = PollSleepMs(waits);
    if (sleep == 0) continue;
    if (!socket_.WaitReadable(sleep)) return VSNMP_POLL_SOCKET;
  }
}

uint32_t Poller::Events() const {
  return VSNMP_POLL_READABLE | (sendBlocked_ && !sendRing_.empty() ? VSNMP_POLL_WRITABLE : 0u);
}

uint32_t Poller::TimeoutMs() {
  if (active_ == 0 && ended_.empty() && receivedNext_ >= receivedCount_) {
    return VSNMP_POLL_DEFAULT;
  }
  if (!ended_.empty() || receivedNext_ < receivedCount_) return 0;
  if (!waiting_.empty() && requests_.hasFree()) return 0;
  const uint32_t now = OSTickCount();
  uint32_t ms = VSNMP_POLL_DEFAULT;
  // A send held back by a full buffer waits for the writable event, not
  // for time; one the rate holds back waits for the rate.
  if (!sendRing_.empty() && !sendBlocked_) ms = rate_.WaitMs(now);
  if (!heap_.empty()) {
    const uint32_t due = heap_.topDeadline();
    const uint32_t until = Before(now, due) ? due - now : 0;
    if (until < ms) ms = until;
  }
  return ms;
}

int32_t Poller::Process(VsnmpPollCallback callback, void* context) {
  for (;;) {
    VsnmpPollResult r;
    const int32_t status = Next(0, &r);
    if (status == SNMP_ERR_NODATA) return SNMP_OK;
    if (status != SNMP_OK) return status;
    callback(context, &r);
    if (TakeBreak()) return SNMP_OK;
  }
}

void Poller::Stats(VsnmpPollStats* out) const {
  *out = stats_;
  out->inFlight = inFlight_;
  out->waiting = waiting_.size();
  const size_t perSlot = requests_.bytesPerSlot() + 3 * sizeof(uint32_t) /* heap */ +
                         sizeof(uint32_t) /* send ring */;
  size_t walkBytes = walks_.size() * sizeof(WalkCursors) + freeWalks_.capacity() * sizeof(uint32_t);
  size_t cursorBytes = 0;
  for (const WalkCursors& w : walks_) cursorBytes += w.arcs.capacity() * sizeof(uint32_t);
  walkBytes += cursorBytes;
  out->bytesPerRequest =
      perSlot + (walks_.empty() ? 0
                                : sizeof(WalkCursors) + sizeof(uint32_t) + cursorBytes / walks_.size());
  out->memoryBytes = sizeof(Poller) + targets_.capacity() * sizeof(Target) +
                     removed_.capacity() * sizeof(uint32_t) +
                     communities_.capacity() + operations_.capacity() * sizeof(Operation) +
                     names_.capacity() * sizeof(uint32_t) +
                     setValues_.capacity() * sizeof(SetValue) + byteStore_.capacity() +
                     requests_.capacity() * perSlot + walkBytes + waiting_.bytes() +
                     ended_.bytes() + sendBuffers_.capacity() +
                     static_cast<size_t>(kBatch) * kReceiveCapacity;
}

}  // namespace vsnmp::poll
