// The agent farm: loops of epoll over the agents' sockets, each with a
// timerfd armed for the earliest answer it holds back.
#include "agent/farm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "agent/responder.h"

namespace vsnmp::agent {

namespace {

using Clock = std::chrono::steady_clock;

// The epoll tags of a loop's own descriptors; an agent's is its index.
constexpr uint64_t kStopTag = UINT64_MAX;
// Agent indexes come from a non-negative int, so they stay far below these two tags at the top of
// the 64-bit range.
constexpr uint64_t kTimerTag = UINT64_MAX - 1;
// Datagrams taken from one socket per wake-up before the loop turns to
// the next ready one, so that a flooded agent does not starve the rest.
constexpr int kBurst = 32;
// Sockets beyond this many are not lost: they stay ready and turn up in a later wait.
constexpr int kEventsPerWait = 256;
// Descriptors beside the agents' sockets: each loop's epoll, eventfd and
// timerfd, the standard streams and whatever the process holds already.
constexpr rlim_t kSpareFiles = 256;

const char kSysName[] = "1.3.6.1.2.1.1.5.0";

// One agent's socket and settings. The atomics let callers change or read them while a loop thread
// serves the agent; they also make a Slot impossible to copy or move.
struct Slot {
  int fd = -1;
  // Start fills in the wanted address, then overwrites it with what the kernel bound, so an
  // ephemeral port shows up here.
  sockaddr_in local{};
  std::string name;  // "<address>:<port>", the agent's sysName.0
  std::atomic<int> delayMs{0};
  std::atomic<bool> silent{false};
  std::atomic<uint64_t> received{0};
};

// An answer held back until `due`; `seq` keeps answers of the same due
// time in the order they were made.
struct Held {
  Clock::time_point due;
  uint64_t seq = 0;
  int fd = -1;  // the socket it goes out from
  sockaddr_in to{};
  std::vector<uint8_t> bytes;
};

// For std::push_heap and std::pop_heap: the earliest on top.
bool Later(const Held& a, const Held& b) {
  // The standard heaps put the greatest element first, so the comparison is turned round. With
  // equal due times, seq 4 comes out before seq 5.
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}

// Returns false so that a caller can set the reason and leave in one statement. A null error drops
// the text.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Enough open files for `needed` descriptors, raising the hard limit too
// when the process may.
bool RaiseFileLimit(rlim_t needed, std::string* error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return Fail(error, "getrlimit failed");
  // A limit that already suffices is left alone. With a soft limit of 1024 and a hard one of 4096,
  // 1000 agents need 1256: only the soft limit rises. For 10000 agents both must, and setrlimit
  // refuses that to a process without the privilege.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    raised.rlim_cur = needed;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) raised.rlim_max = needed;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      return Fail(error, "the limit of open files (" + std::to_string(limit.rlim_max) +
                             ") is below the " + std::to_string(needed) + " needed");
    }
  }
  return true;
}

}  // namespace

bool FarmInShare(int i, double share, double phase) {
  // Written as a negation so that a NaN share holds no agent either.
  if (i < 0 || !(share > 0)) return false;
  // In millionths, so that 0.05 of 1000 agents is exactly 50 of them.
  constexpr int64_t kUnit = 1000000;
  const int64_t s = std::min<int64_t>(kUnit, std::llround(share * kUnit));
  const int64_t p = std::clamp<int64_t>(std::llround(phase * kUnit), 0, kUnit);
  const int64_t n = i;
  // Agent n belongs when adding its share carries the running total over a whole unit. With 0.25
  // at phase 0, n = 3 goes from 750000 to 1000000 and is in. Phase 0.5 starts the total at 500000,
  // so the carry comes at n = 1, then 5, 9 and so on.
  return ((n + 1) * s + p) / kUnit > (n * s + p) / kUnit;
}

struct Farm::Impl {
  struct Loop {
    std::thread thread;
    int epoll = -1;
    int stop = -1;   // eventfd: written once to end the loop
    int timer = -1;  // timerfd: armed for the heap's top
    Responder responder;
    std::vector<Held> heap;
    uint64_t seq = 0;
    uint64_t random = 0;  // the loss share's generator
    // The due time the timer is set to; the maximum means disarmed, which is also how a new
    // timerfd starts.
    Clock::time_point armed = Clock::time_point::max();
  };

