#include "vsnmp/client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/status_text.h"
#include "vsnmp/agent_address.h"
#include "vsnmp/output.h"
#include "vsnmp/send_check.h"

namespace vsnmp::tool {

namespace {

// The library's built-in default community, which the tool sends when
// none is given, as the library's own sessions do: a default read from the
// environment holds 1 to 28 characters.
constexpr char kDefaultCommunity[] = "vesperly";
constexpr size_t kMaxDefaultCommunity = SNMP_COMMUNITY_SIZE - 2;

// The library's instance convention (-i): a leading "*" is removed and
// nothing else is done; a trailing digit 1-9 is replaced by the instance
// digit, or dropped for instances 0 and 1; any other last character gains
// the digit of instances 2 to 7.
std::string Completed(const std::string& community, int32_t instance) {
  if (!community.empty() && community[0] == '*') return community.substr(1);
  std::string out = community;
  const char last = out.empty() ? '\0' : out.back();
  if (last >= '1' && last <= '9') {
    out.pop_back();
    if (instance >= 2) out += static_cast<char>('0' + instance);
  } else if (instance >= 2 && instance <= 7) {
    out += static_cast<char>('0' + instance);
  }
  return out;
}

Bound Copy(const VsnmpPollBinding& b) {
  Bound out;
  out.name.assign(b.name, b.name + b.nameCount);
  out.type = b.type;
  out.status = b.status;
  out.number = b.value;
  if (b.bytes != nullptr) out.bytes.assign(reinterpret_cast<const char*>(b.bytes), b.byteCount);
  if (b.oidValue != nullptr) out.oidValue.assign(b.oidValue, b.oidValue + b.oidCount);
  return out;
}

}  // namespace

Client::~Client() {
  if (poller_ != nullptr) VsnmpPollDestroy(poller_);
}

bool Client::Open(const std::string& agent, const Options& o, bool forSet,
                  std::string* why, bool* usage) {
  *usage = true;
  agentTyped_ = agent;
  VsnmpPollAddress address{};
  if (!AgentResolve(agent, &address, &agentText_, why)) return false;

  // A community typed by the user, or taken from the environment, goes on
  // the wire as it stands; with -i the user asks for the instance
  // convention instead.
  std::string community;
  bool have = false;
  if (o.communityGiven) {
    community = o.community;
    have = true;
  } else {
    const char* env = std::getenv(forSet ? "VANTSNMP_WRITE_COMMUNITY" : "VANTSNMP_INET_COMMUNITY");
    if (env != nullptr && *env != '\0' && std::strlen(env) <= kMaxDefaultCommunity) {
      community = env;
      have = true;
    }
  }
  defaultCommunity_ = !have;
  forSet_ = forSet;
  if (!have) {
    community = kDefaultCommunity;
    if (o.instanceGiven) community = Completed(community, o.instance);
  } else if (o.instanceGiven) {
    community = Completed(community, o.instance);
  }
  if (community.size() > VSNMP_POLL_MAX_COMMUNITY) {
    *why = "the community is too long: at most " + std::to_string(VSNMP_POLL_MAX_COMMUNITY) +
           " characters";
    return false;
  }
  community_ = community;

  *usage = false;
  // A send the system refuses (no route, a broadcast address) is named
  // now, not waited out as silence.
  sockaddr_storage to{};
  socklen_t toSize = 0;
  if (address.family == VSNMP_POLL_FAMILY_IPV6) {
    auto* six = reinterpret_cast<sockaddr_in6*>(&to);
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(address.port);
    six->sin6_scope_id = address.scopeId;
    std::memcpy(&six->sin6_addr, address.bytes, 16);
    toSize = sizeof *six;
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&to);
    four->sin_family = AF_INET;
    four->sin_port = htons(address.port);
    std::memcpy(&four->sin_addr, address.bytes, 4);
    toSize = sizeof *four;
  }
  if (!SendCheck(reinterpret_cast<const sockaddr*>(&to), toSize, agentText_, why)) return false;
  v2c_ = o.v2c;
  VsnmpPollConfig config;
  VsnmpPollConfigInit(&config);
  config.maxTargets = 1;
  config.maxInFlight = 1;
  config.version = v2c_ ? VSNMP_POLL_V2C : VSNMP_POLL_V1;
  config.waits = VsnmpPollWaits{static_cast<uint32_t>(o.tries), static_cast<uint32_t>(o.retries),
                                static_cast<uint32_t>(o.shortMs),
                                static_cast<uint32_t>(o.longMs)};
  const int32_t made = VsnmpPollCreate(&config, &poller_);
  if (made != SNMP_OK) {
    *why = made == VSNMP_POLL_SOCKET ? "cannot open a UDP socket" : "cannot make a poller: " +
                                                                        StatusText(made);
    return false;
  }
  target_.address = address;
  target_.waits = config.waits;
  target_.community = reinterpret_cast<const uint8_t*>(community_.data());
  target_.communityLength = static_cast<uint32_t>(community_.size());
  uint32_t index = 0;
  const int32_t added = VsnmpPollAddTarget(poller_, &target_, &index);
  if (added != SNMP_OK) {
    *usage = true;
    *why = "cannot address " + agentText_ +
           (address.family == VSNMP_POLL_FAMILY_IPV6 ? ": this system has no IPv6 socket" : "");
    return false;
  }
  if (o.adaptive) {
    floorShortMs_ = static_cast<uint32_t>(o.shortMs);
    floorLongMs_ = static_cast<uint32_t>(o.longMs);
  }
  return true;
}

