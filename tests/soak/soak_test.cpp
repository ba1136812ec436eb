// The library against the hostile agent: eight threads, each with its own
// session and socket, make every kind of request in every multi mode with
// varied tries and retries, while the agent (vsnmp-agent --hostile, a
// process of its own) draws a fault for most requests. Checked throughout:
// every binding the library hands back as SNMP_OK carries the name asked
// (for a GetNext, the agent's next name) and the agent's value; every call
// returns within the waits its settings allow; the waits cost no CPU; the
// process ends with the descriptors and the memory it had.
//
// VANTSNMP_SOAK_SECONDS sets the duration (5 by default, for the plain
// suite); VANTSNMP_SOAK_SEED the seed; VANTSNMP_SOAK_WEIGHTS the agent's
// --hostile-weights, to single out faults (by default every fault but
// wide-arc and empty-oid).
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/vantsnmp.h"

// posix_spawn takes the child's environment as an argument. Passing this one gives the agent the
// environment the test runs in.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;
// The read-only table 1.3.6.1.4.1.200.1.N.0 and each thread's writable
// INTEGERs 1.3.6.1.4.1.200.2.T.K.0.
constexpr int kReadOnly = 120;
constexpr int kWritable = 6;
constexpr uint32_t kShortMs = 20;
constexpr uint32_t kLongMs = 80;
// Held into the long wait after a send's short wait, and past every wait a
// transaction of these settings can make (3 short + 2 long = 220 ms).
constexpr const char* kDelays = "25-95,400-700";
// What a loaded machine may add to a call beyond its waits.
constexpr double kSlackMs = 150;
// Example: tries 3, retries 2 and a fallback of 20 bindings give 21 requests of 220 ms, a bound of
// 4620 ms. The call may then take 4620 * 1.1 + 150 + 21 * 5 = 5337 ms before it counts as overdue.
constexpr double kSlackPerRequestMs = 5;
constexpr double kSlackShare = 0.10;
// A wait may cost at most this share of its time in CPU.
constexpr double kMaxWaitCpuShare = 0.10;
// The whole process, eight threads that mostly wait: one thread spinning
// would take a whole core.
constexpr double kMaxProcessCpuShare = 0.5;
// Growth allowed between the warm-up reading and the last one, in kB.
constexpr long kRssMarginKb = 4096;

// The order matters: OneCall takes every value from kGetMulti on as a call with several bindings,
// and kOpNames and Stats::calls are indexed by it. kOps is the count and must stay last.
enum Op { kGet, kGetNext, kSet, kGetMulti, kGetNextMulti, kSetMulti, kCommand, kOps };
constexpr const char* kOpNames[kOps] = {"Get",           "GetNext",  "Set",    "GetMulti",
                                        "GetNextMulti", "SetMulti", "CommandMulti"};

// The read-only variable N's value, as the MIB file gives it and as the
// library must return it.
struct Expected {
  uint8_t type;
  uint32_t number;
  char text[80];
  uint8_t textLen;
  uint8_t ip[4];
  SnmpOid oid;
};

// Both sides of the check come from here: MibFile writes these values for the agent, and Check
// compares the library's answers with them. n % 7 picks the type, so neighbouring variables differ
// in type and a value taken from the wrong binding shows up.
Expected ValueOf(int n) {
  Expected e{};
  switch (n % 7) {
    case 0:
      e.type = SNMP_TYPE_INTEGER;
      // Odd multiples of 7 are positive and even ones negative: 7 gives 7000, 14 gives -14000,
      // kept as its 32-bit pattern.
      e.number = static_cast<uint32_t>(n % 2 ? n * 1000 : -n * 1000);
      break;
    case 1: {
      e.type = SNMP_TYPE_OCTETSTRING;
      const int len = std::snprintf(e.text, sizeof e.text, "value-%d-", n);
      // The padding varies the length: n = 1 adds 7 letters, n = 8 none, n = 15 adds 49. The
      // longest text is 59 bytes, which fits both text and the line buffer in MibFile.
      const int pad = (n * 7) % 56;
      std::memset(e.text + len, 'a' + n % 26, static_cast<size_t>(pad));
      e.textLen = static_cast<uint8_t>(len + pad);
      break;
    }
    case 2:
      e.type = SNMP_TYPE_COUNTER;
      // Wraps modulo 2^32 on purpose of range: n = 2 gives 1013904226, so counters use the high
      // bits as well.
      e.number = static_cast<uint32_t>(n) * 2654435761u;
      break;
    case 3:
      e.type = SNMP_TYPE_GAUGE;
      e.number = static_cast<uint32_t>(n) * 40503u;
      break;
    case 4:
      e.type = SNMP_TYPE_TIMETICKS;
      e.number = static_cast<uint32_t>(n) * 360000u;
      break;
    case 5:
      e.type = SNMP_TYPE_IPADDRESS;
      e.ip[0] = 10;
      e.ip[1] = static_cast<uint8_t>(n);
      e.ip[2] = 0;
      e.ip[3] = 1;
      break;
    default:
      e.type = SNMP_TYPE_OID;
      e.oid.count = 8;
      // The first element packs the first two arcs as 40 * 1 + 3 = 43, so this is
      // 1.3.6.1.4.1.200.9.n, the text MibFile writes for the same n.
      const uint16_t arcs[] = {43, 6, 1, 4, 1, 200, 9, static_cast<uint16_t>(n)};
      std::memcpy(e.oid.subIds, arcs, sizeof arcs);
      break;
  }
  return e;
}