  MibTable table;
  FarmOptions options;
  Faults faults;
  bool hasSysName = false;
  MibEntry sysName;  // the table's, whose value each agent replaces
  Clock::time_point started;
  std::vector<Slot> slots;  // sized once in Start; never moves after
  // One per agent in the hostile mode, used by its loop's thread alone
  // (Count by any).
  std::vector<std::unique_ptr<HostileFaults>> hostile;
  // Held by pointer because each thread keeps the address of its Loop while it runs.
  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<uint64_t> answered{0};
  // Plain, not atomic: Start and Stop must not be called at the same time from different threads.
  bool running = false;

  void CloseAll();
  void Run(Loop* loop);
  void Take(Loop* loop, uint32_t index, const uint8_t* data, size_t size,
            bool truncated, const sockaddr_in& from, MibEntry* own,
            Responder::Datagrams* answers);
  void Plan(Loop* loop, uint32_t index, const uint8_t* data, size_t size,
            const sockaddr_in& from, const std::vector<uint8_t>& answer);
  void Hold(Loop* loop, Clock::time_point due, int fd, const sockaddr_in& to,
            std::vector<uint8_t> bytes);
  void Arm(Loop* loop);
};

// Needs the threads joined or not yet started: clearing the loops destroys their std::thread
// objects, which ends the process if one is still joinable.
void Farm::Impl::CloseAll() {
  for (auto& loop : loops) {
    for (int fd : {loop->epoll, loop->stop, loop->timer}) {
      if (fd >= 0) close(fd);
    }
  }
  loops.clear();
  // The slots stay, with their counts, until the next Start.
  for (Slot& s : slots) {
    if (s.fd >= 0) close(s.fd);
    // Marks the slot closed, so that a second call does not close a number the process has since
    // reused.
    s.fd = -1;
  }
}