void Client::Adapt(const VsnmpPollResult& r) {
  // Waits that follow the last round trip down to a millisecond give up on
  // an agent that pauses a few tens of milliseconds (snmpd does, loading
  // its TCP table). Here the waits set are the floor: a round trip
  // answered at the first send sets the short wait to it + 1 ms, and one
  // answered after resends at most doubles it, as the answer may be to
  // any of the sends.
  if (floorShortMs_ == 0 || r.attempts == 0 || r.status == SNMP_ERR_NORESPONSE) return;
  const uint32_t rtt = r.roundTripMs;
  uint32_t shortMs = r.attempts == 1 ? rtt + 1 : std::min(rtt + 1, 2 * target_.waits.shortWaitMs);
  shortMs = std::max(shortMs, floorShortMs_);
  const uint32_t longMs = std::max(3 * shortMs, floorLongMs_);
  if (shortMs == target_.waits.shortWaitMs && longMs == target_.waits.longWaitMs) return;
  target_.waits.shortWaitMs = shortMs;
  target_.waits.longWaitMs = longMs;
  VsnmpPollUpdateTarget(poller_, 0, &target_);
}

int32_t Client::Run(uint32_t kind, const std::vector<Oid>& names, const VsnmpPollValue* values,
                    uint32_t nonRepeaters, uint32_t maxRepetitions, Answer* out) {
  *out = Answer{};
  ++requests_;
  lastSent_ = false;
  if (names.empty() || names.size() > VSNMP_POLL_MAX_NAMES) return SNMP_ERR_BADCOUNT;
  VsnmpPollName list[VSNMP_POLL_MAX_NAMES];
  for (size_t i = 0; i < names.size(); ++i) {
    list[i] = VsnmpPollName{names[i].data(), static_cast<uint32_t>(names[i].size()), 0};
  }
  const uint32_t count = static_cast<uint32_t>(names.size());
  uint32_t op = 0;
  int32_t status = SNMP_OK;
  if (kind == VSNMP_POLL_SET) {
    status = VsnmpPollDefineSet(poller_, list, values, count, &op);
  } else if (kind == VSNMP_POLL_GETBULK) {
    status = VsnmpPollDefineBulk(poller_, list, count, nonRepeaters, maxRepetitions, &op);
  } else {
    status = VsnmpPollDefine(poller_, kind, list, count, &op);
  }
  if (status != SNMP_OK) return out->status = status;
  status = VsnmpPollStart(poller_, 0, op);
  if (status != SNMP_OK) {
    VsnmpPollUndefine(poller_, op);
    return out->status = status;
  }
  VsnmpPollResult r{};
  for (;;) {
    status = VsnmpPollNext(poller_, VSNMP_POLL_DEFAULT, &r);
    if (status != SNMP_OK) {
      // The socket failed: the operation ends here, so that its number
      // is free for the next request.
      VsnmpPollCancel(poller_, 0);
      VsnmpPollResult ended{};
      while (VsnmpPollNext(poller_, 0, &ended) == SNMP_OK) {
      }
      break;
    }
    // The bindings are the poller's until the next call.
    for (uint32_t i = 0; i < r.bindingCount; ++i) out->bindings.push_back(Copy(r.bindings[i]));
    if ((r.flags & VSNMP_POLL_FINAL) != 0) {
      status = r.status;
      break;
    }
  }
  VsnmpPollUndefine(poller_, op);
  lastSent_ = r.attempts != 0;
  out->status = status;
  if (SNMP_IS_AGENT_CLASS(status)) {
    for (size_t i = 0; i < out->bindings.size(); ++i) {
      if (out->bindings[i].status == status) {
        out->errorIndex = static_cast<uint32_t>(i + 1);
        break;
      }
    }
  }
  Adapt(r);
  return status;
}

