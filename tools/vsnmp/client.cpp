#include "vsnmp/client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/status_text.h"
#include "vsnmp/agent_address.h"
#include "vsnmp/output.h"
#include "vsnmp/send_check.h"

namespace vsnmp::tool {

namespace {

// The library accepts a request's community one character shorter than
// its field holds, leaving room for the instance digit it may add.
constexpr size_t kMaxCommunity = SNMP_COMMUNITY_SIZE - 2;

}  // namespace

Client::Client() = default;

Client::~Client() {
  if (session_ != nullptr) SNMPExit(session_);
  if (fd_ >= 0) close(fd_);
}

bool Client::Open(const std::string& agent, const Options& o, bool forSet,
                  std::string* why, bool* usage) {
  *usage = true;
  agentTyped_ = agent;
  sockaddr_in to{};
  if (!AgentResolve(agent, &to, &agentText_, why)) return false;

  // A community typed by the user, or taken from the environment, goes on
  // the wire as it stands: the library's completion would cut a last digit
  // 1-9 at instance 0 or 1 ("ops2024" would become "ops202") and removes a
  // leading "*". The leading "*" of our own turns that completion off;
  // with -i the user asks for the instance convention instead.
  std::string community;
  bool have = false;
  if (o.communityGiven) {
    community = o.community;
    have = true;
  } else {
    const char* env = std::getenv(forSet ? "VANTSNMP_WRITE_COMMUNITY" : "VANTSNMP_INET_COMMUNITY");
    if (env != nullptr && *env != '\0' && std::strlen(env) <= kMaxCommunity) {
      community = env;
      have = true;
    }
  }
  defaultCommunity_ = !have;
  forSet_ = forSet;
  if (have) {
    const bool completed = o.instanceGiven;
    const char last = community.empty() ? '\0' : community.back();
    const bool guard = !completed && (community.empty() || community[0] == '*' ||
                                      (last >= '1' && last <= '9'));
    if (community.size() + (guard ? 1 : 0) > kMaxCommunity) {
      *why = guard ? "the community is too long: at most " + std::to_string(kMaxCommunity - 1) +
                         " characters when it ends in a digit or begins with \"*\""
                   : "the community is too long: at most " + std::to_string(kMaxCommunity) +
                         " characters";
      return false;
    }
    wireCommunity_ = (guard ? "*" : "") + community;
  }

  *usage = false;
  if (!SendCheck(reinterpret_cast<const sockaddr*>(&to), sizeof to, agentText_, why)) return false;
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) {
    *why = std::string("cannot open a UDP socket: ") + std::strerror(errno);
    return false;
  }
  if (SNMPInit(&session_) != SNMP_OK || session_ == nullptr) {
    *why = "cannot open a library session";
    return false;
  }
  int32_t flags = 0;
  SNMPGetConfig(session_, nullptr, nullptr, nullptr, nullptr, nullptr, &flags, nullptr, nullptr);
  // Marked names and values let the walk tell a cut identifier from the
  // agent's own. The waits adapt here (Adapt), not in the library.
  SNMPSetConfig(session_, o.tries, o.retries, o.shortMs, o.longMs, o.multiMode,
                static_cast<int32_t>(static_cast<uint32_t>(flags) | SNMP_DEC_MARKWIDE),
                static_cast<char>(-1), static_cast<char>(0));

  if (o.adaptive) {
    SNMPGetConfig(session_, nullptr, nullptr, &floorShortMs_, &floorLongMs_, nullptr, nullptr,
                  nullptr, nullptr);
  }
  XPORTFillAddrPts(0, &addr_, agentText_.c_str(), nullptr, 0,
                   static_cast<uint32_t>(fd_), o.instance, XPORT_FAMILY_IP);
  static_assert(sizeof to == XPORT_SOCKADDR_SIZE, "the record holds a sockaddr_in");
  std::memcpy(addr_.sockAddr, &to, sizeof to);
  return true;
}

void Client::PrepareRecord(SnmpPdu* pdu) const {
  std::memset(pdu, 0, sizeof *pdu);
  std::memcpy(pdu->community, wireCommunity_.c_str(), wireCommunity_.size() + 1);
}

void Client::Track(int32_t before, int32_t status) {
  // Read first: anything after the library's call may change it.
  sendErrno_ = status == SNMP_ERR_BADARG ? errno : 0;
  ++requests_;
  lastSent_ = session_->sentCount != before;
  // A datagram too large to receive ends the request at once: its last
  // send was answered. (Parts of a split request that met one are not
  // seen from here.)
  if (lastSent_ && (status == SNMP_ERR_TOOBIG || status == SNMP_ERR_MULTITOOBIG)) ++oversized_;
  if (floorShortMs_ > 0 && session_->answeredCount != answered_) Adapt();
  answered_ = session_->answeredCount;
}

