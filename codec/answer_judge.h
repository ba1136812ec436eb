// The verdict on a received datagram, reached from its bytes before any
// record is written: whether it is the answer to a request its caller
// awaits. The caller then decodes only the answer, straight into its
// record, so a stray costs no clearing of a 26 KB record and the answer
// needs no scratch record and no copy.
//
// Which requests are awaited is the caller's: a matcher (AnswerMatcher)
// answers the judge's questions about the request-id and the bindings. A
// session's transaction awaits one request; a poller with a table of
// requests in flight awaits many, keyed as it likes (by id and sender, say),
// and the judge is the same.
//
// A datagram is an answer when all of these hold:
//  - SnmpDecode of it would return SNMP_OK or an agent-class status (the
//    judge runs the decoder's own walk, codec/decode_walk.h, over a sink
//    that keeps only what decides that result);
//  - it is a GetResponse, and the first INTEGER inside that PDU, the
//    message's second, is the request-id;
//  - the request-id, error-status and error-index are there, each with
//    contents octets, before the first binding: a message lacking one of
//    them would have its next INTEGER read in its place, and 02 00 reads as
//    0, which is also a request-id this library sends;
//  - the matcher awaits its request-id, read whole (up to 8 octets, signed:
//    65541 and -65531 are not 5);
//  - for an answer that decodes to SNMP_OK, the matcher accepts its number
//    of bindings and each binding's name and value tag. An answer that
//    reports an agent error is judged by its request-id alone: such agents
//    send the bindings of the request back, or none.
#ifndef VANTSNMP_CODEC_ANSWER_JUDGE_H
#define VANTSNMP_CODEC_ANSWER_JUDGE_H

#include <concepts>
#include <cstdint>

#include "codec/value_tags.h"
#include "frame/vantsnmp.h"

namespace vsnmp {

// One binding's name as the answer carries it: every sub-identifier whole,
// 32 bits (one wider than 32 bits, which no agent may send, reads as
// 4294967295). The first element holds the first two arcs combined, as in
// BER and in SnmpOid. Valid only during the call it is passed to.
struct AnswerName {
  const uint32_t* arcs;
  uint32_t count;
};

// The caller's side of a judgement. For one datagram the judge asks, in
// this order and each at most once per binding:
//
//  1. AwaitsRequest(requestId): when the walk meets the request-id of a
//     GetResponse that has contents octets. False ends the judgement: a
//     stray. The matcher may look up and keep the request it belongs to
//     (with the sender, which the caller knows) for the questions below.
//  2. Only when the whole datagram has been walked, decodes to SNMP_OK and
//     holds the rest of the header: AwaitsBindings(count), the number of
//     bindings in the answer. False: a stray.
//  3. Then AwaitsBinding(index, name, valueTag) for index 0, 1, ... count-1
//     in order, until one gives false (a stray). valueTag is the tag of the
//     binding's value as SnmpDecode would store it in valueType (the last
//     value at that level; 0 when there is none).
//
// An answer that decodes to an agent error skips 2 and 3. A judgement may
// end after any question, whatever was answered: nothing the matcher is
// told is an answer until SNMPJudgeAnswer returns true. So a matcher may
// keep what it found across the questions of one judgement, but must not
// take the request as answered, nor change anything that outlives the
// judgement, until then. The judge keeps nothing between judgements.
class AnswerMatcher {
 public:
  virtual bool AwaitsRequest(int64_t requestId) = 0;
  virtual bool AwaitsBindings(uint32_t count) = 0;
  virtual bool AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) = 0;

 protected:
  ~AnswerMatcher() = default;
};

// What the judge hands on while it walks, for a caller that keeps the
// values of the answer it judges in the same walk rather than reading the
// datagram again. A keeper's calls follow the walk: Version and Community
// from the header (either may refuse the message), then for each binding
// Open(index), Name(index, ...), and its value (the last one at that level
// counts, as in the record). Name and IdentifierValue read identifier
// contents and are where the keeper's own limits apply; a refusal from
// any call makes the datagram no answer. After the walk, NameOf(index)
// gives the judge each name as the keeper read it, so the matcher sees the
// very reading the caller keeps; Judged(errorIndex) comes last, and only
// for an answer. Like the matcher, a keeper must treat everything as
// provisional until SNMPJudgeAnswerKept returns true.
template <class K>
concept AnswerKeeper = requires(K& k, const uint8_t* c, uint32_t n, uint8_t tag,
                                uint64_t number, uint32_t index) {
  // The bindings it holds: one more is refused, and so is an error-index
  // past them.
  { K::kMaxBindings } -> std::convertible_to<uint32_t>;
  { k.Version(number) } -> std::same_as<bool>;
  { k.Community(tag, c, n) } -> std::same_as<bool>;
  { k.Open(index) } -> std::same_as<int32_t>;
  { k.Name(index, c, n) } -> std::same_as<int32_t>;
  { k.NameOf(index) } -> std::same_as<AnswerName>;
  { k.IdentifierValue(index, c, n) } -> std::same_as<int32_t>;
  // False: the contents are no value of their tag (a Counter64 of more
  // than 64 bits, say); the datagram is then no answer.
  { k.ByteString(index, tag, c, n) } -> std::same_as<bool>;
  k.IpAddress(index, c, n);
  k.Number(index, tag, number);
  k.Null(index);
  k.Judged(index);
};

// data[0, length) is one received datagram; decodeFlags the decoder flags
// its record would be decoded with. True when it is an answer the matcher
// awaits (above); *status then holds what SnmpDecode will return for it.
// Allocates nothing; reads data once, and the answer's names once more.
// This is the library's judge: its keeper keeps nothing and applies the
// record's limits, so the verdict is SnmpDecode's.
bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint32_t decodeFlags,
                     AnswerMatcher& matcher, int32_t* status);

// The judge with a keeper of the caller's (above): one walk both judges
// the answer and hands its values on, and the limits on identifiers are the
// keeper's. data[0, length) may be as long as a datagram gets.
template <AnswerKeeper Keeper>
bool SNMPJudgeAnswerKept(const uint8_t* data, uint32_t length, uint32_t decodeFlags,
                         AnswerMatcher& matcher, Keeper& keeper, int32_t* status);

// The names check of an answer without error, for a matcher to call with
// the request's own binding at that position: for a GetNextRequest the name
// must come after the one asked (OID order), or equal it when the value is
// an exception (codec/value_tags.h); for every other request it must be the name asked.
// asked[0, askedCount) is the request's name, 16- or 32-bit elements.
template <class Arc>
bool SNMPAnswerNameFits(uint32_t requestType, const Arc* asked, uint32_t askedCount,
                        const AnswerName& name, uint8_t valueTag) {
  int order = 0;
  uint32_t i = 0;
  for (; i < askedCount && i < name.count; ++i) {
    const uint32_t a = asked[i];
    if (name.arcs[i] != a) {
      order = name.arcs[i] > a ? 1 : -1;
      break;
    }
  }
  if (order == 0) order = name.count > askedCount ? 1 : name.count < askedCount ? -1 : 0;
  if (requestType == SNMP_PDU_GETNEXT) {
    return order > 0 || (order == 0 && BERIsExceptionTag(valueTag));
  }
  return order == 0;
}

}  // namespace vsnmp

#include "codec/answer_judge_walk.h"

#endif  // VANTSNMP_CODEC_ANSWER_JUDGE_H
