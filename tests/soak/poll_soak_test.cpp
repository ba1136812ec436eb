// The poller against the hostile agent farm: four pollers, each on a
// thread of its own with twelve agents of the farm (vsnmp-agent --agents
// --hostile, a process of its own) as its targets, run Gets, GetNexts and
// walks through the public C interface, restarting each target as its
// operation ends and cancelling a share of the walks, while every agent
// draws a fault for most requests. Checked throughout: every SNMP_OK
// binding carries the farm's name and value (a GetNext's and a walk
// step's name is the farm's next after the one asked); each started
// operation gets exactly one final result, and the run ends with every
// poller idle; attempts stay within each target's plan, round trips within
// its waits; waiting costs no CPU; descriptors and memory stay flat; each
// poller sent what its agents received.
//
// VANTSNMP_SOAK_SECONDS sets the duration (5 by default, for the plain
// suite); VANTSNMP_SOAK_SEED the seed; VANTSNMP_SOAK_WEIGHTS the farm's
// --hostile-weights, to single out faults.
//
// What each fault must come to, and why none can pass for a right answer:
// drop, delay-past, garbage, truncated, other-pdu, partial, bindings-21,
// toobig-nolist, wide-arc and empty-oid leave the request unanswered (a
// retry, or noResponse); duplicate and delay-long repeat or delay the right
// answer; wrong-id, wide-id, other-port, other-address, oversized-other and
// sibling come under another request-id or from another sender, and
// wide-id, wide-arc and sibling carry marked values, so taking one shows;
// late-earlier is always an answer the names tell apart; toobig-list and
// agent-error end a Get with the agent's error, a walk's column early.
// oversized is the one a poller may take: with a receive buffer above its
// 1100 to 1400 bytes, a single binding of 'x's under the right name is an
// answer like any other; such bindings are counted, not failed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "poll/vantsnmp_poll.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Arcs = std::vector<uint32_t>;

constexpr int kPollers = 4;
constexpr int kTargetsPerPoller = 12;
constexpr int kAgents = kPollers * kTargetsPerPoller;
// Held into a later wait, and past every wait a target's plan can make
// (3 x 40 + 2 x 120 = 360 ms).
constexpr const char* kDelays = "25-95,400-700";
// What a loaded machine may add beyond the waits.
constexpr double kSlackMs = 200;
constexpr double kSlackShare = 0.10;
// How long the end may take once no operation is started any more: the
// walks' deadline and a plan's waits.
constexpr uint32_t kWalkDeadlineMs = 8000;
constexpr int kDrainMs = 20000;
constexpr double kMaxWaitCpuShare = 0.10;
// The whole process, four pollers that mostly wait: one spinning would
// take a whole core.
constexpr double kMaxProcessCpuShare = 0.5;
constexpr long kRssMarginKb = 4096;
constexpr int kMaxFailures = 12;

// ---- The farm's data ----

const Arcs kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const Arcs kScalars = {1, 3, 6, 1, 4, 1, 200, 1};          // .N.0, N = 1..30
const Arcs kColumnBase = {1, 3, 6, 1, 4, 1, 200, 5, 1};    // .C.R, C = 1..3
const Arcs kMissing = {1, 3, 6, 1, 4, 1, 200, 3, 1, 0};
constexpr int kScalarCount = 30;
constexpr uint32_t kRows[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,          10,
                              11, 12, 13, 14, 15, 16, 17, 18, 2147483648u, 4294967295u};

Arcs Join(const Arcs& a, std::initializer_list<uint32_t> more) {
  Arcs out = a;
  out.insert(out.end(), more);
  return out;
}

std::string Dotted(const uint32_t* arcs, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) s += '.';
    s += std::to_string(arcs[i]);
  }
  return s;
}
std::string Dotted(const Arcs& a) { return Dotted(a.data(), a.size()); }

struct Value {
  uint8_t type = 0;
  uint32_t number = 0;
  std::string bytes;
  Arcs oid;
  bool agentName = false;  // sysName.0: "<address>:<port>" of the agent
};

// Everything the farm serves, by name, and the lines of its --mib file.
struct Truth {
  std::map<Arcs, Value> values;
  std::string mib;

  void Add(const Arcs& name, const Value& v, const std::string& text) {
    values[name] = v;
    mib += Dotted(name) + " " + text + "\n";
  }
};

