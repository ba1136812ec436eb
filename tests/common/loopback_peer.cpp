#include "tests/common/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "tools/agent/ber_append.h"

namespace vsnmp::testkit {

UdpEndpoint::UdpEndpoint() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return;
  // sin_port stays 0, so bind lets the kernel pick a free port and getsockname reads the choice
  // back. When socket or bind fails, port_ stays 0.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
  socklen_t size = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
  port_ = ntohs(local.sin_port);
}

UdpEndpoint::~UdpEndpoint() {
  if (fd_ >= 0) close(fd_);
}

bool UdpEndpoint::Receive(Datagram* out, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // poll gives 0 on a timeout and -1 on an error, and both count as no datagram.
  if (poll(&p, 1, timeoutMs) != 1) return false;
  uint8_t buffer[4096];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0,
                               reinterpret_cast<sockaddr*>(&from), &size);
  // A result of 0 is an empty datagram, which still counts as received.
  if (got < 0) return false;
  out->bytes.assign(buffer, buffer + got);
  out->fromPort = ntohs(from.sin_port);
  return true;
}

void UdpEndpoint::SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  sendto(fd_, bytes.data(), bytes.size(), 0,
         reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int UdpEndpoint::DrainCount() {
  // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop instead of
  // blocking it.
  int n = 0;
  uint8_t buffer[4096];
  while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++n;
  return n;
}

void FillLoopbackSockAddr(XportAddr* addr, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  static_assert(sizeof to == XPORT_SOCKADDR_SIZE);
  std::memcpy(addr->sockAddr, &to, sizeof to);
}

ClientLink::ClientLink(uint16_t agentPort, const char* name, int32_t instance,
                       int32_t family, const uint8_t* node) {
  // The socket member is declared before addr, so it is already open here and its descriptor can
  // go into the record.
  XPORTFillAddrPts(0, &addr, name, node, 0, static_cast<uint32_t>(socket.fd()),
                   instance, family);
  FillLoopbackSockAddr(&addr, agentPort);
}

SessionGuard::SessionGuard() { SNMPInit(&session_); }
SessionGuard::~SessionGuard() {
  if (session_ != nullptr) SNMPExit(session_);
}

std::unique_ptr<SnmpPdu> NewPdu() {
  auto pdu = std::make_unique<SnmpPdu>();
  std::memset(pdu.get(), 0, sizeof(SnmpPdu));
  return pdu;
}

SnmpOid Oid(const char* dotted) {
  std::vector<uint32_t> arcs;
  std::string text(dotted);
  size_t at = 0;
  while (at <= text.size()) {
    const size_t dot = text.find('.', at);
    // For the last arc dot is npos, and passing it as the length takes the rest of the text.
    // std::stoul throws on an empty arc, as in "1..3".
    arcs.push_back(static_cast<uint32_t>(
        std::stoul(text.substr(at, dot == std::string::npos ? dot : dot - at))));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  SnmpOid oid{};
  if (arcs.size() < 2) return oid;
  oid.subIds[oid.count++] = static_cast<uint16_t>(40 * arcs[0] + arcs[1]);
  for (size_t i = 2; i < arcs.size() && oid.count < SNMP_MAX_SUBIDS; ++i) {
    oid.subIds[oid.count++] = static_cast<uint16_t>(arcs[i]);
  }
  return oid;
}

void NameBindings(SnmpPdu* pdu, const std::vector<const char*>& dotted) {
  pdu->varBindCount = static_cast<uint8_t>(dotted.size());
  for (size_t i = 0; i < dotted.size() && i < SNMP_MAX_VARBINDS; ++i) {
    pdu->varBinds[i].name = Oid(dotted[i]);
  }
}

bool DecodeRequest(const Datagram& datagram, SnmpPdu* out) {
  const int32_t status =
      SnmpDecode(datagram.bytes.data(),
                 static_cast<uint16_t>(datagram.bytes.size()), out, 1,
                 SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ);
  // A status of the agent class reports an error the message itself carries, so the record was
  // still decoded and is usable.
  return status == SNMP_OK || SNMP_IS_AGENT_CLASS(status);
}

std::vector<uint8_t> Encode(const SnmpPdu& pdu) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) {
    return {};
  }
  // The encoder reports through start where in the buffer the message begins, so the copy runs
  // from there and not from the buffer's first byte.
  return std::vector<uint8_t>(start, start + length);
}

std::vector<uint8_t> AnswerFor(const SnmpPdu& request, uint8_t errorStatus,
                               uint8_t errorIndex) {
  auto answer = std::make_unique<SnmpPdu>(request);
  answer->pduType = SNMP_PDU_RESPONSE;
  answer->errorStatus = errorStatus;
  answer->errorIndex = errorIndex;
  for (uint32_t i = 0; i < answer->varBindCount; ++i) {
    SnmpVarBind& b = answer->varBinds[i];
    b.valueType = SNMP_TYPE_INTEGER;
    b.intValue = 100 + i;
  }
  return Encode(*answer);
}

