// The poller behind vantsnmp_poll.h: the target table, the operations, the
// table of requests in flight (poll/request_table.h), the timer heap of
// their deadlines, the rings of targets waiting for a slot, of requests
// waiting for a send and of results waiting to be handed out, and the loop
// that the caller's thread drives.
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

#include "poll/answer_keeper.h"
#include "poll/poll_socket.h"
#include "poll/request_encoder.h"
#include "poll/request_table.h"
#include "poll/ring.h"
#include "poll/send_rate.h"
#include "poll/timer_heap.h"
#include "poll/vantsnmp_poll.h"
#include "poll/walk_cursors.h"
#include "poll/wide_name.h"

namespace vsnmp::poll {

constexpr uint32_t kMaxOperations = 64;
// Largest request the poller sends and the room for each received datagram.
constexpr uint32_t kMaxRequest = SNMP_MAX_MESSAGE;
constexpr uint32_t kReceiveCapacity = VSNMP_POLL_MAX_ANSWER;
constexpr uint32_t kBatch = 32;
// Waits and deadlines are ticks compared by their signed difference.
constexpr uint32_t kMaxWaitMs = 0x7FFFFFFFu;

// The attempt plan: the first tries sends take the short wait, the last
// retries the long one (the transaction's rule); a held target gets one
// send. At most 255 sends.
uint32_t PlannedAttempts(const VsnmpPollWaits& waits, bool held);
uint32_t WaitOfAttempt(const VsnmpPollWaits& waits, uint32_t attempt, bool held);

class Poller final : private RequestSource {
 public:
  static int32_t Create(const VsnmpPollConfig& config, std::unique_ptr<Poller>* out);

  int32_t AddTarget(const VsnmpPollTarget& target, uint32_t* index);
  int32_t UpdateTarget(uint32_t index, const VsnmpPollTarget& target);
  int32_t RemoveTarget(uint32_t index);
  // Starts op on every idle target; how many were started.
  uint32_t StartAll(uint32_t op);
  bool HasOperation(uint32_t op) const {
    return op < operations_.size() && operations_[op].kind != 0;
  }
  void ResetStats();
  int32_t Define(uint32_t kind, const VsnmpPollName* names, uint32_t count,
                 const VsnmpPollWalkLimits* limits, uint32_t* op);
  int32_t DefineSet(const VsnmpPollName* names, const VsnmpPollValue* values, uint32_t count,
                    uint32_t* op);
  int32_t Undefine(uint32_t op);
  int32_t DefineBulk(const VsnmpPollName* names, uint32_t count, uint32_t nonRepeaters,
                     uint32_t maxRepetitions, uint32_t* op);
  int32_t Start(uint32_t target, uint32_t op);
  int32_t Cancel(uint32_t target);
  int32_t Next(uint32_t waitMs, VsnmpPollResult* result);

  // The caller's event loop (vantsnmp_poll.h): the socket to watch and for
  // what, how long until a call is due, and a round that never waits.
  intptr_t SocketHandle() const { return socket_.handle(); }
  uint32_t Events() const;
  uint32_t TimeoutMs();
  int32_t Process(VsnmpPollCallback callback, void* context);
  // A callback's request to end Run or Process after its result; taken
  // (and cleared) by them.
  void Break() { break_ = true; }
  bool TakeBreak() {
    const bool b = break_;
    break_ = false;
    return b;
  }
  void Stats(VsnmpPollStats* stats) const;

  // One received datagram, as the request path sees it; true when it gave
  // a result. Public for the fuzz targets.
  bool Process(const Datagram& datagram, VsnmpPollResult* result);

  // For the fuzz targets: the request-id and names of the target's request
  // in flight (the count of names, at most VSNMP_POLL_MAX_COLUMNS), or 0
  // when it has none.
  uint32_t InFlight(uint32_t target, uint32_t* requestId, NameView* names) const;

