// Loopback fixtures for request tests: UDP endpoints that play an agent or
// a stranger, an address record pointing at one, and helpers that build the
// datagrams a scripted peer sends back.
#ifndef VANTSNMP_TESTS_COMMON_LOOPBACK_PEER_H
#define VANTSNMP_TESTS_COMMON_LOOPBACK_PEER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/vantsnmp.h"

namespace vsnmp::testkit {

struct Datagram {
  std::vector<uint8_t> bytes;
  uint16_t fromPort = 0;
};

// A UDP socket bound to an ephemeral port of 127.0.0.1. Owns the socket.
class UdpEndpoint {
 public:
  UdpEndpoint();
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  // Waits up to timeoutMs for one datagram. False when none came.
  bool Receive(Datagram* out, int timeoutMs);
  void SendTo(uint16_t port, const std::vector<uint8_t>& bytes);
  // Takes every datagram already queued and returns how many there were.
  int DrainCount();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Fills sockAddr with 127.0.0.1:port in the platform's form.
void FillLoopbackSockAddr(XportAddr* addr, uint16_t port);

// A client socket and an address record for the agent on agentPort.
struct ClientLink {
  explicit ClientLink(uint16_t agentPort, const char* name = "agent",
                      int32_t instance = 0, int32_t family = XPORT_FAMILY_IP,
                      const uint8_t* node = nullptr);
  UdpEndpoint socket;
  XportAddr addr{};
};

// An open session, closed again at the end of the scope.
class SessionGuard {
 public:
  SessionGuard();
  ~SessionGuard();
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;
  SnmpSession* get() const { return session_; }
  SnmpSession* operator->() const { return session_; }

 private:
  SnmpSession* session_ = nullptr;
};

// A zeroed record on the heap (26 KB is a lot for a test's stack).
std::unique_ptr<SnmpPdu> NewPdu();

// An identifier from dotted text such as "1.3.6.1.2.1.1.1.0".
SnmpOid Oid(const char* dotted);

// Names binding i of pdu from dotted text and sets varBindCount to count.
void NameBindings(SnmpPdu* pdu, const std::vector<const char*>& dotted);

// Decodes a datagram as a request; false when it does not decode.
bool DecodeRequest(const Datagram& datagram, SnmpPdu* out);

// The encoded form of pdu as it stands (any PDU type the encoder takes).
std::vector<uint8_t> Encode(const SnmpPdu& pdu);

// A GetResponse to request: the same id and bindings, each binding given
// the INTEGER value 100 + its position, with the error-status and
// error-index given.
std::vector<uint8_t> AnswerFor(const SnmpPdu& request, uint8_t errorStatus = 0,
                               uint8_t errorIndex = 0);

// AnswerFor, as an agent answers a GetNext: each name asked with an arc 0
// appended, the object that comes next in OID order.
std::vector<uint8_t> AnswerNext(const SnmpPdu& request);

// answer (a whole message) with its request-id element replaced by that
// of request (the datagram received), lengths made anew: the record holds
// 16 bits of an id, so an answer built from the record alone cannot carry
// the 31-bit ids of clients other than the library. answer comes back as
// it was when either cannot be read.
std::vector<uint8_t> WithRequestIdOf(const std::vector<uint8_t>& answer,
                                     const std::vector<uint8_t>& request);

using Clock = std::chrono::steady_clock;

// Milliseconds between two moments, for generous timing bounds.
inline long MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// A peer on its own thread that records every datagram it receives and
// hands each to a script. The script runs on the peer's thread and may
// sleep, reply (through socket()) or do nothing.
class ScriptedAgent {
 public:
  // index counts the datagrams received, from 0; request is the datagram
  // decoded (all zero when it did not decode).
  using Script = std::function<void(ScriptedAgent& self, const Datagram& in,
                                    const SnmpPdu& request, int index)>;

  explicit ScriptedAgent(Script script = nullptr);
  ~ScriptedAgent();  // stops the thread
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  uint16_t port() const { return socket_.port(); }
  UdpEndpoint& socket() { return socket_; }
  // Sends bytes back to whoever sent in.
  void Reply(const Datagram& in, const std::vector<uint8_t>& bytes);

  int Count() const;
  std::vector<Clock::time_point> Arrivals() const;
  // The request identifiers of the datagrams received, in order.
  std::vector<uint16_t> RequestIds() const;

 private:
  void Run();

  UdpEndpoint socket_;
  Script script_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> arrivals_;
  std::vector<uint16_t> ids_;
  std::thread thread_;
};

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_LOOPBACK_PEER_H