std::vector<uint8_t> AnswerNext(const SnmpPdu& request) {
  auto next = std::make_unique<SnmpPdu>(request);
  for (uint32_t i = 0; i < next->varBindCount; ++i) {
    SnmpOid& name = next->varBinds[i].name;
    // A name asked as 43, 6, 1 is answered as 43, 6, 1, 0. A name already at SNMP_MAX_SUBIDS has
    // no room and goes back unchanged.
    if (name.count < SNMP_MAX_SUBIDS) name.subIds[name.count++] = 0;
  }
  return AnswerFor(*next);
}

namespace {

// One element at m[at]: its tag, where its contents start and how long.
bool ReadElement(const std::vector<uint8_t>& m, size_t at, size_t* contents, size_t* length) {
  if (at + 2 > m.size()) return false;
  size_t n = m[at + 1];
  size_t head = 2;
  if ((n & 0x80) != 0) {
    const size_t octets = n & 0x7F;
    if (octets == 0 || octets > 3 || at + 2 + octets > m.size()) return false;
    n = 0;
    for (size_t i = 0; i < octets; ++i) n = (n << 8) | m[at + 2 + i];
    head += octets;
  }
  if (at + head + n > m.size()) return false;
  *contents = at + head;
  *length = n;
  return true;
}

// The offsets of the PDU element and of its request-id element.
bool FindId(const std::vector<uint8_t>& m, size_t* pdu, size_t* id, size_t* idEnd) {
  size_t c = 0, n = 0, at = 0;
  if (!ReadElement(m, 0, &c, &n)) return false;
  at = c;
  for (int element = 0; element < 2; ++element) {  // version, community
    if (!ReadElement(m, at, &c, &n)) return false;
    at = c + n;
  }
  *pdu = at;
  if (!ReadElement(m, at, &c, &n)) return false;
  *id = c;
  if (!ReadElement(m, c, &c, &n)) return false;
  *idEnd = c + n;
  return true;
}

}  // namespace

std::vector<uint8_t> WithRequestIdOf(const std::vector<uint8_t>& answer,
                                     const std::vector<uint8_t>& request) {
  size_t aPdu = 0, aId = 0, aIdEnd = 0, rPdu = 0, rId = 0, rIdEnd = 0;
  if (!FindId(answer, &aPdu, &aId, &aIdEnd) || !FindId(request, &rPdu, &rId, &rIdEnd)) {
    return answer;
  }
  size_t c = 0, n = 0;
  ReadElement(answer, 0, &c, &n);
  std::vector<uint8_t> pdu(request.begin() + static_cast<long>(rId),
                           request.begin() + static_cast<long>(rIdEnd));
  size_t pc = 0, pn = 0;
  ReadElement(answer, aPdu, &pc, &pn);
  pdu.insert(pdu.end(), answer.begin() + static_cast<long>(aIdEnd),
             answer.begin() + static_cast<long>(pc + pn));
  std::vector<uint8_t> body(answer.begin() + static_cast<long>(c),
                            answer.begin() + static_cast<long>(aPdu));
  agent::AppendTlv(&body, answer[aPdu], pdu);
  std::vector<uint8_t> out;
  agent::AppendTlv(&out, answer[0], body);
  return out;
}

// thread_ is the last member declared, so the socket, mutex and record vectors exist before Run
// starts to use them.
ScriptedAgent::ScriptedAgent(Script script)
    : script_(std::move(script)), thread_([this] { Run(); }) {}

ScriptedAgent::~ScriptedAgent() {
  // Run sees the flag after at most one 10 ms wait, or once a running script returns. The join
  // must finish before the members Run uses are destroyed.
  stop_.store(true);
  thread_.join();
}

void ScriptedAgent::Reply(const Datagram& in,
                          const std::vector<uint8_t>& bytes) {
  socket_.SendTo(in.fromPort, bytes);
}

int ScriptedAgent::Count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(arrivals_.size());
}

std::vector<Clock::time_point> ScriptedAgent::Arrivals() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return arrivals_;
}

std::vector<uint16_t> ScriptedAgent::RequestIds() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return ids_;
}

void ScriptedAgent::Run() {
  auto request = NewPdu();
  int index = 0;
  while (!stop_.load()) {
    Datagram in;
    if (!socket_.Receive(&in, 10)) continue;
    const Clock::time_point when = Clock::now();
    if (!DecodeRequest(in, request.get())) {
      // A failed decode may leave the record partly filled or holding the previous request, so it
      // is cleared, and the id recorded is 0.
      std::memset(request.get(), 0, sizeof(SnmpPdu));
    }
    {
      // Both vectors grow under one lock, so entry i of each belongs to the same datagram. The
      // lock is released before the script runs, because a script that calls Count() would
      // otherwise deadlock on the mutex.
      std::lock_guard<std::mutex> hold(mutex_);
      arrivals_.push_back(when);
      ids_.push_back(request->requestId);
    }
    if (script_) script_(*this, in, *request, index);
    ++index;
  }
}

}  // namespace vsnmp::testkit