int32_t Client::Get(const std::vector<Oid>& names, Answer* out) {
  return Run(VSNMP_POLL_GET, names, nullptr, 0, 0, out);
}

int32_t Client::GetNext(const std::vector<Oid>& names, Answer* out) {
  return Run(VSNMP_POLL_GETNEXT, names, nullptr, 0, 0, out);
}

int32_t Client::Bulk(const std::vector<Oid>& names, uint32_t nonRepeaters,
                     uint32_t maxRepetitions, Answer* out) {
  return Run(VSNMP_POLL_GETBULK, names, nullptr, nonRepeaters, maxRepetitions, out);
}

int32_t Client::Set(const std::vector<Oid>& names, const std::vector<VsnmpPollValue>& values,
                    Answer* out) {
  if (values.size() != names.size()) return out->status = SNMP_ERR_BADCOUNT;
  return Run(VSNMP_POLL_SET, names, values.data(), 0, 0, out);
}

VsnmpPollStats Client::Stats() const {
  VsnmpPollStats s{};
  if (poller_ != nullptr) VsnmpPollGetStats(poller_, &s);
  return s;
}

std::string Client::FailureText(int32_t status) const {
  if (status == SNMP_ERR_NORESPONSE) {
    std::string text = "Timeout: No Response from ";
    text += agentTyped_;
    text += '.';
    return text;
  }
  if (status == SNMP_ERR_TOOBIG && !lastSent_) return "request larger than 1024 bytes";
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

bool SetValueToPoll(const SnmpVarBind& vb, VsnmpPollValue* out, Oid* keep) {
  *out = VsnmpPollValue{};
  out->type = vb.valueType;
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER:
      out->number = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(vb.intValue)));
      return true;
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      out->number = vb.intValue;
      return true;
    case SNMP_TYPE_OCTETSTRING:
      out->bytes = reinterpret_cast<const uint8_t*>(vb.valueText);
      out->byteCount = vb.valueLen;
      return true;
    case SNMP_TYPE_IPADDRESS:
      out->bytes = vb.ipAddr;
      out->byteCount = 4;
      return true;
    case SNMP_TYPE_OID:
      *keep = OidFromRecord(vb.oidValue);
      out->arcs = keep->data();
      out->arcCount = static_cast<uint32_t>(keep->size());
      return true;
    case SNMP_TYPE_NULL:
      return true;
    default:
      return false;
  }
}

}  // namespace vsnmp::tool
