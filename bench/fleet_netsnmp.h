// net-snmp's asynchronous client over a fleet, written as its single-session
// API asks: a session per agent (snmp_sess_open, so a socket each), the
// requests sent with snmp_sess_async_send, one thread turning the loop of
// snmp_sess_select_info2, select, snmp_sess_read2 and snmp_sess_timeout over
// every session in flight. Two ways to hold the sessions: opened in the
// sweep as each agent's turn comes and closed when it is done (what a
// one-shot run must do), or opened before and kept across sweeps.
//
// A walk goes by GetNext over SNMPv1, or by GetBulk over SNMPv2c
// (non-repeaters 0, max-repetitions the job's bulkRepetitions, which
// net-snmp's PDU gives every column): the answer is row-major, and a column
// ends at the first name outside its subtree or at endOfMibView.
//
// Include net-snmp's headers before this file (see netsnmp_bench.cpp).
#ifndef VANTSNMP_BENCH_FLEET_NETSNMP_H
#define VANTSNMP_BENCH_FLEET_NETSNMP_H

#include <arpa/inet.h>
#include <net-snmp/library/large_fd_set.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fleet_sweep.h"

namespace vsnmp::bench {

class NetSnmpFleet {
 public:
  NetSnmpFleet(const std::vector<FleetTarget>& targets, const FleetJob& job)
      : targets_(targets), job_(job), asks_(targets.size()) {
    for (const auto& name : job.names) names_.emplace_back(name.begin(), name.end());
    netsnmp_large_fd_set_init(&fds_, FD_SETSIZE);
  }
  ~NetSnmpFleet() {
    CloseAll();
    netsnmp_large_fd_set_cleanup(&fds_);
  }
  NetSnmpFleet(const NetSnmpFleet&) = delete;
  NetSnmpFleet& operator=(const NetSnmpFleet&) = delete;

  // Opens every agent's session now, for sweeps that keep them.
  bool OpenAll() {
    for (size_t i = 0; i < asks_.size(); ++i) {
      if (!Open(i)) return false;
    }
    keep_ = true;
    return true;
  }

  SweepResult Sweep() {
    SweepResult result;
    result.ran = true;
    const size_t n = asks_.size();
    result.doneAt.assign(n, -1);
    result_ = &result;
    size_t next = 0, finished = 0, peak = 0;
    std::vector<size_t> active;
    const size_t window = size_t(std::max(1, job_.inFlight));
    const double cpuBefore = ProcessCpuSeconds();
    start_ = FleetClock::now();
    FleetClock::time_point lastTimeouts = start_;
    while (finished < n) {
      while (active.size() < window && next < n) {
        const size_t i = next++;
        if (!Begin(i)) {
          result.problem = "snmp_sess_open or snmp_sess_async_send failed";
          ++finished;
          continue;
        }
        active.push_back(i);
      }
      peak = std::max(peak, keep_ ? n : active.size());
      int numfds = 0;
      int block = 1;
      timeval tv{1, 0};
      NETSNMP_LARGE_FD_ZERO(&fds_);
      for (size_t i : active) {
        snmp_sess_select_info2(asks_[i].session, &numfds, &fds_, &tv, &block);
      }
      const int count = netsnmp_large_fd_set_select(numfds, &fds_, nullptr, nullptr, &tv);
      if (count > 0) {
        for (size_t i : active) {
          if (!asks_[i].done) snmp_sess_read2(asks_[i].session, &fds_);
        }
      }
      // Expired requests are found by snmp_sess_timeout alone; while
      // answers keep coming it is given a turn every few milliseconds.
      if (count == 0 || FleetClock::now() - lastTimeouts > std::chrono::milliseconds(5)) {
        lastTimeouts = FleetClock::now();
        for (size_t i : active) {
          if (!asks_[i].done) snmp_sess_timeout(asks_[i].session);
        }
      }
      for (size_t k = 0; k < active.size();) {
        Ask& a = asks_[active[k]];
        if (!a.done) {
          ++k;
          continue;
        }
        if (!keep_) {
          snmp_sess_close(a.session);
          a.session = nullptr;
        }
        ++finished;
        active[k] = active.back();
        active.pop_back();
      }
    }
    result.seconds = SecondsSince(start_);
    result.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    result.sockets = int(peak);
    result_ = nullptr;
    return result;
  }

