// The test agent: one thread, one UDP socket, a table of variables. The
// responder makes the answers; this file serves them, holds back the
// delayed ones and keeps the log of receptions.
#include "agent/agent.h"
#include "agent/faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

#include "agent/mib_data.h"
#include "agent/responder.h"

namespace vsnmp::agent {

namespace {

using Clock = std::chrono::steady_clock;

// How long the serving thread sleeps at most before it looks at the stop
// flag again.
constexpr int kPollSliceMs = 5;

struct PendingDatagram {
  Clock::time_point due;
  std::vector<uint8_t> bytes;
  sockaddr_in to;
  int fd = -1;  // the socket to send from; -1: the agent's
};

}  // namespace

struct Agent::Impl {
  Faults faults;

  // The table and the community; held while a request is answered, so
  // that a Set's changes and a Put land between two answers.
  mutable std::mutex tableLock;
  MibTable table = MibTable::SystemGroup();
  std::string community;

  mutable std::mutex receivedLock;
  std::vector<Reception> received;
  size_t receivedCount = 0;

  std::thread server;
  std::atomic<bool> stopping{false};
  std::atomic<uint16_t> port{0};
  int fd = -1;

  // Owned by the serving thread alone.
  Responder responder;
  std::deque<PendingDatagram> pending;

  void Serve();
  void Handle(const uint8_t* data, size_t size, bool truncated,
              const sockaddr_in& from, Clock::time_point when);
  void SendDue(Clock::time_point now);
};

void Agent::Impl::Handle(const uint8_t* data, size_t size, bool truncated,
                         const sockaddr_in& from, Clock::time_point when) {
  Reception r;
  r.when = when;
  r.size = size;
  r.fromPort = ntohs(from.sin_port);
  r.decodeStatus = responder.Read(data, size, truncated);
  const SnmpPdu& request = responder.request();
  r.pduType = request.pduType;
  r.requestId = request.requestId;
  r.varBindCount = request.varBindCount;
  r.community.assign(request.community,
                     strnlen(request.community, sizeof(request.community)));
  {
    std::lock_guard<std::mutex> guard(receivedLock);
    ++receivedCount;
    if (received.size() < kMaxRecorded) received.push_back(r);
  }
  std::vector<std::vector<uint8_t>> answers;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    auto dropped = [&] {
      int drop = faults.dropFirst.load();
      while (drop > 0 && !faults.dropFirst.compare_exchange_weak(drop, drop - 1)) {
      }
      return drop > 0;
    };
    if (!responder.Respond(faults, community, false, &table, true, nullptr, data, size, dropped,
                           &answers)) {
      return;
    }
  }
  if (HostileFaults* hostile = faults.hostile.load()) {
    std::vector<Emission> plan;
    hostile->Plan(data, size, answers.back(), &plan);
    for (Emission& e : plan) {
      const int out = hostile->SocketFor(e.source, fd, port.load());
      if (out < 0) continue;
      PendingDatagram p{when + std::chrono::milliseconds(e.delayMs),
                        std::move(e.bytes), from, out};
      // Kept in the order of due times, which the plan's delays mix.
      const auto at = std::upper_bound(
          pending.begin(), pending.end(), p.due,
          [](Clock::time_point due, const PendingDatagram& q) { return due < q.due; });
      pending.insert(at, std::move(p));
    }
    return;
  }
  const int delayMs = faults.delayMs.load();
  if (delayMs <= 0 && pending.empty()) {
    for (const auto& bytes : answers) {
      sendto(fd, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
    return;
  }
  const Clock::time_point due = when + std::chrono::milliseconds(std::max(0, delayMs));
  for (auto& bytes : answers) {
    pending.push_back(PendingDatagram{due, std::move(bytes), from});
  }
}

void Agent::Impl::SendDue(Clock::time_point now) {
  // Answers are queued in the order of their due times only while delayMs
  // stays put; a changed delay may hold a later answer behind an earlier.
  while (!pending.empty() && pending.front().due <= now) {
    const PendingDatagram& p = pending.front();
    sendto(p.fd < 0 ? fd : p.fd, p.bytes.data(), p.bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&p.to), sizeof(p.to));
    pending.pop_front();
  }
}

void Agent::Impl::Serve() {
  std::vector<uint8_t> buffer(65536);
  while (!stopping.load()) {
    int timeoutMs = kPollSliceMs;
    if (!pending.empty()) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                             pending.front().due - Clock::now())
                             .count();
      timeoutMs = static_cast<int>(std::clamp<long long>(until, 0, kPollSliceMs));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready > 0) {
      // Take everything queued, so that each reception's time is close to
      // its arrival even under a burst.
      for (int n = 0; n < 256; ++n) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got =
            recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) break;
        const bool truncated = static_cast<size_t>(got) > buffer.size();
        const size_t size = truncated ? buffer.size() : static_cast<size_t>(got);
        Handle(buffer.data(), size, truncated, from, Clock::now());
      }
    }
    SendDue(Clock::now());
  }
  pending.clear();
}

Agent::Agent() : impl_(std::make_unique<Impl>()) {}

Agent::~Agent() { Stop(); }

bool Agent::Start(uint16_t port) { return StartOn("127.0.0.1", port); }

bool Agent::StartOn(const std::string& address, uint16_t port) {
  if (impl_->server.joinable()) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    close(fd);
    return false;
  }
  socklen_t size = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  impl_->fd = fd;
  impl_->port.store(ntohs(local.sin_port));
  impl_->stopping.store(false);
  impl_->responder.SetStart(Clock::now());
  impl_->server = std::thread([this] { impl_->Serve(); });
  return true;
}

void Agent::Stop() {
  if (!impl_->server.joinable()) return;
  impl_->stopping.store(true);
  impl_->server.join();
  close(impl_->fd);
  impl_->fd = -1;
}

uint16_t Agent::Port() const { return impl_->port.load(); }

bool Agent::LoadFile(const std::string& path) {
  MibTable loaded;
  if (!loaded.LoadFile(path)) return false;
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->table = std::move(loaded);
  return true;
}

void Agent::SetTable(MibTable table) {
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->table = std::move(table);
}

void Agent::Put(const Variable& v) {
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->table.Put(v);
}

void Agent::SetCommunity(const std::string& community) {
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->community = community;
}

Faults& Agent::faults() { return impl_->faults; }

std::vector<Reception> Agent::Received() const {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  return impl_->received;
}

size_t Agent::ReceivedCount() const {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  return impl_->receivedCount;
}

void Agent::ClearReceived() {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  impl_->received.clear();
  impl_->receivedCount = 0;
}

}  // namespace vsnmp::agent
