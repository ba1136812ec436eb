// vsnmp-agent: a small SNMPv1 and SNMPv2c agent built on the library's
// codec (SNMPv2c by hand, v2c.h), for tests and benchmarks. It runs on a thread of its own on a loopback UDP port,
// serves a table of variables and has fault knobs that tests turn. It also
// records what it receives, so tests can assert how many sends a request
// made and when.
#ifndef VANTSNMP_TOOLS_AGENT_AGENT_H
#define VANTSNMP_TOOLS_AGENT_AGENT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vantsnmp.h>
#include "agent/mib_data.h"

namespace vsnmp::agent {

class HostileFaults;

// Fault knobs. Tests may change them while the agent runs.
struct Faults {
  std::atomic<bool> silent{false};        // answer nothing
  std::atomic<int> dropFirst{0};          // ignore this many requests first
  std::atomic<int> delayMs{0};            // wait this long before answering
  std::atomic<bool> wrongIdFirst{false};  // precede each answer with a copy
                                          // carrying another request id
  std::atomic<bool> oversized{false};     // answer with a 1500-byte datagram
  std::atomic<bool> garbage{false};       // answer with undecodable bytes
  std::atomic<bool> answerTwice{false};   // send every answer twice
  std::atomic<bool> echo{false};          // send the request back unchanged
  std::atomic<int> maxAnswerSize{1024};   // tooBig when the answer exceeds it
  std::atomic<int> tooBigAboveBindings{0};// tooBig for requests with more
                                          // bindings than this (0: off)
  // When set, decides what becomes of every answer the knobs above let
  // through (faults.h); delayMs, wrongIdFirst and answerTwice are then
  // not applied.
  // Not owned.
  std::atomic<HostileFaults*> hostile{nullptr};
};

// One datagram the agent received.
struct Reception {
  std::chrono::steady_clock::time_point when;
  uint32_t pduType = 0;
  uint16_t requestId = 0;
  uint8_t varBindCount = 0;
  std::string community;
  int32_t decodeStatus = 0;
  size_t size = 0;        // bytes in the datagram
  uint16_t fromPort = 0;  // the sender's UDP port
};

class Agent {
 public:
  // Keeps a long benchmark run from holding every reception in memory.
  static constexpr size_t kMaxRecorded = 100000;

  // Serves the MIB-II system group by default.
  Agent();
  ~Agent();  // stops the agent
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Binds 127.0.0.1:port (0 for an ephemeral port) and starts serving on
  // a thread of its own. False when the socket cannot be bound.
  bool Start(uint16_t port = 0);
  // The same on another local IPv4 address in dotted form. False for text
  // that is not an IPv4 address, when the socket cannot be bound, or when
  // the agent already runs.
  bool StartOn(const std::string& address, uint16_t port);
  // Stops serving and closes the socket; answers still held back by
  // delayMs are dropped. Returns within a few milliseconds.
  void Stop();
  uint16_t Port() const;

  // Replaces the table with the variables of a text file in the format of
  // MibTable::LoadFile. False, leaving the table, when the file cannot be
  // read or a line is bad.
  bool LoadFile(const std::string& path);
  // Replaces the table. Safe while the agent runs.
  void SetTable(MibTable table);
  // Adds or replaces one variable. Safe while the agent runs.
  void Put(const Variable& v);
  // The community the agent accepts; empty accepts any (the default).
  void SetCommunity(const std::string& community);

  Faults& faults();
  // The first kMaxRecorded datagrams received since the start or the last
  // ClearReceived, in the order they came; ReceivedCount counts them all.
  std::vector<Reception> Received() const;
  size_t ReceivedCount() const;
  void ClearReceived();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_AGENT_H