Truth MakeTruth() {
  Truth t;
  Value sys;
  sys.type = SNMP_TYPE_OCTETSTRING;
  sys.agentName = true;
  t.Add(kSysName, sys, "string \"farm\"");
  for (int n = 1; n <= kScalarCount; ++n) {
    Value v;
    const uint32_t u = static_cast<uint32_t>(n);
    std::string text;
    switch (n % 7) {
      case 0:
        v.type = SNMP_TYPE_INTEGER;
        v.number = static_cast<uint32_t>(-n * 1000);
        text = "integer " + std::to_string(-n * 1000);
        break;
      case 1:
        v.type = SNMP_TYPE_OCTETSTRING;
        v.bytes = "value-" + std::to_string(n) + std::string(static_cast<size_t>(n * 3), 'q');
        text = "string \"" + v.bytes + "\"";
        break;
      case 2:
        v.type = SNMP_TYPE_COUNTER;
        v.number = u * 2654435761u;
        text = "counter " + std::to_string(v.number);
        break;
      case 3:
        v.type = SNMP_TYPE_GAUGE;
        v.number = u * 40503u;
        text = "gauge " + std::to_string(v.number);
        break;
      case 4:
        v.type = SNMP_TYPE_TIMETICKS;
        v.number = u * 360000u;
        text = "timeticks " + std::to_string(v.number);
        break;
      case 5:
        v.type = SNMP_TYPE_IPADDRESS;
        v.bytes = std::string{10, static_cast<char>(n), 0, 1};
        text = "ipaddress 10." + std::to_string(n) + ".0.1";
        break;
      default:
        v.type = SNMP_TYPE_OID;
        v.oid = {1, 3, 6, 1, 4, 1, 200, 9, u, 4294967295u};
        text = "oid " + Dotted(v.oid);
        break;
    }
    t.Add(Join(kScalars, {u, 0}), v, text);
  }
  for (uint32_t row : kRows) {
    Value a;
    a.type = SNMP_TYPE_INTEGER;
    a.number = row * 7u;
    t.Add(Join(kColumnBase, {1, row}), a,
          "integer " + std::to_string(static_cast<int32_t>(a.number)));
    Value b;
    b.type = SNMP_TYPE_OCTETSTRING;
    b.bytes = "row-" + std::to_string(row);
    t.Add(Join(kColumnBase, {2, row}), b, "string \"" + b.bytes + "\"");
    Value c;
    c.type = SNMP_TYPE_OID;
    c.oid = {1, 3, 6, 1, 4, 1, 200, 9, row};
    t.Add(Join(kColumnBase, {3, row}), c, "oid " + Dotted(c.oid));
  }
  return t;
}

bool StartsWith(const uint32_t* arcs, size_t count, const Arcs& prefix) {
  return count > prefix.size() && std::equal(prefix.begin(), prefix.end(), arcs);
}

// ---- The operations every poller defines ----

struct OpSpec {
  const char* label;
  uint32_t kind;
  std::vector<Arcs> names;
  VsnmpPollWalkLimits limits{0, 0, kWalkDeadlineMs, 0};  // walks only
  bool tight = false;  // limits that a walk meets
};

std::vector<OpSpec> Operations() {
  const uint32_t none = 0;
  const VsnmpPollWalkLimits open{none, none, kWalkDeadlineMs, 0};
  auto col = [](uint32_t c) { return Join(kColumnBase, {c}); };
  auto scalar = [](uint32_t n) { return Join(kScalars, {n, 0}); };
  std::vector<OpSpec> ops = {
      {"get sysName", VSNMP_POLL_GET, {kSysName}},
      {"get scalars", VSNMP_POLL_GET, {scalar(3), scalar(7), scalar(12), kSysName}},
      {"get wide rows", VSNMP_POLL_GET, {Join(kColumnBase, {2, 4294967295u}),
                                         Join(kColumnBase, {3, 2147483648u}), scalar(1)}},
      {"get missing", VSNMP_POLL_GET, {scalar(5), kMissing}},
      {"next scalar", VSNMP_POLL_GETNEXT, {Join(kScalars, {5})}},
      {"next rows", VSNMP_POLL_GETNEXT, {scalar(9), Join(kColumnBase, {1, 18}),
                                         Join(kColumnBase, {3, 2147483648u})}},
      {"next past the end", VSNMP_POLL_GETNEXT, {Join(kColumnBase, {3, 4294967295u})}},
      {"walk column", VSNMP_POLL_WALK, {col(2)}, open},
      {"walk table", VSNMP_POLL_WALK, {col(1), col(2), col(3)}, open},
      {"walk scalars", VSNMP_POLL_WALK, {kScalars}, open},
      {"walk 5 bindings", VSNMP_POLL_WALK, {col(1)}, {none, 5, kWalkDeadlineMs, 0}, true},
      {"walk 3 requests", VSNMP_POLL_WALK, {col(3), col(1)}, {3, none, kWalkDeadlineMs, 0},
       true},
      {"walk 60 ms", VSNMP_POLL_WALK, {kScalars, col(2)}, {none, none, 60, 0}, true},
  };
  return ops;
}

// ---- Counts ----

