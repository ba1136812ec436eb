// Host names of vsnmp poll's targets into numeric addresses, many at once:
// the poller takes addresses alone.
#ifndef VANTSNMP_TOOLS_VSNMP_NAME_RESOLVER_H
#define VANTSNMP_TOOLS_VSNMP_NAME_RESOLVER_H

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsnmp::tool {

using NameClock = std::chrono::steady_clock;

struct NameAnswer {
  bool found = false;
  // Numeric, as VsnmpPollParseAddress reads it: an IPv4 address when the
  // name has one, else an IPv6 address.
  std::string address;
  bool ipv6 = false;
  // Why it was not found, in c-ares's words: printable ASCII.
  std::string reason;
  // The answer holds until then (its time to live); a failure is tried
  // again after a while of its own.
  NameClock::time_point expires;
};

struct NameResolverConfig {
  // Servers in place of the system's ("127.0.0.1:5353,[::1]:53"); empty
  // for the system's (/etc/resolv.conf). /etc/hosts is read either way.
  std::string servers;
  // The longest one Resolve takes, whatever the number of names: they are
  // all asked at once.
  std::chrono::milliseconds budget{5000};
};

// One c-ares channel, driven on the calling thread; no thread of its own.
// Without c-ares in the build every name is "not found", with the reason.
class NameResolver {
 public:
  explicit NameResolver(const NameResolverConfig& config);
  ~NameResolver();
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  // Resolves, all at once, those of names that are Stale at due (now, or
  // the start of the next cycle, so that a name about to expire is asked
  // while the poll waits); returns within the budget, every name with an
  // answer. The answers' times to live count from now.
  // Example: r.Resolve({"router-7", "core.example"}, NameClock::now());
  void Resolve(const std::vector<std::string>& names, NameClock::time_point now,
               NameClock::time_point due);
  void Resolve(const std::vector<std::string>& names, NameClock::time_point now) {
    Resolve(names, now, now);
  }

  // The latest answer for name; nullptr before it was resolved.
  const NameAnswer* Answer(const std::string& name) const;

  // True when name must be resolved again at now: never resolved, or its
  // answer's time to live has passed (for runs that poll in cycles).
  bool Stale(const std::string& name, NameClock::time_point now) const;

 private:
  struct Channel;
  NameResolverConfig config_;
  std::unique_ptr<Channel> channel_;  // nullptr when none could be made
  std::string failure_;               // why not, for every answer then
  std::unordered_map<std::string, NameAnswer> answers_;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_NAME_RESOLVER_H