 private:
  struct Ask {
    NetSnmpFleet* fleet = nullptr;
    size_t index = 0;
    void* session = nullptr;
    bool done = false;
    // A walk's state: the columns of the request in flight, in its order,
    // those of this step still to ask and those going on to the next step,
    // each column's last name and the rows it gave. The farm's agents, like
    // the library's records, take twenty bindings a request at most.
    std::vector<size_t> sent;
    std::vector<size_t> pending;
    std::vector<size_t> going;
    std::vector<std::vector<oid>> current;
    std::vector<int> rows;
    std::vector<bool> ended;  // GetBulk: per column of the request, ended
  };

  bool Open(size_t i) {
    netsnmp_session settings;
    snmp_sess_init(&settings);
    const std::string peer = "udp:" + targets_[i].text;
    settings.peername = const_cast<char*>(peer.c_str());
    settings.version = job_.version == 2 ? SNMP_VERSION_2c : SNMP_VERSION_1;
    static const char kCommunity[] = "public";
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
    settings.community_len = std::strlen(kCommunity);
    // One wait for every send: the scenarios give the short and the long
    // wait the same length.
    settings.timeout = long(job_.shortWaitMs) * 1000;
    settings.retries = job_.tries - 1 + job_.retries;
    asks_[i].session = snmp_sess_open(&settings);
    return asks_[i].session != nullptr;
  }

  bool Begin(size_t i) {
    Ask& a = asks_[i];
    a.fleet = this;
    a.index = i;
    a.done = false;
    if (a.session == nullptr && !Open(i)) return false;
    if (job_.kind == FleetJob::kWalk) {
      a.current = names_;
      a.rows.assign(names_.size(), 0);
      a.pending.clear();
      a.going.clear();
      for (size_t c = 0; c < names_.size(); ++c) a.pending.push_back(c);
      NextChunk(a);
    }
    return Send(a);
  }

  bool Send(Ask& a) {
    const bool bulk = job_.kind == FleetJob::kWalk && job_.version == 2;
    netsnmp_pdu* pdu = snmp_pdu_create(job_.kind == FleetJob::kGet ? SNMP_MSG_GET
                                       : bulk                      ? SNMP_MSG_GETBULK
                                                                   : SNMP_MSG_GETNEXT);
    if (bulk) {
      pdu->non_repeaters = 0;
      pdu->max_repetitions = job_.bulkRepetitions;
    }
    if (job_.kind == FleetJob::kGet) {
      for (const auto& name : names_) snmp_add_null_var(pdu, name.data(), name.size());
    } else {
      for (size_t c : a.sent) snmp_add_null_var(pdu, a.current[c].data(), a.current[c].size());
    }
    if (snmp_sess_async_send(a.session, pdu, &NetSnmpFleet::Answered, &a) == 0) {
      snmp_free_pdu(pdu);
      return false;
    }
    ++result_->requests;
    return true;
  }

  static constexpr size_t kMaxBindings = 20;

  static void NextChunk(Ask& a) {
    const size_t count = std::min(kMaxBindings, a.pending.size());
    a.sent.assign(a.pending.begin(), a.pending.begin() + std::ptrdiff_t(count));
    a.pending.erase(a.pending.begin(), a.pending.begin() + std::ptrdiff_t(count));
  }

  void Finish(Ask& a, int outcome) {
    a.done = true;
    if (outcome == 0) {
      ++result_->silent;
      return;
    }
    result_->doneAt[a.index] = SecondsSince(start_);
    ++(outcome > 0 ? result_->answered : result_->wrong);
  }