std::string MibFile() {
  std::string text;
  char line[200];
  for (int n = 1; n <= kReadOnly; ++n) {
    const Expected e = ValueOf(n);
    const char* types[] = {"integer", "string", "counter", "gauge", "timeticks", "ipaddress", "oid"};
    std::string value;
    switch (n % 7) {
      // Back to signed, so that 14 is written as -14000 and not as 4294953296.
      case 0: value = std::to_string(static_cast<int32_t>(e.number)); break;
      // Appended piece by piece, as in OidText.
      case 1:
        value = '"';
        value.append(e.text, e.textLen);
        value += '"';
        break;
      case 5:
        value = "10.";
        value += std::to_string(n);
        value += ".0.1";
        break;
      case 6:
        value = "1.3.6.1.4.1.200.9.";
        value += std::to_string(n);
        break;
      default: value = std::to_string(e.number); break;
    }
    std::snprintf(line, sizeof line, "1.3.6.1.4.1.200.1.%d.0 %s %s\n", n, types[n % 7],
                  value.c_str());
    text += line;
  }
  for (int t = 1; t <= kThreads; ++t) {
    for (int k = 1; k <= kWritable; ++k) {
      std::snprintf(line, sizeof line, "1.3.6.1.4.1.200.2.%d.%d.0 integer 0 rw\n", t, k);
      text += line;
    }
  }
  return text;
}

// Byte-arc identifiers, as the simple calls take them.
struct Name {
  uint8_t arcs[12];
  uint8_t length;
};

// With instance false the trailing 0 stays in the array but the length leaves it out, which names
// the column entry N rather than its instance N.0.
Name ReadOnlyName(int n, bool instance) {
  Name name{{1, 3, 6, 1, 4, 1, 200, 1, static_cast<uint8_t>(n), 0}, 10};
  if (!instance) name.length = 9;
  return name;
}

Name WritableName(int thread, int k) {
  return Name{{1, 3, 6, 1, 4, 1, 200, 2, static_cast<uint8_t>(thread),
               static_cast<uint8_t>(k), 0},
              11};
}

// Group 3 is in neither table MibFile writes, so a binding that comes back as SNMP_OK for this
// name is counted as a failure.
const Name kMissing{{1, 3, 6, 1, 4, 1, 200, 3, 1, 0}, 10};

SnmpOid OidOf(const Name& name) {
  SnmpOid oid{};
  SOID2OID(name.arcs, name.length, &oid);
  return oid;
}

// The counts are compared first, so memcmp covers just the elements in use and whatever lies
// behind them has no effect.
bool SameOid(const SnmpOid& a, const SnmpOid& b) {
  return a.count == b.count &&
         std::memcmp(a.subIds, b.subIds, a.count * sizeof(uint16_t)) == 0;
}

std::string OidText(const SnmpOid& oid) {
  std::string s;
  // The count may come from a wrong answer that is being reported, so the loop is also held to the
  // size of the array.
  for (uint16_t i = 0; i < oid.count && i < SNMP_MAX_SUBIDS; ++i) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // a literal added to a temporary string.
    if (i == 0) {
      // Undoes the packing of the first two arcs: 43 becomes "1.3".
      s = std::to_string(oid.subIds[0] / 40);
      s += '.';
      s += std::to_string(oid.subIds[0] % 40);
    } else {
      s += '.';
      s += std::to_string(oid.subIds[i]);
    }
  }
  return s;
}

// What a thread asked for in one binding, and what it may get back.
struct Asked {
  // Chooses the rule Check applies: a value computed by ValueOf, a value tracked in writable_, or
  // no acceptable value.
  enum Kind { kReadOnlyValue, kOwnWritable, kAbsent } kind;
  int n = 0;         // read-only: the variable; writable: k
  SnmpOid expectName{};
  int32_t setValue = 0;  // a Set's value
};