void Farm::Impl::Arm(Loop* loop) {
  const Clock::time_point due = loop->heap.empty() ? Clock::time_point::max()
                                                   : loop->heap.front().due;
  // Run calls this before each wait, so an unchanged due time must not cost a system call.
  if (due == loop->armed) return;
  loop->armed = due;
  itimerspec spec{};  // all zero disarms
  if (due != Clock::time_point::max()) {
    // steady_clock is CLOCK_MONOTONIC on Linux: the same time line.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        due.time_since_epoch()).count();
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    // A zero time would disarm: the epoch itself is long past anyway.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
  }
  // The time is absolute, so a due time that has passed while the loop was busy fires at once
  // instead of being missed.
  timerfd_settime(loop->timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void Farm::Impl::Take(Loop* loop, uint32_t index, const uint8_t* data, size_t size,
                      bool truncated, const sockaddr_in& from, MibEntry* own,
                      Responder::Datagrams* answers) {
  Slot& slot = slots[index];
  slot.received.fetch_add(1, std::memory_order_relaxed);
  Responder& responder = loop->responder;
  responder.Read(data, size, truncated);
  auto lost = [&] {
    if (options.lossShare <= 0) return false;
    // xorshift64: enough to spread the losses, cheap on every request.
    uint64_t x = loop->random;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    loop->random = x;
    return static_cast<double>(x >> 11) * 0x1.0p-53 < options.lossShare;
  };
  const MibEntry* stand = nullptr;
  if (hasSysName) {
    own->v.bytes = slot.name;
    stand = own;
  }
  if (!responder.Respond(faults, options.community, slot.silent.load(std::memory_order_relaxed),
                         &table, false, stand, data, size, lost, answers)) {
    return;
  }
  answered.fetch_add(1, std::memory_order_relaxed);
  if (!hostile.empty() && !answers->empty()) {
    Plan(loop, index, data, size, from, answers->back());
    return;
  }
  const int delayMs = slot.delayMs.load(std::memory_order_relaxed);
  if (delayMs <= 0) {
    for (const auto& bytes : *answers) {
      sendto(slot.fd, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
    return;
  }
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
  for (auto& bytes : *answers) Hold(loop, due, slot.fd, from, std::move(bytes));
}

void Farm::Impl::Hold(Loop* loop, Clock::time_point due, int fd, const sockaddr_in& to,
                      std::vector<uint8_t> bytes) {
  loop->heap.push_back(Held{due, loop->seq++, fd, to, std::move(bytes)});
  std::push_heap(loop->heap.begin(), loop->heap.end(), Later);
}

void Farm::Impl::Plan(Loop* loop, uint32_t index, const uint8_t* data, size_t size,
                      const sockaddr_in& from, const std::vector<uint8_t>& answer) {
  Slot& slot = slots[index];
  HostileFaults& faults = *hostile[index];
  std::vector<Emission> plan;
  faults.Plan(data, size, answer, &plan);
  const Clock::time_point now = Clock::now();
  const int delayMs = slot.delayMs.load(std::memory_order_relaxed);
  for (Emission& e : plan) {
    int fd = slot.fd;
    if (e.source == Source::kSibling) {
      // Any agent but this one; Draw gives no sibling to a lone agent.
      const uint64_t others = slots.size() - 1;
      if (others == 0) continue;
      fd = slots[(index + 1 + e.pick % others) % slots.size()].fd;
    } else {
      fd = faults.SocketFor(e.source, slot.fd, ntohs(slot.local.sin_port));
    }
    if (fd < 0) continue;
    const int total = delayMs + e.delayMs;
    if (total <= 0) {
      sendto(fd, e.bytes.data(), e.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from),
             sizeof from);
    } else {
      Hold(loop, now + std::chrono::milliseconds(total), fd, from, std::move(e.bytes));
    }
  }
}

void Farm::Impl::Run(Loop* loop) {
  std::vector<uint8_t> buffer(65536);
  Responder::Datagrams answers;
  MibEntry own = sysName;
  epoll_event events[kEventsPerWait];
  bool stopping = false;
  while (!stopping) {
    Arm(loop);
    const int ready = epoll_wait(loop->epoll, events, kEventsPerWait, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < ready; ++k) {
      const uint64_t tag = events[k].data.u64;
      if (tag == kStopTag) {
        stopping = true;
        break;
      }
      if (tag == kTimerTag) {
        uint64_t expirations = 0;
        (void)!read(loop->timer, &expirations, sizeof expirations);
        continue;
      }
      const uint32_t index = static_cast<uint32_t>(tag);
      for (int n = 0; n < kBurst; ++n) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            recvfrom(slots[index].fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) break;
        const bool truncated = static_cast<size_t>(got) > buffer.size();
        Take(loop, index, buffer.data(), truncated ? buffer.size() : static_cast<size_t>(got),
             truncated, from, &own, &answers);
      }
    }
    const Clock::time_point now = Clock::now();
    while (!loop->heap.empty() && loop->heap.front().due <= now) {
      std::pop_heap(loop->heap.begin(), loop->heap.end(), Later);
      const Held& h = loop->heap.back();
      sendto(h.fd, h.bytes.data(), h.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
      loop->heap.pop_back();
    }
  }
}

Farm::Farm(MibTable table) : impl_(std::make_unique<Impl>()) {
  impl_->table = std::move(table);
}

// The threads use impl_, so they must be joined before it is destroyed.
Farm::~Farm() { Stop(); }

bool Farm::Start(const FarmOptions& o, std::string* error) {
  Impl& m = *impl_;
  if (m.running) return Fail(error, "the farm already runs");
  if (o.agents < 1) return Fail(error, "at least one agent");
  if (o.threads < 1 || o.threads > 256) return Fail(error, "threads out of range (1 to 256)");
  auto isShare = [](double s) { return s >= 0 && s <= 1; };
  if (!isShare(o.silentShare) || !isShare(o.slowShare) || !isShare(o.lossShare)) {
    return Fail(error, "a share out of range (0 to 1)");
  }
  if (o.delayMs < 0 || o.slowDelayMs < 0) return Fail(error, "a negative delay");
  in_addr first{};
  if (inet_pton(AF_INET, o.address.c_str(), &first) != 1) {
    return Fail(error, o.address + " is not an IPv4 address");
  }
  const uint64_t base = ntohl(first.s_addr);
  const uint64_t span = static_cast<uint64_t>(o.agents) - 1;
  if (o.consecutivePorts) {
    if (o.port != 0 && o.port + span > 65535) return Fail(error, "the ports run past 65535");
    if ((base >> 24) != 127) return Fail(error, o.address + " is not a loopback address");
  } else if ((base >> 24) != 127 || ((base + span) >> 24) != 127 ||
             base + span == 0x7FFFFFFF) {
    return Fail(error, "the addresses run outside 127.0.0.0/8");
  }
  // The hostile mode may open two sockets per agent: its other port and
  // its other address.
  const rlim_t perAgent = o.hostile ? 3 : 1;
  if (o.hostile) {
    HostileFaults check(0);
    if (!o.hostileWeights.empty() && !check.ParseWeights(o.hostileWeights)) {
      return Fail(error, "bad hostile weights " + o.hostileWeights);
    }
  }
  if (!RaiseFileLimit(static_cast<rlim_t>(o.agents) * perAgent + kSpareFiles, error)) {
    return false;
  }

  m.options = o;
  m.started = Clock::now();
  m.answered.store(0);
  Arcs sysNameKey;
  ParseDottedArcs(kSysName, &sysNameKey);
  const MibEntry* found = m.table.FindExact(sysNameKey);
  m.hasSysName = found != nullptr;
  if (found != nullptr) m.sysName = *found;

  m.slots = std::vector<Slot>(static_cast<size_t>(o.agents));
  for (int i = 0; i < o.agents; ++i) {
    Slot& s = m.slots[static_cast<size_t>(i)];
    s.local.sin_family = AF_INET;
    const uint64_t address = o.consecutivePorts ? base : base + static_cast<uint64_t>(i);
    s.local.sin_addr.s_addr = htonl(static_cast<uint32_t>(address));
    s.local.sin_port = htons(static_cast<uint16_t>(
        o.port == 0 ? 0 : (o.consecutivePorts ? o.port + i : o.port)));
    s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
      const std::string why = std::strerror(errno);
      m.CloseAll();
      return Fail(error, "socket: " + why);
    }
    if (bind(s.fd, reinterpret_cast<const sockaddr*>(&s.local), sizeof s.local) != 0) {
      const std::string why = std::strerror(errno);
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &s.local.sin_addr, text, sizeof text);
      m.CloseAll();
      return Fail(error, "cannot bind " + std::string(text) + ":" +
                             std::to_string(ntohs(s.local.sin_port)) + ": " + why);
    }
    socklen_t size = sizeof s.local;
    getsockname(s.fd, reinterpret_cast<sockaddr*>(&s.local), &size);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &s.local.sin_addr, text, sizeof text);
    s.name = std::string(text) + ":" + std::to_string(ntohs(s.local.sin_port));
    const bool silent = FarmInShare(i, o.silentShare, 0);
    s.silent.store(silent);
    s.delayMs.store(!silent && FarmInShare(i, o.slowShare, 0.5) ? o.slowDelayMs : o.delayMs);
  }

  m.hostile.clear();
  std::string otherAddress;
  if (o.hostile) {
    // Beside the farm: past its last address, or the one after its only
    // address when it spreads over ports.
    const uint64_t other = o.consecutivePorts ? base + 1
                           : ((base + span + 1) >> 24) == 127 ? base + span + 1
                                                              : base - 1;
    in_addr a{};
    a.s_addr = htonl(static_cast<uint32_t>(other));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    otherAddress = text;
    for (int i = 0; i < o.agents; ++i) {
      // splitmix64 of the seed and the index: neighbouring agents draw
      // unrelated sequences.
      uint64_t z = o.hostileSeed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      auto faults = std::make_unique<HostileFaults>(z ^ (z >> 31));
      if (!o.hostileWeights.empty()) faults->ParseWeights(o.hostileWeights);
      faults->SetDelays(o.hostileDelays[0], o.hostileDelays[1], o.hostileDelays[2],
                        o.hostileDelays[3]);
      faults->SetSiblings(o.agents > 1);
      m.hostile.push_back(std::move(faults));
    }
  }

  for (size_t i = 0; i < m.hostile.size(); ++i) {
    char own[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m.slots[i].local.sin_addr, own, sizeof own);
    m.hostile[i]->SetAddresses(own, otherAddress);
  }

  const int threads = std::min(o.threads, o.agents);
  for (int t = 0; t < threads; ++t) {
    auto loop = std::make_unique<Impl::Loop>();
    loop->responder.SetStart(m.started);
    loop->random = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(t + 1);
    loop->epoll = epoll_create1(EPOLL_CLOEXEC);
    loop->stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    loop->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    Impl::Loop* raw = loop.get();
    m.loops.push_back(std::move(loop));
    if (raw->epoll < 0 || raw->stop < 0 || raw->timer < 0) {
      m.CloseAll();
      return Fail(error, "cannot make an event loop");
    }
    epoll_event stopEvent{};
    stopEvent.events = EPOLLIN;
    stopEvent.data.u64 = kStopTag;
    epoll_event timerEvent{};
    timerEvent.events = EPOLLIN;
    timerEvent.data.u64 = kTimerTag;
    bool ok = epoll_ctl(raw->epoll, EPOLL_CTL_ADD, raw->stop, &stopEvent) == 0 &&
              epoll_ctl(raw->epoll, EPOLL_CTL_ADD, raw->timer, &timerEvent) == 0;
    for (int i = t; ok && i < o.agents; i += threads) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u64 = static_cast<uint64_t>(i);
      ok = epoll_ctl(raw->epoll, EPOLL_CTL_ADD, m.slots[static_cast<size_t>(i)].fd, &e) == 0;
    }
    if (!ok) {
      m.CloseAll();
      return Fail(error, "epoll_ctl failed");
    }
  }
  for (auto& loop : m.loops) {
    Impl::Loop* raw = loop.get();
    raw->thread = std::thread([this, raw] { impl_->Run(raw); });
  }
  m.running = true;
  return true;
}