 private:
  struct Operation {
    uint8_t kind = 0;  // 0: a number free for the next definition
    uint8_t count = 0;
    uint32_t offset[VSNMP_POLL_MAX_COLUMNS] = {};
    uint16_t arcs[VSNMP_POLL_MAX_COLUMNS] = {};
    VsnmpPollWalkLimits limits{};  // 0: no bound
    // A GetBulk's: its non-repeaters, and its max-repetitions (0: the
    // target's).
    uint16_t nonRepeaters = 0;
    uint16_t repetitions = 0;
    // A Set's values: the first of count in setValues_.
    uint32_t values = 0;
  };
  // A Set's value, its bytes and identifier in byteStore_ and names_.
  struct SetValue {
    uint8_t type;
    uint32_t number;
    uint32_t bytes;   // offset in byteStore_
    uint32_t length;
    uint32_t oid;     // offset in names_
    uint32_t oidCount;
  };
  // kEnded: the final result waits in ended_; the target starts again once
  // it is handed out, so the ring holds one entry per target at most.
  enum : uint8_t { kIdle, kWaiting, kActive, kEnded, kRemoved };
  struct Target {
    VsnmpPollAddress address;
    VsnmpPollWaits waits;
    void* user;
    uint32_t community;  // offset in communities_
    uint32_t holdUntil;
    uint32_t slot;       // while active
    uint16_t communityLength;
    uint16_t communityCapacity;  // room at community, for a change of it
    uint16_t repetitions;  // a v2c walk's GetBulk max-repetitions
    uint8_t version;       // the message's field: 0 SNMPv1, 1 SNMPv2c
    uint8_t state;
    uint8_t held;
    uint8_t operation;
    uint8_t inWaitingRing;
  };
  struct Ended {
    uint32_t target;
    int32_t status;
    uint32_t flags;
    uint32_t attempts;
    uint32_t roundTripMs;
    uint32_t skipped;
  };

  Poller(const VsnmpPollConfig& config, uint32_t now);

  // RequestSource, for the matcher.
  RequestTable::Found Find(uint32_t id, uint32_t* slot) const override;
  uint32_t Names(uint32_t slot, NameView* names, RequestShape* shape) const override;
  RequestShape ShapeOf(const Slot& slot) const;

  bool SenderIs(uint32_t target) const;
  bool OperationsFull() const;
  // The names' sub-identifiers stored for o, and its RequestFields check.
  int32_t StoreNames(const VsnmpPollName* names, uint32_t count, Operation* o);
  int32_t Add(const Operation& o, size_t namesBefore, uint32_t* op);
  // The Set's values of the operation, for the encoder: count of them.
  void ValuesOf(const Operation& o, RequestValue* values) const;
  int32_t SetTarget(const VsnmpPollTarget& t, Target* target);
  // The names of the slot's request now.
  uint32_t RequestNames(const Slot& slot, NameView* names) const;
  // False when a walk has no column left to ask.
  bool BeginRequest(uint32_t slot, uint32_t now, int32_t* final);
  bool SelectColumns(Slot& slot);
  bool WalkSpent(const WalkCursors& w, const Operation& o, uint32_t now) const;
  void Enqueue(uint32_t slot);
  void Finish(uint32_t slot);
  void Release(uint32_t slot);
  void End(uint32_t slot, int32_t status, uint32_t now);
  void EndTarget(uint32_t target, const Ended& ended);

  // The loop's steps.
  bool HandOut(VsnmpPollResult* result);
  void Expire(uint32_t now);
  void Admit(uint32_t now);
  uint32_t Flush();
  void Receive();

  bool WalkStep(uint32_t slot, int32_t status, uint32_t now, VsnmpPollResult* result);
  void Fill(VsnmpPollResult* result, const Slot& slot, int32_t status, uint32_t flags,
            uint32_t now) const;

  VsnmpPollConfig config_;
  Socket socket_;
  std::vector<Target> targets_;
  std::vector<uint32_t> removed_;  // indexes to take again
  std::vector<uint8_t> communities_;
  std::vector<Operation> operations_;
  std::vector<uint32_t> names_;
  std::vector<SetValue> setValues_;
  std::vector<uint8_t> byteStore_;
  RequestTable requests_;
  std::deque<WalkCursors> walks_;
  std::vector<uint32_t> freeWalks_;
  TimerHeap heap_;
  Ring<uint32_t> waiting_;  // targets waiting for a slot
  Ring<uint32_t> sendRing_; // slots with a send due
  Ring<Ended> ended_;       // final results without bindings
  uint32_t inFlight_ = 0;
  uint32_t active_ = 0;  // targets waiting, active or ended
  SendRate rate_;

  std::vector<uint8_t> sendBuffers_;
  uint8_t scratch_[kMaxRequest];  // requests measured before they are made
  // Not zeroed: the system writes a datagram before anything reads it,
  // and 2 MB a poller of zeroes cost a run of one target more page faults
  // than its polling.
  std::unique_ptr<uint8_t[]> receiveBuffers_;
  Datagram received_[kBatch];
  uint32_t receivedCount_ = 0, receivedNext_ = 0;
  // Receives in a row that found datagrams: expiry waits for one that finds
  // the socket empty, but not for ever.
  uint32_t busyReceives_ = 0;
  // The last send batch stopped at a full send buffer.
  bool sendBlocked_ = false;
  bool break_ = false;

  // The answer being judged.
  const VsnmpPollAddress* sender_ = nullptr;
  PollAnswerKeeper keeper_;

  VsnmpPollStats stats_{};
};

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_POLLER_H