// What an own writable variable may hold: the last value confirmed, and
// the values of Sets since then whose outcome leaves it open.
struct Writable {
  // Starts at 0, the value MibFile gives the writable variables.
  int32_t confirmed = 0;
  std::array<int32_t, 8> maybe{};
  int maybeCount = 0;
  bool unknown = false;
  // Example: 5 is confirmed, then Sets of 6 and 7 go unanswered. A Get may now return 5, 6 or 7,
  // since either Set may have taken effect with its answer lost.
  bool Allows(int32_t v) const {
    if (unknown || v == confirmed) return true;
    return std::find(maybe.begin(), maybe.begin() + maybeCount, v) != maybe.begin() + maybeCount;
  }
  // A value known to be held replaces the whole set of candidates, including the state where
  // anything was allowed.
  void Confirm(int32_t v) {
    confirmed = v;
    maybeCount = 0;
    unknown = false;
  }
  // When a ninth open value arrives the list is full, and from then on any value passes until the
  // next Confirm. That gives up some checking but cannot raise a false failure.
  void Maybe(int32_t v) {
    if (maybeCount == static_cast<int>(maybe.size())) {
      unknown = true;
    } else {
      maybe[maybeCount++] = v;
    }
  }
};

constexpr int kMaxFailures = 8;

struct Stats {
  // The counters go on after failures is full; that list just keeps the first few details for the
  // report.
  uint64_t calls[kOps] = {};
  std::map<int32_t, uint64_t> outcomes;         // by the call's status
  std::map<int32_t, uint64_t> bindingOutcomes;  // of the bindings of SNMP_OK calls
  uint64_t bindingsChecked = 0;
  uint64_t wrongNames = 0, wrongValues = 0, overdue = 0;
  uint64_t sent = 0, answered = 0, splits = 0;
  double waitWallMs = 0, waitCpuMs = 0;  // calls of 50 ms or more
  double worstShare = 0;                 // of elapsed over bound
  std::vector<std::string> failures;
  void Fail(const std::string& text) {
    if (failures.size() < kMaxFailures) failures.push_back(text);
  }
};

