// One agent and one library session for the tool's requests: the socket,
// the address record, the settings and the community, and the words for a
// request that failed. Written on the library's exported interface alone.
#ifndef VANTSNMP_TOOLS_VSNMP_CLIENT_H
#define VANTSNMP_TOOLS_VSNMP_CLIENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vantsnmp.h>
#include "vsnmp/exit_status.h"
#include "vsnmp/options.h"

namespace vsnmp::tool {


// The exception values of SNMPv2 that some agents put into v1 answers with
// error-status 0: the object asked for is missing (noSuchObject,
// noSuchInstance), or nothing follows it (endOfMibView). The tool treats
// the first two as noSuchName for that object and the last as the end of
// the agent's tree, as a v1 agent would have said.
constexpr uint8_t kTypeNoSuchObject = 0x80;
constexpr uint8_t kTypeNoSuchInstance = 0x81;
constexpr uint8_t kTypeEndOfMibView = 0x82;
inline bool IsException(const SnmpVarBind& vb) {
  return vb.status == SNMP_OK && vb.valueType >= kTypeNoSuchObject &&
         vb.valueType <= kTypeEndOfMibView;
}

class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Resolves AGENT (see agent_address.h), opens the socket and the session and
  // applies the options. False with a message for bad usage (bad port,
  // unknown host, a community that cannot be sent as typed) or a system
  // failure (*usage false then).
  bool Open(const std::string& agent, const Options& options, bool forSet,
            std::string* why, bool* usage);

  // One Get or GetNext of the given names, through the multi-variable
  // path (so the session's multi mode applies). The record holds the
  // answer afterwards.
  int32_t Get(const std::vector<SnmpOid>& names, SnmpPdu* pdu);
  int32_t GetNext(const std::vector<SnmpOid>& names, SnmpPdu* pdu);
  // One SetRequest of the bindings already in pdu (names, values and
  // varBindCount); the community is filled here.
  int32_t Set(SnmpPdu* pdu);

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
  SnmpSession* session() const { return session_; }
  long requests() const { return requests_; }
  // Requests that ended in an answer too large for the library to
  // receive: the agent answered, so they are not unanswered ones.
  long oversized() const { return oversized_; }
  // The last request sent at least one datagram (false: refused before
  // sending, e.g. larger than a message).
  bool lastSent() const { return lastSent_; }

 private:
  void PrepareRecord(SnmpPdu* pdu) const;
  int32_t Request(bool next, const std::vector<SnmpOid>& names, SnmpPdu* pdu);
  void Track(int32_t before, int32_t status);
  void Adapt();

  SnmpSession* session_ = nullptr;
  int fd_ = -1;
  XportAddr addr_{};
  std::string agentText_;
  std::string agentTyped_;  // as the user typed it, for the timeout line
  std::string wireCommunity_;  // what goes into the record's community
  bool defaultCommunity_ = false;
  bool forSet_ = false;
  long requests_ = 0;
  long oversized_ = 0;
  bool lastSent_ = false;  // the last request sent at least one datagram
  // The system's error of a send the library gave up on (SNMP_ERR_BADARG:
  // it says no more), 0 when none was left.
  int sendErrno_ = 0;
  // With adaptive waits, the least they may be (0: fixed waits).
  int32_t floorShortMs_ = 0;
  int32_t floorLongMs_ = 0;
  int32_t answered_ = 0;  // the session's answeredCount after the last request
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_CLIENT_H