// Does nothing when the farm is not running. All loops are told to stop before the first join, so
// they wind down side by side.
void Farm::Stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  for (auto& loop : m.loops) {
    const uint64_t one = 1;
    (void)!write(loop->stop, &one, sizeof one);
  }
  // The descriptors may be closed only after this: a running loop still uses them.
  for (auto& loop : m.loops) loop->thread.join();
  m.CloseAll();
  m.running = false;
}

// Zero before the first Start; after Stop still the size of the last run.
int Farm::agents() const { return static_cast<int>(impl_->slots.size()); }

// An index out of range throws std::out_of_range, as in the other calls that take one; a negative
// one turns into a huge size_t and throws too.
std::string Farm::Address(int i) const {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &impl_->slots.at(static_cast<size_t>(i)).local.sin_addr, text,
            sizeof text);
  return text;
}

uint16_t Farm::Port(int i) const {
  return ntohs(impl_->slots.at(static_cast<size_t>(i)).local.sin_port);
}

bool Farm::IsSilent(int i) const { return impl_->slots.at(static_cast<size_t>(i)).silent.load(); }

int Farm::DelayMs(int i) const { return impl_->slots.at(static_cast<size_t>(i)).delayMs.load(); }

void Farm::SetDelayMs(int i, int delayMs) {
  // A negative delay becomes 0, which sends at once.
  impl_->slots.at(static_cast<size_t>(i)).delayMs.store(std::max(0, delayMs));
}

void Farm::SetSilent(int i, bool silent) {
  impl_->slots.at(static_cast<size_t>(i)).silent.store(silent);
}

uint64_t Farm::ReceivedCount(int i) const {
  return impl_->slots.at(static_cast<size_t>(i)).received.load();
}

// The counts are read one by one, so while the farm runs the sum is not a snapshot of one moment.
uint64_t Farm::ReceivedCount() const {
  uint64_t total = 0;
  for (const Slot& s : impl_->slots) total += s.received.load();
  return total;
}

uint64_t Farm::AnsweredCount() const { return impl_->answered.load(); }

uint64_t Farm::FaultCount(int i, Fault fault) const {
  const auto& hostile = impl_->hostile;
  if (i < 0 || static_cast<size_t>(i) >= hostile.size()) return 0;
  return hostile[static_cast<size_t>(i)]->Count(fault);
}

uint64_t Farm::FaultCount(Fault fault) const {
  uint64_t total = 0;
  for (const auto& h : impl_->hostile) total += h->Count(fault);
  return total;
}

Faults& Farm::faults() { return impl_->faults; }

}  // namespace vsnmp::agent
