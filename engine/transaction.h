// One request/response exchange with one agent: the unresponsive-agent
// cache check, a fresh request identifier, community completion, a single
// encoding, a drain of leftovers, then up to tries + retries sends, each
// followed by a wait for the answer.
#ifndef VANTSNMP_ENGINE_TRANSACTION_H
#define VANTSNMP_ENGINE_TRANSACTION_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// The drain before the first send reads at most this many datagrams, so a
// steady stream of strays cannot hold a request before it starts.
constexpr int kDrainMaxDatagrams = 64;

// Carries pdu to the agent at addr and, when an answer is accepted, brings
// the answer back into pdu. The caller guarantees three valid pointers and
// has set pduType, varBindCount and the bindings.
//
// An answer is accepted only when it is a GetResponse that decodes to
// SNMP_OK or an agent-class status, carries the identifier sent (its whole
// request-id element) and the rest of its header, answers what was asked
// when it reports no error (engine/request_matcher.h: the bindings asked,
// by count and name), and (for an agent at a unicast IP address) comes from
// the agent's own address and port. Every other datagram is thrown away without touching
// pdu: after a failure pdu holds the request as it was encoded.
//
// Each send's wait is a deadline counted from that send, so a request ends
// within the sum of its waits whatever arrives. Negative tries or retries
// count as 0.
//
// Results: SNMP_OK or agent-class (pdu holds the answer);
// SNMP_ERR_NORESPONSE (refused by the cache, or every send unanswered);
// SNMP_ERR_BADARG (community cannot be completed, or a send, wait or
// receive failed); SNMP_ERR_TOOBIG (the agent sent a datagram above 1024
// bytes); any failure of SnmpEncode. The result is also left in
// session->lastStatus.
//
// With kAllButAgentTooBig an accepted answer whose error-status is tooBig
// is counted and returned like any other, but is not copied into pdu, which
// keeps the request as it was encoded: the multi-variable fallback throws
// that answer away and splits from the caller's own bindings, and so needs
// no private copy of the whole record for its first request.
//
// With kLeaveAgentUnmarked a request whose every send goes unanswered
// returns SNMP_ERR_NORESPONSE as usual but neither marks the address
// unresponsive nor enters the agent in the unresponsive-agent cache. The
// multi-variable fallback sends its whole request so: an agent may drop an
// answer only because it is too large, so that silence says nothing of the
// agent, and the one-binding requests that follow must go out with all
// their attempts; their own silence marks the agent.
enum class AnswerCopy { kAll, kAllButAgentTooBig };
enum class Unanswered { kMarkAgent, kLeaveAgentUnmarked };
int32_t SNMPTransact(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu,
                     AnswerCopy copy = AnswerCopy::kAll,
                     Unanswered unanswered = Unanswered::kMarkAgent);

// What one receive during a wait brought.
enum class Arrival {
  kExpired,  // the wait ran out: this attempt is over
  kStray,    // a datagram that answers nothing: the wait goes on
  kAnswer,   // the answer, to be decoded into the caller's record
  kFailed,   // the request ends with the receive's status
};

// Classifies the outcome of one XPORTRecv (received, with the sender and
// the datagram it took) for the transaction. A datagram is the answer only
// when it comes from the agent and SNMPJudgeAnswer (codec/answer_judge.h)
// finds it an answer that matcher awaits; *decoded then holds the status
// its decoding gives. Nothing is decoded here. An oversized datagram from
// the agent ends the request: no retry can make it fit, and the
// multi-variable strategies split on SNMP_ERR_TOOBIG. An empty datagram, an
// oversized one from anyone else and every other datagram are strays.
class AnswerMatcher;
Arrival SNMPClassifyArrival(int32_t received, const XportAddr* addr,
                            const uint8_t* sender, const uint8_t* datagram,
                            uint16_t length, uint32_t decodeFlags,
                            AnswerMatcher& matcher, int32_t* decoded);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_TRANSACTION_H
