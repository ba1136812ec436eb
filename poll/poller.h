// The poller behind vantsnmp_poll.h: the target table, the operations, the
// table of requests in flight (slots, whose request-ids carry the slot's
// number, so that an answer finds its request in one step), the timer heap
// of their deadlines, the queues of targets waiting for a slot and of
// requests waiting for a send, and the loop that the caller's thread drives.
//
// Every table is allocated when the poller is made (the walk's cursor
// blocks and the name and community stores as they are first needed), so
// a request in flight costs no allocation.
#ifndef VANTSNMP_POLL_POLLER_H
#define VANTSNMP_POLL_POLLER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "codec/answer_judge.h"
#include "codec/value_tags.h"
#include "poll/answer_sink.h"
#include "poll/poll_socket.h"
#include "poll/request_encoder.h"
#include "poll/timer_heap.h"
#include "poll/vantsnmp_poll.h"
#include "poll/wide_name.h"

namespace vsnmp::poll {

constexpr uint32_t kMaxOperations = 64;
// Largest request the poller sends and the room for each received datagram.
constexpr uint32_t kMaxRequest = SNMP_MAX_MESSAGE;
constexpr uint32_t kReceiveCapacity = 4096;
constexpr uint32_t kBatch = 32;
// Arcs of every column's cursor of one walk together.
constexpr uint32_t kWalkCursorArcs = 512;

// The attempt plan: the first tries sends take the short wait, the last
// retries the long one (the transaction's rule); a held target gets one
// send. At most 255 sends.
uint32_t PlannedAttempts(const VsnmpPollWaits& waits, bool held);
uint32_t WaitOfAttempt(const VsnmpPollWaits& waits, uint32_t attempt, bool held);

// The request-id, from the datagram's first elements, of a message cut
// short by the receive buffer. False when they cannot be read.
bool PeekRequestId(const uint8_t* data, uint32_t length, uint32_t* id);

class Poller {
 public:
  static int32_t Create(const VsnmpPollConfig& config, std::unique_ptr<Poller>* out);

  int32_t AddTarget(const VsnmpPollTarget& target, uint32_t* index);
  int32_t Define(uint32_t kind, const VsnmpPollName* names, uint32_t count,
                 const VsnmpPollWalkLimits* limits, uint32_t* op);
  int32_t Start(uint32_t target, uint32_t op);
  int32_t Cancel(uint32_t target);
  int32_t Next(uint32_t waitMs, VsnmpPollResult* result);
  void Stats(VsnmpPollStats* stats) const;

  // The slot whose request in flight has id and was sent to sender_, or -1
  // (with the reason in stray_).
  int32_t Awaits(uint32_t id);

  // One received datagram, as the request path sees it; true when it gave
  // a result. Public for the fuzz target.
  bool Process(const Datagram& datagram, VsnmpPollResult* result);

  // For the fuzz target: the request-id and names of the target's request
  // in flight (the count of names), or 0 when it has none.
  uint32_t InFlight(uint32_t target, uint32_t* requestId, NameView* names) const;

 private:
  struct Operation {
    uint8_t kind = 0;
    uint8_t count = 0;
    uint32_t offset[VSNMP_POLL_MAX_NAMES] = {};
    uint16_t arcs[VSNMP_POLL_MAX_NAMES] = {};
  };
  enum : uint8_t { kIdle, kWaiting, kActive };
  struct Target {
    VsnmpPollAddress address;
    VsnmpPollWaits waits;
    void* user;
    uint32_t community;  // offset in communities_
    uint32_t holdUntil;
    uint16_t communityLength;
    uint8_t state;
    uint8_t held;
    uint8_t operation;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    uint32_t target = kNone;
    uint32_t requestId = 0;
    uint32_t previousId = 0;      // the request before, for late answers
    uint32_t previousTarget = kNone;
    uint32_t requestTarget = kNone;  // the target of requestId
    uint32_t firstSend = 0;
    uint32_t walk = kNone;        // cursor block
    uint16_t generation = 0;
    uint8_t attempt = 0;          // sends made
    uint8_t attempts = 0;         // sends planned
    uint8_t held = 0;
    uint8_t live = 0;             // the request is awaited
    uint8_t queued = 0;           // in the send queue
    uint8_t answered = 0;
    uint8_t previousAnswered = 0;
  };
  // A send queue entry; stale once its slot has moved on to another id.
  struct Queued {
    uint32_t slot;
    uint32_t requestId;
  };
  struct WalkCursors {
    uint32_t active = 0;   // columns still walking
    uint32_t fresh = 0;    // columns still at their root
    uint32_t skipped = 0;
    uint8_t window = 0;    // columns per request
    uint8_t inRequest = 0; // columns in the request in flight
    uint8_t column[VSNMP_POLL_MAX_NAMES] = {};
    uint16_t offset[VSNMP_POLL_MAX_NAMES] = {};
    uint16_t count[VSNMP_POLL_MAX_NAMES] = {};
    uint32_t used = 0;
    uint32_t arcs[kWalkCursorArcs] = {};
  };
  struct Ended {
    uint32_t target;
    int32_t status;
    uint32_t flags;
    uint32_t attempts;
    uint32_t roundTripMs;
    uint32_t skipped;
  };