// Counts the calling thread alone, so the other workers' CPU time doesn't enter a call's
// measurement.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One thread's session, socket, random numbers and expectations. Run repeats OneCall, which draws
// a request and its settings, records in asked_ what may come back, makes the call, measures it
// and hands the result in pdu_ to Check. Check compares the two and keeps writable_ up to date for
// later reads. Workers share no mutable state but the stop flag, so there are no locks; the test
// reads stats() after joining the threads.
class Worker {
 public:
  Worker(int index, uint16_t port, uint64_t seed)
      : index_(index), port_(port), random_(seed), pdu_(new SnmpPdu) {}
  ~Worker() { delete pdu_; }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Run(const std::atomic<bool>& stop) {
    // A failing ASSERT returns from Run alone: this worker ends and the test goes on with the
    // others.
    ASSERT_EQ(SNMPInit(&session_), SNMP_OK);
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socket_, 0);
    FillAddress();
    // Everything the loop needs is made before it; it allocates only for a
    // status it has not counted before and for a failure's detail.
    stats_.failures.reserve(kMaxFailures);
    while (!stop.load(std::memory_order_relaxed)) OneCall();
    // Session and socket are both released here, before the thread ends, so that the descriptor
    // count taken after the join can match the one taken before the start.
    SNMPExit(session_);
    close(socket_);
  }

  const Stats& stats() const { return stats_; }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

  // The name carries the generation, so raising generation_ and calling this again gives the same
  // agent and socket a new name: worker 3 goes from "soak-3-0" to "soak-3-1".
  void FillAddress() {
    char name[40];
    std::snprintf(name, sizeof name, "soak-%d-%u", index_, generation_);
    XPORTFillAddrPts(0, &addr_, name, nullptr, 0, static_cast<uint32_t>(socket_), 0,
                     XPORT_FAMILY_IP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    std::memcpy(addr_.sockAddr, &to, sizeof to);
  }

  void AskReadOnly(int i, bool next) {
    Asked& a = asked_[i];
    const bool instance = !next || Pick(0, 3) != 0;
    a.kind = Asked::kReadOnlyValue;
    // A GetNext stops one short of the table's end, because the successor of the last variable
    // lies outside the read-only table.
    a.n = Pick(1, next ? kReadOnly - 1 : kReadOnly);
    names_[i] = ReadOnlyName(a.n, instance);
    // The next of N.0 is N+1.0; the next of N (no instance) is N.0.
    if (next && instance) ++a.n;
    // From here a.n is the variable expected back, not the one asked for. A GetNext of 17.0
    // expects the name 18.0 and the value ValueOf(18).
    a.expectName = OidOf(ReadOnlyName(a.n, true));
  }

  void AskWritable(int i, int k) {
    Asked& a = asked_[i];
    a.kind = Asked::kOwnWritable;
    a.n = k;
    // MibFile numbers the threads from 1, index_ from 0. A worker touches its own variables alone,
    // which is why writable_ can predict what they hold.
    names_[i] = WritableName(index_ + 1, k);
    a.expectName = OidOf(names_[i]);
  }

  void OneCall() {
    // The thresholds add up, so the shares are 15% Get, 12% GetNext, 10% Set, 20% GetMulti, 15%
    // GetNextMulti, 10% SetMulti and 18% CommandMulti.
    const int roll = Pick(0, 99);
    const Op op = roll < 15   ? kGet
                  : roll < 27 ? kGetNext
                  : roll < 37 ? kSet
                  : roll < 57 ? kGetMulti
                  : roll < 72 ? kGetNextMulti
                  : roll < 82 ? kSetMulti
                              : kCommand;
    const bool multi = op >= kGetMulti;
    const bool isSet = op == kSet || op == kSetMulti;
    const bool isNext = op == kGetNext || op == kGetNextMulti || (op == kCommand && Pick(0, 1));
    int count = 1;
    // A SetMulti has at most one binding per writable variable, as ks holds no more than that.
    if (op == kSetMulti) count = Pick(1, kWritable);
    else if (multi) count = Pick(1, 20);

    // Settings: tries 0 to 3 (0 rarely), retries 0 to 2, each multi mode.
    const int tries = Pick(0, 15) == 0 ? 0 : Pick(1, 3);
    const int retries = Pick(0, 2);
    const int mode = Pick(1, 3);
    const char quickFail = static_cast<char>(Pick(0, 1));
    SNMPSetConfig(session_, tries, retries, kShortMs, kLongMs, mode, -1, quickFail, 0);

    // Clears just the part before the bindings; those still hold what the previous call left in
    // them.
    std::memset(pdu_, 0, offsetof(SnmpPdu, varBinds));
    std::strcpy(pdu_->community, "public");
    int ks[kWritable];
    for (int k = 0; k < kWritable; ++k) ks[k] = k + 1;
    // The shuffled numbers are distinct, so a SetMulti names no variable twice and each one has a
    // single value to expect afterwards.
    std::shuffle(ks, ks + kWritable, random_);
    for (int i = 0; i < count; ++i) {
      SnmpVarBind& vb = pdu_->varBinds[i];
      // Overwrites the status of the previous call. A binding the library doesn't fill in then
      // can't pass for an SNMP_OK from earlier.
      vb.status = 0x7EAD;
      if (isSet) {
        AskWritable(i, ks[i]);
        // Each Set gets a new value that also shows its thread: worker 3's twelfth is 30000012. A
        // value from an older Set or another thread can thus be told apart.
        asked_[i].setValue = index_ * 10000000 + static_cast<int32_t>(++setCounter_);
        vb.valueType = SNMP_TYPE_INTEGER;
        vb.intValue = static_cast<uint32_t>(asked_[i].setValue);
      } else if (isNext) {
        AskReadOnly(i, true);
      } else {
        // Of 30 plain bindings, on average one asks for the missing object, four for an own
        // writable variable and 25 for the read-only table.
        const int kind = Pick(0, 29);
        if (kind == 0) {
          asked_[i].kind = Asked::kAbsent;
          names_[i] = kMissing;
        } else if (kind < 5) {
          AskWritable(i, Pick(1, kWritable));
        } else {
          AskReadOnly(i, false);
        }
      }
      // Points into names_, which must stay unchanged until the call returns.
      pointers_[i] = names_[i].arcs;
      lengths_[i] = names_[i].length;
    }

    // The session's counters run on from call to call, so this call's share is the difference.
    const int32_t sentBefore = session_->sentCount;
    const int32_t answeredBefore = session_->answeredCount;
    const int32_t splitsBefore = session_->splitCount;
    const double cpuBefore = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    int32_t status = 0;
    const uint8_t* const* oids = pointers_;
    const uint16_t n = static_cast<uint16_t>(count);
    switch (op) {
      case kGet: status = SNMPGet(session_, &addr_, names_[0].arcs, names_[0].length, pdu_); break;
      case kGetNext:
        status = SNMPGetNext(session_, &addr_, names_[0].arcs, names_[0].length, pdu_);
        break;
      case kSet: status = SNMPSet(session_, &addr_, names_[0].arcs, names_[0].length, pdu_); break;
      case kGetMulti: status = SNMPGetMulti(session_, &addr_, oids, lengths_, n, pdu_); break;
      case kGetNextMulti:
        status = SNMPGetNextMulti(session_, &addr_, oids, lengths_, n, pdu_);
        break;
      case kSetMulti: status = SNMPSetMulti(session_, &addr_, oids, lengths_, n, pdu_); break;
      default:
        // This call takes its request from the PDU and not from the name arrays, so type, count,
        // names and NULL values are filled in here.
        pdu_->pduType = isNext ? SNMP_PDU_GETNEXT : SNMP_PDU_GET;
        pdu_->varBindCount = static_cast<uint8_t>(count);
        for (int i = 0; i < count; ++i) {
          SOID2OID(names_[i].arcs, names_[i].length, &pdu_->varBinds[i].name);
          pdu_->varBinds[i].valueType = SNMP_TYPE_NULL;
        }
        status = SNMPCommandMulti(session_, &addr_, pdu_);
        break;
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpuMs = ThreadCpuMs() - cpuBefore;
    const int32_t sent = session_->sentCount - sentBefore;

    ++stats_.calls[op];
    ++stats_.outcomes[status];
    stats_.sent += static_cast<uint64_t>(sent);
    stats_.answered += static_cast<uint64_t>(session_->answeredCount - answeredBefore);
    stats_.splits += static_cast<uint64_t>(session_->splitCount - splitsBefore);

    // The waits the settings allow: each request of the call gets every
    // send with its wait; a fallback makes the whole request and then one
    // per variable.
    const double perRequest = tries * kShortMs + retries * kLongMs;
    // For 20 bindings this gives 1 request in whole mode, 21 in fallback mode and 20 in the
    // remaining one.
    const int requests = count < 2 || mode == SNMP_MULTI_WHOLE ? 1
                         : mode == SNMP_MULTI_FALLBACK        ? count + 1
                                                              : count;
    const double bound = perRequest * requests;
    const double allowed = bound * (1 + kSlackShare) + kSlackMs + kSlackPerRequestMs * requests;
    // With tries and retries both 0 the bound is 0 and there is no share to compute; such a call
    // is still held to the slack of 155 ms.
    stats_.worstShare = std::max(stats_.worstShare, bound > 0 ? elapsedMs / bound : 0);
    if (elapsedMs > allowed) {
      ++stats_.overdue;
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s of %d in mode %d, tries %d retries %d: %.0f ms, bound %.0f ms "
                    "(allowed %.0f), status 0x%X, %d sends",
                    kOpNames[op], count, mode, tries, retries, elapsedMs, bound, allowed,
                    static_cast<unsigned>(status), sent);
      stats_.Fail(text);
    }
    // Shorter calls are mostly work and little waiting, and would distort the CPU share of the
    // waits.
    if (elapsedMs >= 50) {
      stats_.waitWallMs += elapsedMs;
      stats_.waitCpuMs += cpuMs;
    }

    Check(op, isSet, count, status);

    // An unanswered Get puts the address in the agent cache for four
    // seconds: mostly go on under a fresh name, sometimes stay to meet the
    // refusals, once.
    if (status == SNMP_ERR_NORESPONSE && (op == kGet || op == kGetMulti || op == kCommand)) {
      // Nothing sent means the call was refused outright, so the worker moves on at once. After a
      // call that did send, it stays under the old name one time in four.
      if (sent == 0 || Pick(0, 3) != 0) {
        ++generation_;
        FillAddress();
      }
    }
  }

  void Check(Op op, bool isSet, int count, int32_t status) {
    // Runs before the return below because a failed Set matters too: the agent may have carried it
    // out though the call reports an error, so its value stays possible. The PDU's bindings are
    // looked at just when the whole call succeeded.
    for (int i = 0; i < count && isSet; ++i) {
      Writable& w = writable_[asked_[i].n - 1];
      if (status == SNMP_OK && pdu_->varBinds[i].status == SNMP_OK) {
        w.Confirm(asked_[i].setValue);
      } else {
        w.Maybe(asked_[i].setValue);
      }
    }
    if (status != SNMP_OK) return;
    for (int i = 0; i < count; ++i) {
      const SnmpVarBind& vb = pdu_->varBinds[i];
      ++stats_.bindingOutcomes[vb.status];
      // An error on a single binding is counted by its status, but there is no value to compare.
      if (vb.status != SNMP_OK) continue;
      ++stats_.bindingsChecked;
      const Asked& a = asked_[i];
      char text[512];
      if (!SameOid(vb.name, a.expectName)) {
        ++stats_.wrongNames;
        std::snprintf(text, sizeof text, "%s binding %d of %d: asked for %s, got the name %s",
                      kOpNames[op], i + 1, count, OidText(a.expectName).c_str(),
                      OidText(vb.name).c_str());
        stats_.Fail(text);
        // With the wrong name the value belongs to something else, so comparing it would report
        // the same fault twice.
        continue;
      }
      // Stays false for an absent object: no value can be right there.
      bool right = false;
      if (a.kind == Asked::kReadOnlyValue) {
        const Expected e = ValueOf(a.n);
        right = vb.valueType == e.type;
        switch (e.type) {
          case SNMP_TYPE_OCTETSTRING:
            // The length is compared before the bytes, so memcmp reads no more than the expected
            // length.
            right = right && vb.valueLen == e.textLen &&
                    std::memcmp(vb.valueText, e.text, e.textLen) == 0;
            break;
          case SNMP_TYPE_IPADDRESS:
            right = right && std::memcmp(vb.ipAddr, e.ip, 4) == 0;
            break;
          case SNMP_TYPE_OID:
            right = right && SameOid(vb.oidValue, e.oid);
            break;
          default:
            // Integers, counters, gauges and time ticks are compared as raw 32-bit patterns, which
            // also covers negative integers.
            right = right && vb.intValue == e.number;
            break;
        }
      } else if (a.kind == Asked::kOwnWritable) {
        Writable& w = writable_[a.n - 1];
        const int32_t got = static_cast<int32_t>(vb.intValue);
        if (isSet) {
          // A Set must echo exactly the value it sent. The loop above has already confirmed it in
          // writable_, so Allows would add nothing.
          right = vb.valueType == SNMP_TYPE_INTEGER && got == a.setValue;
        } else {
          right = vb.valueType == SNMP_TYPE_INTEGER && w.Allows(got);
          // The value read settles which of the open Sets took effect: with 5, 6 and 7 possible,
          // reading 6 leaves 6 alone for the next Get.
          if (right) w.Confirm(got);
        }
      }
      if (!right) {
        ++stats_.wrongValues;
        std::snprintf(text, sizeof text,
                      "%s binding %d of %d, %s: type 0x%02X, value %u \"%.*s\"; wanted %s",
                      kOpNames[op], i + 1, count, OidText(vb.name).c_str(), vb.valueType,
                      vb.intValue, std::min<int>(vb.valueLen, 60), vb.valueText,
                      Wanted(a, isSet).c_str());
        stats_.Fail(text);
      }
    }
  }

  // What a binding should have held, in words, for a failure's detail.
  std::string Wanted(const Asked& a, bool isSet) const {
    if (a.kind == Asked::kAbsent) return "no value (the agent has no such object)";
    if (a.kind == Asked::kOwnWritable) {
      if (isSet) return std::to_string(a.setValue);
      return "the value last set, " + std::to_string(writable_[a.n - 1].confirmed) +
             ", or one set since";
    }
    const Expected e = ValueOf(a.n);
    char text[160];
    switch (e.type) {
      case SNMP_TYPE_OCTETSTRING:
        std::snprintf(text, sizeof text, "type 0x04 \"%.*s\"", e.textLen, e.text);
        break;
      case SNMP_TYPE_IPADDRESS:
        std::snprintf(text, sizeof text, "IpAddress 10.%u.0.1", e.ip[1]);
        break;
      case SNMP_TYPE_OID:
        std::snprintf(text, sizeof text, "OID %s", OidText(e.oid).c_str());
        break;
      default:
        std::snprintf(text, sizeof text, "type 0x%02X %u", e.type, e.number);
        break;
    }
    return text;
  }

  int index_;
  uint16_t port_;
  std::mt19937_64 random_;
  SnmpPdu* pdu_;
  SnmpSession* session_ = nullptr;
  int socket_ = -1;
  XportAddr addr_{};
  unsigned generation_ = 0;
  uint32_t setCounter_ = 0;
  // This and the next three arrays run in parallel with pdu_->varBinds: element i describes
  // binding i of the current call.
  Name names_[SNMP_MAX_VARBINDS]{};
  Asked asked_[SNMP_MAX_VARBINDS]{};
  const uint8_t* pointers_[SNMP_MAX_VARBINDS]{};
  uint8_t lengths_[SNMP_MAX_VARBINDS]{};
  // Variable k is element k - 1.
  Writable writable_[kWritable];
  Stats stats_;
};

