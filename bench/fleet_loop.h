// The poller as the event-loop example drives it (examples/poll_epoll.c),
// in this process: one poller made with the library's defaults
// (VsnmpPollCreate with no configuration, as poll_example.h makes it), a
// Get of sysName.0 started on every agent, then either the example's epoll
// loop over VsnmpPollSocket, VsnmpPollEvents, VsnmpPollTimeout and
// VsnmpPollProcess, or VsnmpPollRun on the same poller: the two sides of
// the event-loop interface on the same job. The times run from the
// poller's creation to its last result, as the example's process does
// the same work between its start and its exit.
#ifndef VANTSNMP_BENCH_FLEET_LOOP_H
#define VANTSNMP_BENCH_FLEET_LOOP_H

#include <sys/epoll.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fleet_sweep.h"
#include "vantsnmp_poll.h"

namespace vsnmp::bench {

enum class LoopKind { kEpoll, kRun };

namespace loop_sweep {

struct Count {
  const std::vector<FleetTarget>* targets = nullptr;
  int answered = 0, wrong = 0, silent = 0;
};

inline void VANTSNMP_POLL_CALL OnResult(void* context, const VsnmpPollResult* r) {
  Count& c = *static_cast<Count*>(context);
  if (r->status == SNMP_ERR_NORESPONSE) {
    ++c.silent;
    return;
  }
  const std::string& text = (*c.targets)[r->target].text;
  const bool right = r->status == SNMP_OK && r->bindingCount == 1 &&
                     r->bindings[0].byteCount == text.size() &&
                     std::memcmp(r->bindings[0].bytes, text.data(), text.size()) == 0;
  ++(right ? c.answered : c.wrong);
}

// The loop of examples/poll_epoll.c, its printing aside.
inline int32_t EpollLoop(VsnmpPoller* poller, Count* count) {
  const int ep = epoll_create1(0);
  intptr_t socket = -1;
  VsnmpPollSocket(poller, &socket);
  epoll_event watch{}, ready{};
  watch.events = EPOLLIN;
  watch.data.fd = int(socket);
  if (ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, int(socket), &watch) != 0) {
    if (ep >= 0) close(ep);
    return VSNMP_POLL_SOCKET;
  }
  uint32_t watched = VSNMP_POLL_READABLE;
  int32_t status = SNMP_OK;
  for (;;) {
    uint32_t events = 0, ms = 0;
    VsnmpPollEvents(poller, &events);
    if (events != watched) {
      watch.events = uint32_t(EPOLLIN) | ((events & VSNMP_POLL_WRITABLE) ? uint32_t(EPOLLOUT) : 0u);
      epoll_ctl(ep, EPOLL_CTL_MOD, int(socket), &watch);
      watched = events;
    }
    VsnmpPollTimeout(poller, &ms);
    if (ms == VSNMP_POLL_DEFAULT) break;
    const int wait = ms > uint32_t(INT_MAX) ? -1 : int(ms);
    if (epoll_wait(ep, &ready, 1, wait) < 0) continue;
    status = VsnmpPollProcess(poller, &OnResult, count);
    if (status != SNMP_OK) break;
  }
  close(ep);
  return status;
}

}  // namespace loop_sweep

inline SweepResult ExampleSweep(const std::vector<FleetTarget>& targets, LoopKind kind) {
  SweepResult result;
  result.ran = true;
  loop_sweep::Count count;
  count.targets = &targets;
  const double cpuBefore = ProcessCpuSeconds();
  const FleetClock::time_point start = FleetClock::now();
  VsnmpPoller* poller = nullptr;
  static uint32_t arcs[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
  const VsnmpPollName name{arcs, 9, 0};
  uint32_t op = 0;
  if (VsnmpPollCreate(nullptr, &poller) != SNMP_OK ||
      VsnmpPollDefine(poller, VSNMP_POLL_GET, &name, 1, &op) != SNMP_OK) {
    result.problem = "the poller could not be made";
    if (poller != nullptr) VsnmpPollDestroy(poller);
    return result;
  }
  static const uint8_t kCommunity[] = {'p', 'u', 'b', 'l', 'i', 'c'};
  for (const FleetTarget& f : targets) {
    VsnmpPollTarget t{};
    t.waits = {VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT};
    t.community = kCommunity;
    t.communityLength = sizeof kCommunity;
    uint32_t index = 0;
    if (VsnmpPollParseAddress(f.text.c_str(), 161, &t.address) != SNMP_OK ||
        VsnmpPollAddTarget(poller, &t, &index) != SNMP_OK ||
        VsnmpPollStart(poller, index, op) != SNMP_OK) {
      result.problem = "a target was refused";
      VsnmpPollDestroy(poller);
      return result;
    }
  }
  const int32_t status = kind == LoopKind::kEpoll
                             ? loop_sweep::EpollLoop(poller, &count)
                             : VsnmpPollRun(poller, VSNMP_POLL_DEFAULT, &loop_sweep::OnResult,
                                            &count);
  VsnmpPollDestroy(poller);
  result.seconds = SecondsSince(start);
  result.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
  if (status != SNMP_OK && status != VSNMP_POLL_IDLE) result.problem = "the loop failed";
  result.answered = count.answered;
  result.wrong = count.wrong;
  result.silent = count.silent;
  result.sockets = 1;
  result.doneAt.assign(targets.size(), 0);
  return result;
}

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_LOOP_H