  Poller(const VsnmpPollConfig& config, uint32_t slotBits);

  // The names of the slot's request now.
  uint32_t RequestNames(const Slot& slot, NameView* names) const;
  // False when a walk has no column left to ask.
  bool BeginRequest(uint32_t slot, uint32_t now);
  bool SelectColumns(Slot& slot);
  void Enqueue(uint32_t slot);
  void Finish(uint32_t slot);
  void Expire(uint32_t now);
  void Admit(uint32_t now);
  void Flush(uint32_t now);
  uint32_t TokenWait(uint32_t now);
  void Release(uint32_t slot);
  void End(uint32_t slot, int32_t status, uint32_t now);
  // The answer judge's questions about one datagram, put to the table of
  // requests in flight.
  class Matcher;
  friend class Matcher;
  bool WalkStep(uint32_t slot, int32_t status, VsnmpPollBinding* bindings, uint32_t count,
                uint8_t errorIndex, uint32_t now, VsnmpPollResult* result);
  bool SetCursor(WalkCursors& w, uint32_t column, const uint32_t* subIds, uint32_t count);
  void Fill(VsnmpPollResult* result, const Slot& slot, int32_t status, uint32_t flags,
            uint32_t now) const;
  bool SenderIs(uint32_t target) const;

  VsnmpPollConfig config_;
  uint32_t slotBits_;
  Socket socket_;
  std::vector<Target> targets_;
  std::vector<uint8_t> communities_;
  std::vector<Operation> operations_;
  std::vector<uint32_t> names_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::deque<WalkCursors> walks_;
  std::vector<uint32_t> freeWalks_;
  TimerHeap heap_;
  // Rings: targets waiting for a slot, slots waiting for a send, ended
  // requests waiting to be handed out.
  std::vector<uint32_t> waiting_;
  uint32_t waitingHead_ = 0, waitingSize_ = 0;
  std::vector<Queued> sendQueue_;
  uint32_t sendHead_ = 0, sendSize_ = 0;
  std::vector<Ended> ended_;
  uint32_t endedHead_ = 0, endedSize_ = 0;
  uint32_t inFlight_ = 0;
  uint32_t active_ = 0;  // targets waiting or active
  // Send rate: thousandths of a send, refilled by the tick.
  uint64_t tokens_ = 0;
  uint32_t tokensTick_ = 0;

  std::vector<uint8_t> sendBuffers_;
  uint8_t scratch_[kMaxRequest];  // requests measured before they are made
  std::vector<uint8_t> receiveBuffers_;
  Datagram received_[kBatch];
  uint32_t receivedCount_ = 0, receivedNext_ = 0;

  // The answer being judged.
  const VsnmpPollAddress* sender_ = nullptr;
  enum class Stray { kNone, kLate, kDuplicate, kForeign } stray_ = Stray::kNone;
  VsnmpPollBinding bindings_[SNMP_MAX_VARBINDS];
  uint32_t arcs_[SNMP_MAX_VARBINDS][2][kMaxAnswerArcs];
  uint32_t combined_[kMaxAnswerArcs];

  VsnmpPollStats stats_{};
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_POLLER_H