void Client::Adapt() {
  // The library's own adaptive waits follow the last round trip down to a
  // millisecond and then give up on an agent that pauses a few tens of
  // milliseconds (snmpd does, loading its TCP table); and they take the
  // time from the first send, so that every loss lengthens the next waits
  // by the waits it cost. Here the waits set are the floor: a round trip
  // answered at the first send sets the short wait to it + 1 ms, and one
  // answered after resends at most doubles it, as the answer may be to
  // any of the sends.
  const uint32_t rtt = session_->lastRoundTripMs;
  uint32_t shortMs = session_->lastRetries == 0
                         ? rtt + 1
                         : std::min(rtt + 1, 2 * session_->shortTimeoutMs);
  shortMs = std::max(shortMs, static_cast<uint32_t>(floorShortMs_));
  const uint32_t longMs = std::max(3 * shortMs, static_cast<uint32_t>(floorLongMs_));
  if (shortMs != session_->shortTimeoutMs || longMs != session_->longTimeoutMs) {
    SNMPSetConfig(session_, -1, -1, static_cast<int32_t>(shortMs), static_cast<int32_t>(longMs),
                  -1, -1, static_cast<char>(-1), static_cast<char>(-1));
  }
}

int32_t Client::Request(bool next, const std::vector<SnmpOid>& names, SnmpPdu* pdu) {
  PrepareRecord(pdu);
  const size_t count = names.size() < SNMP_MAX_VARBINDS ? names.size() : SNMP_MAX_VARBINDS;
  for (size_t k = 0; k < count; ++k) pdu->varBinds[k].name = names[k];
  pdu->varBindCount = static_cast<uint8_t>(count);
  const int32_t before = session_->sentCount;
  errno = 0;
  // No byte-arc identifiers: the names are in the record, with arcs up to
  // 65535.
  const int32_t status = next ? SNMPGetNextMulti(session_, &addr_, nullptr, nullptr, 0, pdu)
                              : SNMPGetMulti(session_, &addr_, nullptr, nullptr, 0, pdu);
  Track(before, status);
  return status;
}

int32_t Client::Get(const std::vector<SnmpOid>& names, SnmpPdu* pdu) {
  return Request(false, names, pdu);
}

int32_t Client::GetNext(const std::vector<SnmpOid>& names, SnmpPdu* pdu) {
  return Request(true, names, pdu);
}

int32_t Client::Set(SnmpPdu* pdu) {
  std::memcpy(pdu->community, wireCommunity_.c_str(), wireCommunity_.size() + 1);
  const int32_t before = session_->sentCount;
  errno = 0;
  // SNMPSet sends every prepared binding in one request, whatever the
  // multi mode: a Set split into parts would no longer happen at once.
  const int32_t status = SNMPSet(session_, &addr_, nullptr, 0, pdu);
  Track(before, status);
  return status;
}

std::string Client::FailureText(int32_t status) const {
  if (status == SNMP_ERR_NORESPONSE) {
    std::string text = "Timeout: No Response from ";
    text += agentTyped_;
    text += '.';
    return text;
  }
  if (status == SNMP_ERR_TOOBIG && !lastSent_) return "request larger than 1024 bytes";
  // The tool hands the library nothing it would refuse, so a bad argument
  // is a send the system refused (an interface gone down mid-walk): its
  // words, not the library's.
  if (status == SNMP_ERR_BADARG && sendErrno_ != 0) {
    std::string text = "cannot send to ";
    text += agentText_;
    text += ": ";
    text += std::strerror(sendErrno_);
    return text;
  }
  return StatusText(status);
}

void Client::ReportFailure(int32_t status, const std::string& stopped,
                           const std::string& where) const {
  if (status != SNMP_ERR_NORESPONSE) {
    Printer::Message(FailureText(status) + where);
    return;
  }
  // net-snmp's line as it stands, for scripts that look for it; what the
  // tool adds goes on lines of its own.
  Printer::Plain(FailureText(status));
  if (!stopped.empty() || !where.empty()) Printer::Message(stopped + where);
  if (!lastSent_) {
    Printer::Message("nothing was sent: the agent " + agentText_ +
                     " did not answer a recent Get, and is refused for 4 s");
  }
  if (defaultCommunity_) {
    std::string hint = "the library's default community was used; pass the agent's with ";
    hint += "-c COMMUNITY or ";
    hint += forSet_ ? "VANTSNMP_WRITE_COMMUNITY" : "VANTSNMP_INET_COMMUNITY";
    Printer::Message(hint);
  }
}

int Client::ExitFor(int32_t status) {
  if (status == SNMP_OK) return kExitOk;
  return SNMP_IS_AGENT_CLASS(status) ? kExitAgentError : kExitNoResponse;
}

}  // namespace vsnmp::tool
