// The test agent's hostile mode: for each request it receives, a fault
// drawn at random from a seeded generator decides what goes back, when and
// from where. It covers what a client meets from odd agents and from
// strangers on the network: answers lost, held back, repeated, sent from
// the wrong place, broken, too large, of the wrong kind, or belonging to
// another request. The counts of each fault drawn are kept for reports.
//
// The agent builds its proper answer first (a Set is applied whatever the
// fault); the plan then rewrites, withholds or repeats it.
#ifndef VANTSNMP_TOOLS_AGENT_FAULTS_H
#define VANTSNMP_TOOLS_AGENT_FAULTS_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace vsnmp::agent {

enum class Fault : int {
  kAnswer,             // the proper answer, at once
  kDrop,               // nothing
  kDelayLong,          // the proper answer, held into the long wait
  kDelayPast,          // the proper answer, held past every wait
  kDuplicate,          // the proper answer twice
  kWrongId,            // the answer under another 15-bit request-id
  kOtherPort,          // the answer from another port of 127.0.0.1
  kOtherAddress,       // the answer from another loopback address
  kGarbage,            // bytes that no reader can decode
  kTruncated,          // the answer cut short
  kOversized,          // a GetResponse above 1024 bytes from the agent
  kOversizedOther,     // the same from another port
  kTooBigList,         // tooBig, the request's bindings echoed
  kTooBigNoList,       // tooBig without a binding list
  kOtherPdu,           // the answer under another PDU type
  kAgentError,         // noSuchName, badValue or genErr on one binding
  kPartial,            // error-status 0 but a binding left out
  kWideId,             // request-id above 16 bits, equal in the low 16
  kTwentyOneBindings,  // the bindings repeated to 21
  kLateEarlier,        // an earlier request's answer under this request-id
  kSibling,            // the answer from another agent's socket of a farm
  kWideArc,            // a name's last sub-identifier 2^32 (90 80 80 80 00)
  kEmptyOid,           // an empty OBJECT IDENTIFIER (06 00), name or value
  kCount
};

constexpr size_t kFaultCount = static_cast<size_t>(Fault::kCount);

// The fault's name as weights and reports spell it ("delay-long").
const char* FaultName(Fault fault);

// Where a datagram of the plan goes out from. kSibling is another agent's
// socket of the same farm, which the farm picks with Emission::pick.
enum class Source : int { kAgent, kOtherPort, kOtherAddress, kSibling };

struct Emission {
  int delayMs = 0;
  Source source = Source::kAgent;
  std::vector<uint8_t> bytes;
  uint64_t pick = 0;  // drawn from the seed, for the farm's choice of sibling
};

class HostileFaults {
 public:
  // Each fault but kAnswer gets weight 3, kAnswer 40: about four requests
  // in ten are answered properly at once.
  explicit HostileFaults(uint64_t seed);
  ~HostileFaults();  // closes the sockets of the other sources
  HostileFaults(const HostileFaults&) = delete;
  HostileFaults& operator=(const HostileFaults&) = delete;

  // Weights are relative; 0 never draws the fault. They may change while
  // the agent serves.
  void SetWeight(Fault fault, unsigned weight);
  // "name=weight,name=weight"; "all=N" sets every fault but kAnswer.
  // False, with nothing changed, for an unknown name or a bad number.
  bool ParseWeights(const std::string& text);
  // The ranges of the two delays, in milliseconds (inclusive).
  void SetDelays(int longMin, int longMax, int pastMin, int pastMax);
  // Whether kSibling can be sent: only a farm of two agents or more has
  // siblings, and without them the fault is never drawn, whatever its
  // weight.
  void SetSiblings(bool present);
  // The agent's own address, which Source::kOtherPort sends from on
  // another port ("127.0.0.1" unless set), and the address that
  // Source::kOtherAddress sends from ("127.0.0.2"): a farm's agents may
  // hold that one themselves. Before the first use of either.
  void SetAddresses(const std::string& own, const std::string& other);

  // Given the request as received and the agent's proper answer to it,
  // says what to send. Called by the serving thread alone.
  void Plan(const uint8_t* request, size_t requestSize,
            const std::vector<uint8_t>& answer, std::vector<Emission>* out);

  // The socket to send from: the agent's own for Source::kAgent, else one
  // opened on first use (-1 when it cannot be, and for Source::kSibling,
  // which only a farm has). Serving thread only.
  int SocketFor(Source source, int agentFd, uint16_t agentPort);

  // How many times each fault was drawn (a late answer drawn with no
  // earlier answer to use counts as kAnswer). Safe from any thread.
  uint64_t Count(Fault fault) const;
  // One line per fault: "name count".
  std::string Report() const;

 private:
  struct Past {
    std::vector<std::vector<uint32_t>> names;  // of the answer's bindings
    std::vector<uint8_t> bytes;
  };

  Fault Draw();
  void Remember(const std::vector<uint8_t>& answer);
  const Past* Earlier(uint8_t pduType,
                      const std::vector<std::vector<uint32_t>>& asked) const;

  std::mt19937_64 random_;
  std::array<std::atomic<unsigned>, kFaultCount> weights_{};
  std::array<std::atomic<uint64_t>, kFaultCount> counts_{};
  int longMin_ = 150, longMax_ = 900;
  int pastMin_ = 2500, pastMax_ = 4000;
  std::deque<Past> history_;  // the newest last
  int sockets_[2] = {-1, -1};  // other port, other address
  bool siblings_ = false;
  std::string ownAddress_ = "127.0.0.1";
  std::string otherAddress_ = "127.0.0.2";
};

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_FAULTS_H