struct Tally {
  std::map<std::pair<uint32_t, int32_t>, uint64_t> finals;  // by operation, status
  std::map<int32_t, uint64_t> bindingStatus;                   // of every binding
  uint64_t started = 0, finalCount = 0, results = 0, bindingsChecked = 0, errorBindings = 0;
  uint64_t oversizedTaken = 0, cancelsAsked = 0, cancelsIdle = 0, held = 0;
  uint64_t wrong = 0, overdue = 0, overPlan = 0, lost = 0, extra = 0;
  double waitWallMs = 0, waitCpuMs = 0;
  std::vector<std::string> failures;
  void Fail(uint64_t* counter, const std::string& text) {
    ++*counter;
    if (failures.size() < kMaxFailures) failures.push_back(text);
  }
};

std::string StatusName(int32_t s) {
  switch (s) {
    case SNMP_OK: return "SNMP_OK";
    case SNMP_AGENT_ERR_BASE + 1: return "agent tooBig";
    case SNMP_AGENT_ERR_BASE + 2: return "agent noSuchName";
    case SNMP_AGENT_ERR_BASE + 3: return "agent badValue";
    case SNMP_AGENT_ERR_BASE + 5: return "agent genErr";
    case SNMP_ERR_NORESPONSE: return "NORESPONSE";
    case VSNMP_POLL_SKIPPED: return "SKIPPED";
    case VSNMP_POLL_CANCELLED: return "CANCELLED";
    case VSNMP_POLL_LIMIT: return "LIMIT";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(s));
      return text;
    }
  }
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// ---- One poller and its targets ----

class PollWorker {
 public:
  PollWorker(int index, const Truth& truth, const std::vector<std::string>& agents,
             uint64_t seed)
      : index_(index), truth_(truth), agents_(agents), random_(seed), ops_(Operations()) {}
  ~PollWorker() {
    if (poller_ != nullptr) VsnmpPollDestroy(poller_);
  }
  PollWorker(const PollWorker&) = delete;
  PollWorker& operator=(const PollWorker&) = delete;