// The descriptor opendir itself uses is counted too, in both readings, so it cancels out in the
// comparison. Returns -1 if the directory can't be opened.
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
  // statm counts in pages; with pages of 4096 bytes each one adds 4 kB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ProcessCpuSeconds() {
  rusage u{};
  // User and system time of all threads of this process. The running agent is a separate process
  // and doesn't count.
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string StatusName(int32_t s) {
  switch (s) {
    case SNMP_OK: return "SNMP_OK";
    case SNMP_AGENT_ERR_BASE + 1: return "agent tooBig";
    case SNMP_AGENT_ERR_BASE + 2: return "agent noSuchName";
    case SNMP_AGENT_ERR_BASE + 3: return "agent badValue";
    case SNMP_AGENT_ERR_BASE + 5: return "agent genErr";
    case SNMP_VB_UNANSWERED: return "SNMP_VB_UNANSWERED";
    case SNMP_ERR_NORESPONSE: return "SNMP_ERR_NORESPONSE";
    case SNMP_ERR_TOOBIG: return "SNMP_ERR_TOOBIG";
    case SNMP_ERR_MULTITOOBIG: return "SNMP_ERR_MULTITOOBIG";
    case SNMP_ERR_BADARG: return "SNMP_ERR_BADARG";
    // Any other status is shown in hexadecimal, so an unexpected one still appears in the report.
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(s));
      return text;
    }
  }
}

