// An agent farm: many test agents served from one process, each on a UDP
// socket of its own on consecutive loopback addresses (Linux routes all of
// 127.0.0.0/8 to the loopback interface) or consecutive ports, for
// measuring and testing clients that poll fleets.
//
// A few threads serve them all: each runs an event loop (epoll) over its
// share of the sockets and a heap of the answers it holds back, and sleeps
// until a datagram comes or the earliest held answer is due. So an agent's
// answer delay delays no other agent, and an idle farm uses no CPU.
//
// Every agent answers from one shared table (the --mib data), read-only:
// a SetRequest is refused as readOnly. So that each agent's answers are
// its own, sysName.0 reads "<address>:<port>" of the agent answering.
//
// In the hostile mode each agent answers as the single agent's hostile
// mode does, and may also answer from a sibling's socket (Fault::kSibling).
// Its other address is one that no agent of the farm holds.
#ifndef VANTSNMP_TOOLS_AGENT_FARM_H
#define VANTSNMP_TOOLS_AGENT_FARM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "agent/agent.h"
#include "agent/faults.h"
#include "agent/mib_data.h"

namespace vsnmp::agent {

struct FarmOptions {
  int agents = 1;
  // The first agent's address; agent i is on the address i above it, or
  // with consecutivePorts on this address with port + i.
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: an ephemeral port for each agent
  bool consecutivePorts = false;
  int threads = 4;
  std::string community;  // empty accepts any
  int delayMs = 0;        // every agent's answer delay
  // Shares of the agents, spread evenly over the indexes (FarmInShare):
  // silent ones receive and answer nothing, slow ones answer after
  // slowDelayMs instead of delayMs. An agent in both is silent.
  double silentShare = 0;
  double slowShare = 0;
  int slowDelayMs = 0;
  // A share of all requests dropped unanswered, drawn per request.
  double lossShare = 0;
  // The hostile mode (faults.h), each agent drawing its own faults per
  // request from a generator of its own, seeded from hostileSeed and its
  // index: the same seed gives each agent the same faults again. Weights
  // and delays as HostileFaults::ParseWeights and SetDelays take them. An
  // agent's answer delay (delayMs, slowDelayMs) adds to the fault's.
  bool hostile = false;
  uint64_t hostileSeed = 0;
  std::string hostileWeights;
  int hostileDelays[4] = {150, 900, 2500, 4000};
};

class Farm {
 public:
  // Serves `table` (the system group when none is given).
  explicit Farm(MibTable table = MibTable::SystemGroup());
  ~Farm();  // stops the farm
  Farm(const Farm&) = delete;
  Farm& operator=(const Farm&) = delete;

  // Binds every agent's socket and starts the threads. Raises the limit of
  // open files when the agents need more. False, with a reason in
  // *error, when an option is out of range, an address lies outside
  // 127.0.0.0/8, a socket cannot be bound, or the farm already runs.
  bool Start(const FarmOptions& options, std::string* error = nullptr);
  // Stops the threads and closes every socket; held answers are dropped.
  void Stop();

  int agents() const;
  // Agent i's address in dotted form and its port.
  std::string Address(int i) const;
  uint16_t Port(int i) const;
  bool IsSilent(int i) const;
  int DelayMs(int i) const;
  // Changes one agent's delay or silence while the farm runs.
  void SetDelayMs(int i, int delayMs);
  void SetSilent(int i, bool silent);
  // Datagrams agent i received, and all agents together.
  uint64_t ReceivedCount(int i) const;
  uint64_t ReceivedCount() const;
  uint64_t AnsweredCount() const;
  // How many times agent i, or all agents together, drew a fault of the
  // hostile mode; 0 without it.
  uint64_t FaultCount(int i, Fault fault) const;
  uint64_t FaultCount(Fault fault) const;

  // Knobs that shape every agent's answers (dropFirst and delayMs are not
  // used; the options' delays and shares are).
  Faults& faults();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether agent i belongs to a share (0 to 1) of the agents: of any run of
// consecutive indexes the share holds that fraction, rounded down or up.
// `phase` (0 to 1) shifts the members, so that two shares of different
// phases overlap little. Example: a share of 0.25 at phase 0 holds 3, 7,
// 11, ...
bool FarmInShare(int i, double share, double phase);

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_FARM_H
