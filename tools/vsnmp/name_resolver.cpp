#include "vsnmp/name_resolver.h"

#include <algorithm>

#if VSNMP_HAVE_CARES
#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace vsnmp::tool {
namespace {

// A name that did not resolve is asked again after this long, not at every
// cycle: a missing name costs its wait each time.
constexpr auto kRetryAfterFailure = std::chrono::seconds(30);

}  // namespace

#if VSNMP_HAVE_CARES

struct NameResolver::Channel {
  ares_channel channel = nullptr;
  bool library = false;
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (channel != nullptr) ares_destroy(channel);
    if (library) ares_library_cleanup();
  }
};

namespace {

struct Query {
  std::string name;
  NameClock::time_point now;
  NameAnswer answer;
  bool cancelled = false;  // by the budget's end
  size_t* pending = nullptr;
};

// IPv4 first: an agent with both is asked as most fleets are addressed; an
// IPv6 address only for a name that has no other.
bool AddressText(const ares_addrinfo* info, std::string* text, bool* ipv6, int* ttl) {
  const ares_addrinfo_node* chosen = nullptr;
  for (const ares_addrinfo_node* n = info != nullptr ? info->nodes : nullptr; n != nullptr;
       n = n->ai_next) {
    if (n->ai_family == AF_INET) {
      chosen = n;
      break;
    }
    if (n->ai_family == AF_INET6 && chosen == nullptr) chosen = n;
  }
  if (chosen == nullptr || chosen->ai_addr == nullptr) return false;
  char buffer[INET6_ADDRSTRLEN] = {};
  const void* bytes = nullptr;
  if (chosen->ai_family == AF_INET) {
    bytes = &reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr;
  } else {
    bytes = &reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr;
  }
  if (inet_ntop(chosen->ai_family, bytes, buffer, sizeof buffer) == nullptr) return false;
  *text = buffer;
  *ipv6 = chosen->ai_family == AF_INET6;
  *ttl = chosen->ai_ttl;
  return true;
}

void OnAnswer(void* arg, int status, int /*timeouts*/, ares_addrinfo* info) {
  Query& q = *static_cast<Query*>(arg);
  int ttl = 0;
  if (status == ARES_SUCCESS && AddressText(info, &q.answer.address, &q.answer.ipv6, &ttl)) {
    q.answer.found = true;
    // A hosts-file answer has no time to live: asked again at the next use.
    q.answer.expires = q.now + std::chrono::seconds(std::max(ttl, 0));
  } else {
    q.answer.reason = status == ARES_SUCCESS ? "no IPv4 or IPv6 address" : ares_strerror(status);
    q.answer.expires = q.now + kRetryAfterFailure;
  }
  if (info != nullptr) ares_freeaddrinfo(info);
  q.cancelled = status == ARES_ECANCELLED;
  --*q.pending;
}

}  // namespace

NameResolver::NameResolver(const NameResolverConfig& config) : config_(config) {
  auto c = std::make_unique<Channel>();
  int rc = ares_library_init(ARES_LIB_INIT_ALL);
  if (rc != ARES_SUCCESS) {
    failure_ = ares_strerror(rc);
    return;
  }
  c->library = true;
  ares_options options{};
  // Two tries per server inside the budget: c-ares doubles the wait of the
  // second round, so the two take three quarters of it.
  options.timeout = static_cast<int>(std::max<int64_t>(config.budget.count() / 4, 1));
  options.tries = 2;
  rc = ares_init_options(&c->channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
  if (rc != ARES_SUCCESS) {
    failure_ = ares_strerror(rc);
    return;
  }
  if (!config.servers.empty()) {
    rc = ares_set_servers_ports_csv(c->channel, config.servers.c_str());
    if (rc != ARES_SUCCESS) {
      failure_ = "bad name server list: ";
      failure_ += ares_strerror(rc);
      return;
    }
  }
  channel_ = std::move(c);
}

void NameResolver::Resolve(const std::vector<std::string>& names, NameClock::time_point now,
                           NameClock::time_point due) {
  std::vector<std::unique_ptr<Query>> queries;
  size_t pending = 0;
  for (const std::string& name : names) {
    if (!Stale(name, due)) continue;
    // A name given twice in the list is asked once: the placeholder is
    // not stale until its answer replaces it.
    answers_[name].expires = NameClock::time_point::max();
    auto q = std::make_unique<Query>();
    q->name = name;
    q->now = now;
    q->pending = &pending;
    queries.push_back(std::move(q));
  }
  if (channel_ == nullptr) {
    for (auto& q : queries) {
      q->answer.reason = failure_;
      q->answer.expires = now + kRetryAfterFailure;
      answers_[q->name] = q->answer;
    }
    return;
  }
  ares_channel ch = channel_->channel;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = ARES_AI_NOSORT;
  for (auto& q : queries) {
    ++pending;
    // The callback may run at once (a hosts-file name): pending counts it.
    ares_getaddrinfo(ch, q->name.c_str(), nullptr, &hints, OnAnswer, q.get());
  }
  const auto deadline = NameClock::now() + config_.budget;
  while (pending > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - NameClock::now());
    if (left.count() <= 0) {
      // Every query still open ends here, through its callback.
      ares_cancel(ch);
      break;
    }
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(ch, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events == 0) continue;
      fds[count++] = pollfd{sockets[i], events, 0};
    }
    timeval most{static_cast<time_t>(left.count() / 1000),
                 static_cast<suseconds_t>((left.count() % 1000) * 1000)};
    timeval wait{};
    const timeval* until = ares_timeout(ch, &most, &wait);
    const int ms = static_cast<int>(until->tv_sec * 1000 + (until->tv_usec + 999) / 1000);
    const int ready = ::poll(fds, count, ms);
    if (ready <= 0) {
      // Nothing to read: c-ares's own timeouts, resends to the next server.
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      const short r = fds[i].revents;
      if (r == 0) continue;
      ares_process_fd(ch, (r & (POLLIN | POLLERR | POLLHUP)) != 0 ? fds[i].fd : ARES_SOCKET_BAD,
                      (r & POLLOUT) != 0 ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
  for (auto& q : queries) {
    if (q->cancelled) {
      q->answer.reason = "no answer in ";
      q->answer.reason += std::to_string(config_.budget.count());
      q->answer.reason += " ms";
    }
    answers_[q->name] = q->answer;
  }
}

#else  // !VSNMP_HAVE_CARES

struct NameResolver::Channel {};

NameResolver::NameResolver(const NameResolverConfig& config)
    : config_(config), failure_("built without a name resolver (c-ares)") {}

void NameResolver::Resolve(const std::vector<std::string>& names, NameClock::time_point now,
                           NameClock::time_point due) {
  for (const std::string& name : names) {
    if (!Stale(name, due)) continue;
    NameAnswer& a = answers_[name];
    a = NameAnswer{};
    a.reason = failure_;
    a.expires = now + kRetryAfterFailure;
  }
}

#endif  // VSNMP_HAVE_CARES

NameResolver::~NameResolver() = default;

const NameAnswer* NameResolver::Answer(const std::string& name) const {
  const auto it = answers_.find(name);
  return it == answers_.end() ? nullptr : &it->second;
}

bool NameResolver::Stale(const std::string& name, NameClock::time_point now) const {
  const NameAnswer* a = Answer(name);
  return a == nullptr || a->expires <= now;
}

}  // namespace vsnmp::tool