  static int Answered(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    Ask& a = *static_cast<Ask*>(magic);
    NetSnmpFleet& f = *a.fleet;
    // A retransmission is announced too (and counted as a request); only
    // the answer or the end of the attempts ends a request.
    if (a.done) return 1;
    if (operation == NETSNMP_CALLBACK_OP_RESEND) {
      ++f.result_->requests;
      return 1;
    }
    if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr) {
      f.Finish(a, 0);
      return 1;
    }
    if (f.job_.kind == FleetJob::kGet) {
      const netsnmp_variable_list* v = pdu->variables;
      const netsnmp_variable_list* last = nullptr;
      size_t count = 0;
      for (; v != nullptr; v = v->next_variable, ++count) last = v;
      const std::string& text = f.targets_[a.index].text;
      const bool right = pdu->errstat == SNMP_ERR_NOERROR && count == f.names_.size() &&
                         last->type == ASN_OCTET_STR && last->val_len == text.size() &&
                         std::memcmp(last->val.string, text.data(), text.size()) == 0;
      f.Finish(a, right ? 1 : -1);
      return 1;
    }
    // A walk's step: the columns still in their subtree go on.
    std::vector<size_t>& still = a.going;
    if (f.job_.version == 2) {
      if (pdu->errstat != SNMP_ERR_NOERROR || !TakeBulk(a, pdu)) {
        f.Finish(a, -1);
        return 1;
      }
    } else if (pdu->errstat == SNMP_ERR_NOERROR) {
      size_t k = 0;
      for (const netsnmp_variable_list* v = pdu->variables; v != nullptr && k < a.sent.size();
           v = v->next_variable, ++k) {
        const size_t c = a.sent[k];
        const auto& prefix = f.names_[c];
        if (!InSubtree(v->name, v->name_length, prefix.data(), prefix.size())) continue;
        a.current[c].assign(v->name, v->name + v->name_length);
        ++a.rows[c];
        still.push_back(c);
      }
    } else if (pdu->errstat != SNMP_ERR_NOSUCHNAME) {  // the end of the agent's view
      f.Finish(a, -1);
      return 1;
    }
    if (a.pending.empty()) {
      if (still.empty()) {
        bool whole = true;
        for (int r : a.rows) whole = whole && r == f.job_.rows;
        f.Finish(a, whole ? 1 : -1);
        return 1;
      }
      a.pending.swap(still);
      still.clear();
    }
    NextChunk(a);
    if (!f.Send(a)) f.Finish(a, -1);
    return 1;
  }

  // A GetBulk answer's bindings, row-major over the columns sent: each
  // column's names up to its end; the columns not ended go on. False for an
  // answer without bindings, which would never end the walk.
  static bool TakeBulk(Ask& a, const netsnmp_pdu* pdu) {
    const NetSnmpFleet& f = *a.fleet;
    const size_t n = a.sent.size();
    a.ended.assign(n, false);
    size_t k = 0;
    for (const netsnmp_variable_list* v = pdu->variables; v != nullptr;
         v = v->next_variable, ++k) {
      const size_t j = k % n;
      if (a.ended[j]) continue;
      const size_t c = a.sent[j];
      const auto& prefix = f.names_[c];
      if (v->type == SNMP_ENDOFMIBVIEW ||
          !InSubtree(v->name, v->name_length, prefix.data(), prefix.size())) {
        a.ended[j] = true;
        continue;
      }
      a.current[c].assign(v->name, v->name + v->name_length);
      ++a.rows[c];
    }
    if (k == 0) return false;
    for (size_t j = 0; j < n; ++j) {
      if (!a.ended[j]) a.going.push_back(a.sent[j]);
    }
    return true;
  }

  void CloseAll() {
    for (Ask& a : asks_) {
      if (a.session != nullptr) snmp_sess_close(a.session);
      a.session = nullptr;
    }
  }

  const std::vector<FleetTarget>& targets_;
  FleetJob job_;
  std::vector<std::vector<oid>> names_;
  std::vector<Ask> asks_;
  netsnmp_large_fd_set fds_;
  bool keep_ = false;
  SweepResult* result_ = nullptr;
  FleetClock::time_point start_;
};

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_FLEET_NETSNMP_H