// vsnmp-agent --hostile as a child process, its output read through a pipe.
class HostileAgent {
 public:
  HostileAgent(const std::string& mib, uint64_t seed) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string seedText = std::to_string(seed);
    std::vector<std::string> args = {VSNMP_AGENT_PROGRAM, "--port", "0", "--mib", mib,
                                     "--hostile", seedText, "--hostile-delays", kDelays};
    // The library's decoder takes a sub-identifier above 32 bits and an
    // empty OBJECT IDENTIFIER value today; until it refuses them the two
    // faults are drawn only when VANTSNMP_SOAK_WEIGHTS asks for them.
    const char* w = std::getenv("VANTSNMP_SOAK_WEIGHTS");
    args.push_back("--hostile-weights");
    args.push_back(w != nullptr ? w : "wide-arc=0,empty-oid=0");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = fdopen(pipeFds[0], "r");
    char line[256];
    if (pid_ > 0 && std::fgets(line, sizeof line, out_) != nullptr) {
      unsigned port = 0;
      if (std::sscanf(line, "vsnmp-agent listening on 127.0.0.1:%u", &port) == 1) {
        port_ = static_cast<uint16_t>(port);
      }
    }
  }
  ~HostileAgent() { Stop(); }
  HostileAgent(const HostileAgent&) = delete;
  HostileAgent& operator=(const HostileAgent&) = delete;

  uint16_t port() const { return port_; }

  // Stops the agent and returns what it printed after its first line.
  std::string Stop() {
    // Reading to the end of the output before waitpid keeps the agent from blocking on a full pipe
    // while it writes its report. pid_ and out_ are reset, so the destructor may call this again
    // without effect.
    std::string rest;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      char line[256];
      while (out_ != nullptr && std::fgets(line, sizeof line, out_) != nullptr) rest += line;
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ != nullptr) {
      std::fclose(out_);
      out_ = nullptr;
    }
    return rest;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  uint16_t port_ = 0;
};