  // Makes the poller, its targets and its operations; false on a failure,
  // reported.
  bool Prepare() {
    VsnmpPollConfig config;
    VsnmpPollConfigInit(&config);
    config.maxInFlight = 64;
    // One poller remembers targets that used all their attempts.
    config.holdMs = index_ == kPollers - 1 ? 300 : 0;
    EXPECT_EQ(VsnmpPollCreate(&config, &poller_), SNMP_OK);
    if (poller_ == nullptr) return false;
    static const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};
    for (size_t i = 0; i < agents_.size(); ++i) {
      Target t;
      t.waits.tries = static_cast<uint32_t>(Pick(0, 3));
      t.waits.retries = static_cast<uint32_t>(t.waits.tries == 0 ? Pick(1, 2) : Pick(0, 2));
      t.waits.shortWaitMs = static_cast<uint32_t>(Pick(20, 40));
      t.waits.longWaitMs = static_cast<uint32_t>(Pick(60, 120));
      t.name = agents_[i];
      VsnmpPollTarget target{};
      EXPECT_EQ(VsnmpPollParseAddress(agents_[i].c_str(), 161, &target.address), SNMP_OK);
      target.waits = t.waits;
      target.community = kCommunity;
      target.communityLength = sizeof kCommunity;
      target.user = reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
      uint32_t index = 0;
      EXPECT_EQ(VsnmpPollAddTarget(poller_, &target, &index), SNMP_OK);
      if (index != i) return false;
      // Room for any name, so that a walk's cursors never allocate.
      t.cursor.resize(VSNMP_POLL_MAX_NAMES);
      for (Arcs& c : t.cursor) c.reserve(VSNMP_POLL_MAX_ARCS);
      targets_.push_back(std::move(t));
    }
    for (OpSpec& op : ops_) {
      std::vector<VsnmpPollName> names;
      for (const Arcs& a : op.names) {
        names.push_back(VsnmpPollName{a.data(), static_cast<uint32_t>(a.size()), 0});
      }
      uint32_t number = 0;
      const int32_t status =
          op.kind == VSNMP_POLL_WALK
              ? VsnmpPollDefineWalk(poller_, names.data(), static_cast<uint32_t>(names.size()),
                                    &op.limits, &number)
              : VsnmpPollDefine(poller_, op.kind, names.data(),
                                static_cast<uint32_t>(names.size()), &number);
      EXPECT_EQ(status, SNMP_OK) << op.label;
      numbers_.push_back(number);
    }
    return !testing::Test::HasFailure();
  }

  // Until stop, then until every operation has ended. Pollers 0 and 2
  // pull results with VsnmpPollNext; 1 and 3 take them in VsnmpPollRun's
  // callback, which restarts the target there.
  void Run(const std::atomic<bool>& stop) {
    for (uint32_t t = 0; t < targets_.size(); ++t) StartSome(t);
    const bool pull = index_ % 2 == 0;
    Clock::time_point drainEnd{};
    for (;;) {
      const bool stopping = stop.load(std::memory_order_relaxed);
      if (stopping && !stopping_) {
        stopping_ = true;
        drainEnd = Clock::now() + std::chrono::milliseconds(kDrainMs);
      }
      if (stopping_ && Clock::now() > drainEnd) {
        for (uint32_t t = 0; t < targets_.size(); ++t) {
          if (targets_[t].running) {
            tally_.Fail(&tally_.lost, "poller " + std::to_string(index_) + " target " +
                                          std::to_string(t) + " (" +
                                          ops_[targets_[t].op].label +
                                          ") has no final result after the end");
          }
        }
        break;
      }
      const uint64_t before = tally_.results;
      const double cpu = ThreadCpuMs();
      const Clock::time_point start = Clock::now();
      int32_t status = 0;
      if (pull) {
        VsnmpPollResult r{};
        status = VsnmpPollNext(poller_, 20, &r);
        if (status == SNMP_OK) Handle(r);
      } else {
        status = VsnmpPollRun(poller_, 20, &PollWorker::OnResult, this);
      }
      const double wall = MsSince(start);
      // A call that handed nothing out only waited (refused datagrams
      // aside): its CPU is the waiting's.
      if (tally_.results == before && wall >= 5) {
        tally_.waitWallMs += wall;
        tally_.waitCpuMs += ThreadCpuMs() - cpu;
      }
      if (status == VSNMP_POLL_IDLE) {
        if (stopping_) break;
      } else if (status != SNMP_OK && status != SNMP_ERR_NODATA) {
        tally_.Fail(&tally_.extra, "VsnmpPoll" + std::string(pull ? "Next" : "Run") +
                                       " returned " + StatusName(status));
        break;
      }
      CancelDue();
    }
    for (uint32_t t = 0; t < targets_.size(); ++t) {
      if (targets_[t].running) ++tally_.lost;
    }
    VsnmpPollGetStats(poller_, &stats_);
    VsnmpPollResult r{};
    idleAtEnd_ = VsnmpPollNext(poller_, 0, &r) == VSNMP_POLL_IDLE;
  }

  const Tally& tally() const { return tally_; }
  const VsnmpPollStats& stats() const { return stats_; }
  bool idleAtEnd() const { return idleAtEnd_; }
  const std::vector<std::string>& agents() const { return agents_; }

 private:
  struct Target {
    std::string name;  // "<address>:<port>", its sysName.0
    VsnmpPollWaits waits{};
    bool running = false;
    bool cancelAsked = false;
    uint32_t op = 0;
    Clock::time_point last;      // the start, or the last result
    Clock::time_point cancelAt;  // max: none
    uint64_t bindings = 0;       // handed out by this walk
    std::vector<Arcs> cursor;    // per column: the last name, or the column
  };

  static void OnResult(void* context, const VsnmpPollResult* r) {
    static_cast<PollWorker*>(context)->Handle(*r);
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Where(uint32_t t) const {
    return "poller " + std::to_string(index_) + " target " + std::to_string(t) + " (" +
           targets_[t].name + ", " + ops_[targets_[t].op].label + ")";
  }

  void StartSome(uint32_t t) {
    Target& target = targets_[t];
    target.op = static_cast<uint32_t>(Pick(0, static_cast<int>(ops_.size()) - 1));
    const OpSpec& op = ops_[target.op];
    for (size_t c = 0; c < op.names.size(); ++c) {
      target.cursor[c].assign(op.names[c].begin(), op.names[c].end());
    }
    target.bindings = 0;
    target.cancelAsked = false;
    target.cancelAt = Clock::time_point::max();
    if (op.kind == VSNMP_POLL_WALK && Pick(0, 4) == 0) {
      target.cancelAt = Clock::now() + std::chrono::milliseconds(Pick(0, 150));
    }
    target.last = Clock::now();
    const int32_t status = VsnmpPollStart(poller_, t, numbers_[target.op]);
    if (status != SNMP_OK) {
      tally_.Fail(&tally_.extra, Where(t) + ": VsnmpPollStart gave " + StatusName(status));
      return;
    }
    target.running = true;
    ++tally_.started;
  }

  void CancelDue() {
    const Clock::time_point now = Clock::now();
    for (uint32_t t = 0; t < targets_.size(); ++t) {
      Target& target = targets_[t];
      if (!target.running || target.cancelAsked || target.cancelAt > now) continue;
      target.cancelAt = Clock::time_point::max();
      const int32_t status = VsnmpPollCancel(poller_, t);
      if (status == SNMP_OK) {
        target.cancelAsked = true;
        ++tally_.cancelsAsked;
      } else if (status == VSNMP_POLL_IDLE) {
        ++tally_.cancelsIdle;  // its final result is on its way out
      } else {
        tally_.Fail(&tally_.extra, Where(t) + ": VsnmpPollCancel gave " + StatusName(status));
      }
    }
  }

  // The waits of the first `sends` sends of the target's plan.
  static double WaitsOf(const VsnmpPollWaits& w, uint32_t sends) {
    double total = 0;
    for (uint32_t i = 0; i < sends; ++i) total += i < w.tries ? w.shortWaitMs : w.longWaitMs;
    return total;
  }

  void Handle(const VsnmpPollResult& r) {
    ++tally_.results;
    if (r.target >= targets_.size()) {
      tally_.Fail(&tally_.extra, "a result for no target: " + std::to_string(r.target));
      return;
    }
    const uint32_t t = r.target;
    Target& target = targets_[t];
    if (r.user != reinterpret_cast<void*>(static_cast<uintptr_t>(t + 1))) {
      tally_.Fail(&tally_.extra, Where(t) + ": a result with another target's user pointer");
    }
    if (!target.running) {
      tally_.Fail(&tally_.extra, Where(t) + ": a result after its final one (status " +
                                     StatusName(r.status) + ")");
      return;
    }
    const OpSpec& op = ops_[target.op];
    const bool final = (r.flags & VSNMP_POLL_FINAL) != 0;
    const bool held = (r.flags & VSNMP_POLL_HELD) != 0;
    if (held) ++tally_.held;
    const uint32_t plan = held ? 1 : target.waits.tries + target.waits.retries;
    if (r.attempts > plan) {
      tally_.Fail(&tally_.overPlan, Where(t) + ": " + std::to_string(r.attempts) +
                                        " attempts, the plan has " + std::to_string(plan));
    }
    // The round trip of the request answered, and the time since the last
    // result (or the start): neither beyond the waits of the plan. A walk
    // may send twice between two results: after tooBig, halves.
    const double planWaits = WaitsOf(target.waits, plan);
    const double since = MsSince(target.last);
    target.last = Clock::now();
    const double allowed =
        planWaits * (op.kind == VSNMP_POLL_WALK ? 2 : 1) * (1 + kSlackShare) + kSlackMs;
    if (r.roundTripMs > WaitsOf(target.waits, r.attempts) * (1 + kSlackShare) + kSlackMs ||
        since > allowed) {
      char text[256];
      std::snprintf(text, sizeof text,
                    ": round trip %u ms over %u attempts, %.0f ms since the last result; "
                    "the plan's waits %.0f ms, status %s",
                    r.roundTripMs, r.attempts, since, planWaits, StatusName(r.status).c_str());
      tally_.Fail(&tally_.overdue, Where(t) + text);
    }
    if (op.kind != VSNMP_POLL_WALK && !final) {
      tally_.Fail(&tally_.extra, Where(t) + ": a Get or GetNext result that is not final");
    }
    // The values of a result that is not SNMP_OK (an agent's error, a
    // walk's end) are not the farm's: counted, not checked.
    if (r.status == SNMP_OK) {
      for (uint32_t i = 0; i < r.bindingCount; ++i) CheckBinding(t, r, r.bindings[i]);
    } else {
      tally_.errorBindings += r.bindingCount;
    }
    if (op.kind == VSNMP_POLL_WALK) {
      target.bindings += r.bindingCount;
      if (op.limits.maxBindings != 0 && target.bindings > op.limits.maxBindings) {
        tally_.Fail(&tally_.wrong, Where(t) + ": " + std::to_string(target.bindings) +
                                       " bindings past the limit");
      }
    }
    if (!final) return;
    target.running = false;
    ++tally_.finalCount;
    ++tally_.finals[{target.op, r.status}];
    if (target.cancelAsked && r.status != VSNMP_POLL_CANCELLED) {
      tally_.Fail(&tally_.wrong, Where(t) + ": cancelled, but the final status is " +
                                     StatusName(r.status));
    } else if (!target.cancelAsked && r.status == VSNMP_POLL_CANCELLED) {
      tally_.Fail(&tally_.wrong, Where(t) + ": CANCELLED, never cancelled");
    }
    if (r.status == VSNMP_POLL_LIMIT && !op.tight) {
      tally_.Fail(&tally_.wrong, Where(t) + ": LIMIT on a walk whose limits are out of reach");
    }
    if (!stopping_) StartSome(t);
  }

  // Allocates nothing unless it fails: the memory check at the end is of
  // the poller, not of this.
  void CheckBinding(uint32_t t, const VsnmpPollResult& r, const VsnmpPollBinding& b) {
    Target& target = targets_[t];
    const OpSpec& op = ops_[target.op];
    ++tally_.bindingStatus[b.status];
    if (b.status != SNMP_OK) return;
    ++tally_.bindingsChecked;
    auto got = [&] { return Dotted(b.name, b.nameCount); };
    if (b.column >= op.names.size()) {
      tally_.Fail(&tally_.wrong, Where(t) + ": binding " + got() + " of column " +
                                     std::to_string(b.column));
      return;
    }
    const Arcs* expected = nullptr;
    const Value* value = nullptr;
    if (op.kind == VSNMP_POLL_GET) {
      expected = &op.names[b.column];
      const auto it = truth_.values.find(*expected);
      if (it != truth_.values.end()) value = &it->second;
    } else {
      const Arcs& asked = op.kind == VSNMP_POLL_WALK ? target.cursor[b.column]
                                                     : op.names[b.column];
      const auto next = truth_.values.upper_bound(asked);
      if (next != truth_.values.end()) {
        expected = &next->first;
        value = &next->second;
      }
      if (op.kind == VSNMP_POLL_WALK &&
          !StartsWith(b.name, b.nameCount, op.names[b.column])) {
        tally_.Fail(&tally_.wrong, Where(t) + ": walk binding " + got() +
                                       " outside the column " + Dotted(op.names[b.column]));
        return;
      }
      // On from what was read, right or wrong, so that one wrong row is
      // reported once, not with every row after it.
      if (op.kind == VSNMP_POLL_WALK) {
        target.cursor[b.column].assign(b.name, b.name + b.nameCount);
      }
    }
    if (expected == nullptr ||
        !std::equal(b.name, b.name + b.nameCount, expected->begin(), expected->end())) {
      tally_.Fail(&tally_.wrong, Where(t) + ": binding " + got() + ", the farm's is " +
                                     (expected == nullptr ? "none" : Dotted(*expected)) +
                                     " (attempts " + std::to_string(r.attempts) + ")");
      return;
    }
    if (value == nullptr) {
      tally_.Fail(&tally_.wrong, Where(t) + ": " + got() + " is not the farm's");
      return;
    }
    const Value& v = *value;
    const std::string_view bytes(reinterpret_cast<const char*>(b.bytes), b.byteCount);
    if (b.type == SNMP_TYPE_OCTETSTRING && r.bindingCount == 1 && b.byteCount >= 1100 &&
        b.byteCount <= 1400 && bytes.find_first_not_of('x') == std::string_view::npos) {
      ++tally_.oversizedTaken;
      return;
    }
    bool right = b.type == v.type;
    switch (v.type) {
      case SNMP_TYPE_OCTETSTRING:
      case SNMP_TYPE_IPADDRESS:
        right = right && bytes == std::string_view(v.agentName ? target.name : v.bytes);
        break;
      case SNMP_TYPE_OID:
        right = right && std::equal(b.oidValue, b.oidValue + b.oidCount, v.oid.begin(),
                                    v.oid.end());
        break;
      default:
        right = right && b.intValue == v.number;
        break;
    }
    if (!right) {
      char text[200];
      std::snprintf(text, sizeof text, ": %s read type 0x%02X int %u oid of %u \"%.*s\"",
                    got().c_str(), b.type, b.intValue, b.oidCount,
                    static_cast<int>(std::min<size_t>(bytes.size(), 40)), bytes.data());
      tally_.Fail(&tally_.wrong, Where(t) + text);
    }
  }

  int index_;
  const Truth& truth_;
  std::vector<std::string> agents_;
  std::mt19937_64 random_;
  std::vector<OpSpec> ops_;
  std::vector<uint32_t> numbers_;
  std::vector<Target> targets_;
  VsnmpPoller* poller_ = nullptr;
  bool stopping_ = false;
  bool idleAtEnd_ = false;
  Tally tally_;
  VsnmpPollStats stats_{};
};

