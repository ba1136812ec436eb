// One agent for the tool's requests, on the fleet poller: one poller and
// one target, an operation defined for each request and undefined once its
// result is in. Names of 32-bit arcs, answers as large as a datagram, IPv4
// and IPv6 agents, SNMPv1 and SNMPv2c. Also the words for a request that
// failed and the exit status it calls for.
#ifndef VANTSNMP_TOOLS_VSNMP_CLIENT_H
#define VANTSNMP_TOOLS_VSNMP_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>
#include "vsnmp/binding.h"
#include "vsnmp/exit_status.h"
#include "vsnmp/options.h"

namespace vsnmp::tool {


// An answer too big: the agent's tooBig, or one too large to receive.
inline bool TooBig(int32_t status) {
  return status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG;
}

// An answer: the result's status, the binding its error-index names (from
// 1; 0 for none), and every binding the agent sent.
struct Answer {
  int32_t status = SNMP_OK;
  uint32_t errorIndex = 0;
  std::vector<Bound> bindings;
};

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Resolves AGENT (see agent_address.h), makes the poller and its target
  // and applies the options. False with a message for bad usage (bad port,
  // unknown host, a community that cannot be sent) or a system failure
  // (*usage false then).
  bool Open(const std::string& agent, const Options& options, bool forSet,
            std::string* why, bool* usage);

  // One Get, GetNext, GetBulk or Set of the names (a Set with values[i]
  // for names[i]); the answer in *out. The status is the result's:
  // SNMP_OK, an agent error, SNMP_ERR_NORESPONSE, or SNMP_ERR_TOOBIG for a
  // request that does not fit a message (never sent).
  int32_t Get(const std::vector<Oid>& names, Answer* out);
  int32_t GetNext(const std::vector<Oid>& names, Answer* out);
  int32_t Bulk(const std::vector<Oid>& names, uint32_t nonRepeaters, uint32_t maxRepetitions,
               Answer* out);
  int32_t Set(const std::vector<Oid>& names, const std::vector<VsnmpPollValue>& values,
              Answer* out);

  // The words for a result that is neither success nor an agent error:
  // net-snmp's "Timeout: No Response from HOST." (the agent as typed) for
  // silence, else what went wrong.
  std::string FailureText(int32_t status) const;
  // A failed result on standard error: FailureText, with where (" (after
  // 3 objects, at ...)") after it; for silence, net-snmp's line alone and
  // then the tool's own ("walk stopped" + where, the community's hint).
  void ReportFailure(int32_t status, const std::string& stopped, const std::string& where) const;
  // The exit status that a failed result calls for: kExitAgentError for
  // an agent's error, else kExitNoResponse.
  static int ExitFor(int32_t status);

  const std::string& agentText() const { return agentText_; }
  bool v2c() const { return v2c_; }
  long requests() const { return requests_; }
  VsnmpPollStats Stats() const;
  // The last request sent at least one datagram (false: refused before
  // sending, e.g. larger than a message).
  bool lastSent() const { return lastSent_; }

 private:
  int32_t Run(uint32_t kind, const std::vector<Oid>& names, const VsnmpPollValue* values,
              uint32_t nonRepeaters, uint32_t maxRepetitions, Answer* out);
  void Adapt(const VsnmpPollResult& r);

  VsnmpPoller* poller_ = nullptr;
  VsnmpPollTarget target_{};
  std::string community_;
  std::string agentText_;
  std::string agentTyped_;  // as the user typed it, for the timeout line
  bool defaultCommunity_ = false;
  bool forSet_ = false;
  bool v2c_ = false;
  long requests_ = 0;
  bool lastSent_ = false;  // the last request sent at least one datagram
  // With adaptive waits, the least they may be (0: fixed waits).
  uint32_t floorShortMs_ = 0;
  uint32_t floorLongMs_ = 0;
};

// The poller's form of a set value parsed into the library's record
// (common/set_value.h); its bytes and arcs live in *keep. False for a
// type the record has but a Set cannot send.
bool SetValueToPoll(const SnmpVarBind& vb, VsnmpPollValue* out, Oid* keep);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_CLIENT_H