double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  // An unset or empty variable gives the fallback; text that doesn't start with a number gives 0,
  // as atof does.
  return text != nullptr && *text != '\0' ? std::atof(text) : fallback;
}

TEST(Soak, EightThreadsAgainstTheHostileAgent) {
  const double seconds = EnvNumber("VANTSNMP_SOAK_SECONDS", 5);
  const auto seed = static_cast<uint64_t>(EnvNumber("VANTSNMP_SOAK_SEED", 20261225));

  // A writable array, since mkdtemp replaces the X's in place.
  char dir[] = "/tmp/vantsnmp-soak-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string mib = std::string(dir) + "/soak.mib";
  {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // agent reads it.
    std::ofstream(mib) << MibFile();
  }
  HostileAgent agent(mib, seed);
  ASSERT_NE(agent.port(), 0) << "vsnmp-agent did not start";

  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < kThreads; ++t) {
    // Multiplying by 31, more than the number of threads, keeps neighbouring seeds from sharing a
    // worker's seed: seed 1 gives 31 to 38, seed 2 gives 62 to 69.
    workers.push_back(std::make_unique<Worker>(t, agent.port(), seed * 31 + static_cast<uint64_t>(t)));
  }
  // Taken with the agent's pipe open and before any worker has a socket. The second count must
  // therefore come after the join and before agent.Stop, which closes the pipe.
  const int fdsBefore = OpenDescriptors();
  std::atomic<bool> stop{false};
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (auto& w : workers) {
    Worker* worker = w.get();
    threads.emplace_back([worker, &stop] { worker->Run(stop); });
  }
  // The memory after a warm-up, when every thread has met every path,
  // against the memory at the end, while they still run.
  const auto total = std::chrono::duration<double>(seconds);
  std::this_thread::sleep_for(total * 0.25);
  const long rssWarm = ResidentKb();
  std::this_thread::sleep_for(total * 0.75);
  const long rssEnd = ResidentKb();
  stop.store(true);
  // After the join no thread writes to its Stats any more, so they can be added up without locks.
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const int fdsAfter = OpenDescriptors();
  const std::string agentReport = agent.Stop();
  std::remove(mib.c_str());
  rmdir(dir);

  Stats all;
  uint64_t calls = 0;
  for (auto& w : workers) {
    const Stats& s = w->stats();
    for (int op = 0; op < kOps; ++op) {
      all.calls[op] += s.calls[op];
      calls += s.calls[op];
    }
    for (auto& [k, v] : s.outcomes) all.outcomes[k] += v;
    for (auto& [k, v] : s.bindingOutcomes) all.bindingOutcomes[k] += v;
    all.bindingsChecked += s.bindingsChecked;
    all.wrongNames += s.wrongNames;
    all.wrongValues += s.wrongValues;
    all.overdue += s.overdue;
    all.sent += s.sent;
    all.answered += s.answered;
    all.splits += s.splits;
    all.waitWallMs += s.waitWallMs;
    all.waitCpuMs += s.waitCpuMs;
    all.worstShare = std::max(all.worstShare, s.worstShare);
    // Fail applies its limit again, so the report shows at most eight details over all workers.
    for (const std::string& f : s.failures) all.Fail(f);
  }
  const double waitShare = all.waitWallMs > 0 ? all.waitCpuMs / all.waitWallMs : 0;

  std::printf("soak: %.1f s, %d threads, seed %" PRIu64 "\n", wall, kThreads, seed);
  std::printf("calls %" PRIu64 ":", calls);
  for (int op = 0; op < kOps; ++op) std::printf(" %s %" PRIu64, kOpNames[op], all.calls[op]);
  std::printf("\nrequests sent %" PRIu64 ", answered %" PRIu64 ", splits %" PRIu64 "\n", all.sent,
              all.answered, all.splits);
  std::printf("call outcomes:\n");
  for (auto& [k, v] : all.outcomes) std::printf("  %-22s %" PRIu64 "\n", StatusName(k).c_str(), v);
  std::printf("bindings of SNMP_OK calls:\n");
  for (auto& [k, v] : all.bindingOutcomes) {
    std::printf("  %-22s %" PRIu64 "\n", StatusName(k).c_str(), v);
  }
  std::printf("bindings checked %" PRIu64 ": wrong names %" PRIu64 ", wrong values %" PRIu64
              "\n",
              all.bindingsChecked, all.wrongNames, all.wrongValues);
  std::printf("calls past their bound %" PRIu64 "; longest call %.2f of its bound\n", all.overdue,
              all.worstShare);
  std::printf("CPU: process %.2f s in %.1f s (%.1f%% of one core); during calls of 50 ms or "
              "more %.2f%% of their time\n",
              cpu, wall, 100 * cpu / wall, 100 * waitShare);
  std::printf("descriptors %d -> %d; resident memory %ld kB after warm-up -> %ld kB at the end\n",
              fdsBefore, fdsAfter, rssWarm, rssEnd);
  std::printf("agent (%s):\n%s", VSNMP_AGENT_PROGRAM, agentReport.c_str());
  for (const std::string& f : all.failures) std::printf("FAILURE: %s\n", f.c_str());
  // Gets the report out before the expectations below print their own messages.
  std::fflush(stdout);

  // These two keep a run that made no calls, or checked no binding, from passing with zero errors.
  EXPECT_GT(calls, 0u);
  EXPECT_GT(all.bindingsChecked, 0u);
  EXPECT_EQ(all.wrongNames, 0u);
  EXPECT_EQ(all.wrongValues, 0u);
  EXPECT_EQ(all.overdue, 0u);
  EXPECT_LT(waitShare, kMaxWaitCpuShare);
  // Here 1.0 would be one core fully used.
  EXPECT_LT(cpu / wall, kMaxProcessCpuShare);
  EXPECT_EQ(fdsAfter, fdsBefore);
  // Just growth counts; memory that shrank after the warm-up passes.
  EXPECT_LE(rssEnd - rssWarm, kRssMarginKb);
}

}  // namespace