// ---- The process ----

int OpenDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// vsnmp-agent --agents --hostile as a child process, its output read
// through a pipe.
class HostileFarm {
 public:
  // The farm ends by itself after `seconds`, should this process die
  // before it stops the farm.
  HostileFarm(const std::string& dir, const std::string& mib, uint64_t seed, long seconds)
      : targets_(dir + "/targets"), counts_(dir + "/counts") {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = {VSNMP_AGENT_PROGRAM, "--agents", std::to_string(kAgents),
                                     "--consecutive-ports", "--port", "0", "--threads", "4",
                                     "--mib", mib, "--hostile", std::to_string(seed),
                                     "--hostile-delays", kDelays, "--targets", targets_,
                                     "--counts", counts_, "--seconds",
                                     std::to_string(seconds)};
    if (const char* w = std::getenv("VANTSNMP_SOAK_WEIGHTS")) {
      args.push_back("--hostile-weights");
      args.push_back(w);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = fdopen(pipeFds[0], "r");
    char line[256];
    if (pid_ > 0 && std::fgets(line, sizeof line, out_) != nullptr &&
        std::strstr(line, "agents listening on") != nullptr) {
      std::ifstream in(targets_);
      std::string agent;
      while (in >> agent) agents_.push_back(agent);
    }
  }
  ~HostileFarm() { Stop(); }
  HostileFarm(const HostileFarm&) = delete;
  HostileFarm& operator=(const HostileFarm&) = delete;

  const std::vector<std::string>& agents() const { return agents_; }

  // Stops the farm; returns its closing lines, and fills what each agent
  // received and the faults drawn in all.
  std::string Stop() {
    std::string rest;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      char line[256];
      while (out_ != nullptr && std::fgets(line, sizeof line, out_) != nullptr) rest += line;
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      std::ifstream in(counts_);
      std::string text;
      while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::string agent;
        uint64_t received = 0;
        fields >> agent >> received;
        received_[agent] = received;
      }
      std::remove(counts_.c_str());
      std::remove(targets_.c_str());
    }
    if (out_ != nullptr) {
      std::fclose(out_);
      out_ = nullptr;
    }
    return rest;
  }

  uint64_t Received(const std::string& agent) const {
    const auto it = received_.find(agent);
    return it == received_.end() ? 0 : it->second;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  std::string targets_, counts_;
  std::vector<std::string> agents_;
  std::map<std::string, uint64_t> received_;
};

double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atof(text) : fallback;
}

TEST(PollSoak, FourPollersAgainstTheHostileFarm) {
  const double seconds = EnvNumber("VANTSNMP_SOAK_SECONDS", 5);
  const auto seed = static_cast<uint64_t>(EnvNumber("VANTSNMP_SOAK_SEED", 20261225));
  const Truth truth = MakeTruth();

  char dir[] = "/tmp/vantsnmp-poll-soak-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string mib = std::string(dir) + "/farm.mib";
  {
    std::ofstream(mib) << truth.mib;
  }
  HostileFarm farm(dir, mib, seed, static_cast<long>(seconds) + kDrainMs / 1000 + 60);
  ASSERT_EQ(farm.agents().size(), static_cast<size_t>(kAgents)) << "vsnmp-agent did not start";

  std::vector<std::unique_ptr<PollWorker>> workers;
  for (int p = 0; p < kPollers; ++p) {
    const auto first = farm.agents().begin() + p * kTargetsPerPoller;
    workers.push_back(std::make_unique<PollWorker>(
        p, truth, std::vector<std::string>(first, first + kTargetsPerPoller),
        seed * 31 + static_cast<uint64_t>(p)));
    ASSERT_TRUE(workers.back()->Prepare());
  }
  std::atomic<bool> stop{false};
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (auto& w : workers) {
    PollWorker* worker = w.get();
    threads.emplace_back([worker, &stop] { worker->Run(stop); });
  }
  // Descriptors and memory after a warm-up, when every poller has met
  // every path, against the same at the end, while they still run.
  const auto total = std::chrono::duration<double>(seconds);
  std::this_thread::sleep_for(total * 0.25);
  const int fdsWarm = OpenDescriptors();
  const long rssWarm = ResidentKb();
  std::this_thread::sleep_for(total * 0.75);
  const int fdsEnd = OpenDescriptors();
  const long rssEnd = ResidentKb();
  stop.store(true);
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  // The last requests sent have reached the farm's sockets by now; give
  // its threads a moment to count them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string farmReport = farm.Stop();
  std::remove(mib.c_str());
  rmdir(dir);

  // ---- The table ----
  std::printf("poll soak: %.1f s, %d pollers of %d targets, seed %" PRIu64 "\n", wall, kPollers,
              kTargetsPerPoller, seed);
  std::printf("farm (%s):\n%s", VSNMP_AGENT_PROGRAM, farmReport.c_str());
  std::printf("%-7s %9s %9s %9s %8s %8s %7s %6s %7s %7s %6s %6s %8s %8s\n", "poller", "sent",
              "farm got", "answers", "noResp", "received", "late", "dups", "foreign", "undec",
              "mism", "overs", "started", "finals");
  Tally all;
  double waitWall = 0, waitCpu = 0;
  std::vector<std::string> failures;
  for (auto& w : workers) {
    const Tally& t = w->tally();
    const VsnmpPollStats& s = w->stats();
    uint64_t farmGot = 0;
    for (const std::string& a : w->agents()) farmGot += farm.Received(a);
    const int index = static_cast<int>(&w - &workers[0]);
    std::printf("%-7d %9" PRIu64 " %9" PRIu64 " %9" PRIu64 " %8" PRIu64 " %8" PRIu64
                " %7" PRIu64 " %6" PRIu64 " %7" PRIu64 " %7" PRIu64 " %6" PRIu64 " %6" PRIu64
                " %8" PRIu64 " %8" PRIu64 "\n",
                index, s.sent, farmGot, s.answers, s.noResponse, s.received, s.late,
                s.duplicates, s.foreign, s.undecodable, s.mismatched, s.oversized, t.started,
                t.finalCount);
    EXPECT_EQ(s.sent, farmGot) << "poller " << index << ": sent, and what its agents received";
    EXPECT_EQ(t.started, t.finalCount) << "poller " << index;
    EXPECT_TRUE(w->idleAtEnd()) << "poller " << index << " is not idle at the end";
    EXPECT_EQ(s.inFlight, 0u) << "poller " << index;
    EXPECT_EQ(s.waiting, 0u) << "poller " << index;
    for (auto& [k, v] : t.finals) all.finals[k] += v;
    for (auto& [k, v] : t.bindingStatus) all.bindingStatus[k] += v;
    all.started += t.started;
    all.finalCount += t.finalCount;
    all.results += t.results;
    all.bindingsChecked += t.bindingsChecked;
    all.errorBindings += t.errorBindings;
    all.oversizedTaken += t.oversizedTaken;
    all.cancelsAsked += t.cancelsAsked;
    all.cancelsIdle += t.cancelsIdle;
    all.held += t.held;
    all.wrong += t.wrong;
    all.overdue += t.overdue;
    all.overPlan += t.overPlan;
    all.lost += t.lost;
    all.extra += t.extra;
    waitWall += t.waitWallMs;
    waitCpu += t.waitCpuMs;
    failures.insert(failures.end(), t.failures.begin(), t.failures.end());
  }
  const std::vector<OpSpec> ops = Operations();
  std::printf("final results by operation:\n");
  for (auto& [k, v] : all.finals) {
    std::printf("  %-20s %-18s %8" PRIu64 "\n", ops[k.first].label, StatusName(k.second).c_str(),
                v);
  }
  // The same by kind of operation, the statuses in groups.
  std::printf("%-8s %8s %8s %8s %8s %8s %8s %8s\n", "kind", "finals", "SNMP_OK", "agent",
              "noResp", "cancel", "limit", "other");
  for (const char* kind : {"get", "next", "walk"}) {
    uint64_t row[7] = {};
    for (auto& [k, v] : all.finals) {
      if (std::string_view(ops[k.first].label).rfind(kind, 0) != 0) continue;
      const int32_t st = k.second;
      const int group = st == SNMP_OK                 ? 1
                        : SNMP_IS_AGENT_CLASS(st)     ? 2
                        : st == SNMP_ERR_NORESPONSE   ? 3
                        : st == VSNMP_POLL_CANCELLED  ? 4
                        : st == VSNMP_POLL_LIMIT      ? 5
                                                      : 6;
      row[0] += v;
      row[group] += v;
    }
    std::printf("%-8s", kind);
    for (uint64_t n : row) std::printf(" %8" PRIu64, n);
    std::printf("\n");
  }
  std::printf("bindings by status:");
  for (auto& [k, v] : all.bindingStatus) std::printf(" %s %" PRIu64, StatusName(k).c_str(), v);
  const double waitShare = waitWall > 0 ? waitCpu / waitWall : 0;
  std::printf("\nresults %" PRIu64 ", bindings checked %" PRIu64 " (oversized answers taken %" PRIu64
              "), bindings of other results %" PRIu64 ", held results %" PRIu64 ", cancels %" PRIu64
              " (%" PRIu64 " too late)\n",
              all.results, all.bindingsChecked, all.oversizedTaken, all.errorBindings, all.held,
              all.cancelsAsked, all.cancelsIdle);
  std::printf("wrong %" PRIu64 ", past their waits %" PRIu64 ", attempts over the plan %" PRIu64
              ", lost %" PRIu64 ", extra %" PRIu64 "\n",
              all.wrong, all.overdue, all.overPlan, all.lost, all.extra);
  std::printf("CPU: process %.2f s in %.1f s (%.1f%% of one core); while only waiting %.2f%% of "
              "%.1f s\n",
              cpu, wall, 100 * cpu / wall, 100 * waitShare, waitWall / 1000);
  std::printf("descriptors %d -> %d; resident memory %ld kB after warm-up -> %ld kB at the end\n",
              fdsWarm, fdsEnd, rssWarm, rssEnd);
  for (const std::string& f : failures) std::printf("FAILURE: %s\n", f.c_str());
  std::fflush(stdout);

  EXPECT_GT(all.started, 0u);
  EXPECT_GT(all.bindingsChecked, 0u);
  EXPECT_EQ(all.wrong, 0u);
  EXPECT_EQ(all.overdue, 0u);
  EXPECT_EQ(all.overPlan, 0u);
  EXPECT_EQ(all.lost, 0u);
  EXPECT_EQ(all.extra, 0u);
  EXPECT_LT(waitShare, kMaxWaitCpuShare);
  EXPECT_LT(cpu / wall, kMaxProcessCpuShare);
  EXPECT_EQ(fdsEnd, fdsWarm);
  EXPECT_LE(rssEnd - rssWarm, kRssMarginKb);
}

}  // namespace
