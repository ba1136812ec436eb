#include "engine/transaction.h"


#include "codec/answer_judge.h"
#include "engine/adaptive_wait.h"
#include "engine/agent_cache.h"
#include "engine/attempt_plan.h"
#include "engine/communities.h"
#include "engine/request_counter.h"
#include "engine/request_matcher.h"
#include "frame/library.h"
#include "frame/session.h"
#include "support/lock.h"
#include "support/tick.h"
#include "transport/transport.h"

namespace vsnmp {
namespace {

// Throws away whatever is queued before the first send. Every receive is
// offered the whole buffer, so a long leftover does not end the drain, and
// an oversized or empty one is gone from the socket like any other.
void Drain(SnmpSession* session, const XportAddr* addr, uint8_t* buffer) {
  for (int i = 0; i < kDrainMaxDatagrams; ++i) {
    uint16_t capacity = SNMP_MAX_MESSAGE;
    const int32_t status = XPORTRecv(addr, session->transportStatus, buffer,
                                     &capacity, 0, 0);
    if (status == SNMP_OK || status == SNMP_ERR_TOOBIG ||
        status == XPORT_EMPTY_DATAGRAM) {
      continue;
    }
    return;
  }
}

}  // namespace

Arrival SNMPClassifyArrival(int32_t received, const XportAddr* addr,
                            const uint8_t* sender, const uint8_t* datagram,
                            uint16_t length, uint32_t decodeFlags,
                            AnswerMatcher& matcher, int32_t* decoded) {
  if (received == SNMP_ERR_NODATA) return Arrival::kExpired;
  if (received == XPORT_EMPTY_DATAGRAM) return Arrival::kStray;
  if (received != SNMP_OK && received != SNMP_ERR_TOOBIG) {
    return Arrival::kFailed;
  }
  if (!XPORTSenderMatches(addr, sender)) return Arrival::kStray;
  if (received == SNMP_ERR_TOOBIG) return Arrival::kFailed;
  return SNMPJudgeAnswer(datagram, length, decodeFlags, matcher, decoded)
             ? Arrival::kAnswer
             : Arrival::kStray;
}

int32_t SNMPTransact(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu,
                     AnswerCopy copy, Unanswered unanswered) {
  // Only GetRequests are refused by the unresponsive-agent cache or
  // recorded in it; only an answer is decoded into pdu, so its type holds
  // until then.
  const bool get = pdu->pduType == SNMP_PDU_GET;
  const AgentCacheKey agent = get ? AgentCacheKeyOf(addr) : AgentCacheKey{};
  uint16_t expectedId = 0;
  {
    OSLockGuard hold(libraryLock);
    if (get &&
        AgentCacheLookup(agent.name, agent.node, agent.nodeKeyBytes) != 0) {
      return SNMPFinish(session, SNMP_ERR_NORESPONSE);
    }
    expectedId = RequestCounterNext();
  }
  pdu->requestId = expectedId;

  if (SNMPCompleteCommunity(pdu->community, SNMP_COMMUNITY_SIZE, addr) !=
      SNMP_OK) {
    return SNMPFinish(session, SNMP_ERR_BADARG);
  }
  pdu->errorStatus = 0;
  pdu->errorIndex = 0;

  uint8_t sendBuffer[SNMP_MAX_MESSAGE];
  uint8_t* message = nullptr;
  uint16_t messageLength = 0;
  const int32_t encoded =
      SnmpEncode(pdu, sendBuffer, sizeof sendBuffer, &message, &messageLength);
  if (encoded != SNMP_OK) return SNMPFinish(session, encoded);

  session->lastRetries = 0;
  const uint32_t startTick = OSTickCount();
  const AttemptPlan plan =
      SNMPPlanAttempts(session->tries, session->retries,
                       addr->unresponsive != 0, session->quickFail != 0);

  uint8_t receiveBuffer[SNMP_MAX_MESSAGE];
  Drain(session, addr, receiveBuffer);
  RequestMatcher matcher(pdu, expectedId);

  // Each datagram is judged from its bytes, and only the answer is decoded,
  // straight into the caller's record: nothing a stranger sends can change
  // the request or the decision about the cache below.
  for (uint32_t attempt = 0; attempt < plan.sends; ++attempt) {
    const uint32_t wait = SNMPAttemptWaitMs(
        plan, attempt, session->shortTimeoutMs, session->longTimeoutMs);
    const int32_t sent = XPORTSend(session->transportStatus, addr, message,
                                   messageLength);
    SNMPCountUp(&session->sentCount);
    if (sent != SNMP_OK) return SNMPFinish(session, sent);
    const uint32_t sendTick = OSTickCount();

    // The clock is read once per send and once after each stray, never on
    // the way to the first receive: every read costs on the request path.
    uint32_t remaining = wait;
    for (;;) {
      uint16_t length = SNMP_MAX_MESSAGE;
      uint8_t sender[XPORT_SOCKADDR_SIZE] = {};
      const int32_t received =
          XPORTRecv(addr, session->transportStatus, receiveBuffer, &length,
                    remaining / 1000, (remaining % 1000) * 1000, sender);
      int32_t decoded = SNMP_OK;
      const Arrival arrival =
          SNMPClassifyArrival(received, addr, sender, receiveBuffer, length,
                              session->decodeFlags, matcher, &decoded);
      if (arrival == Arrival::kExpired) break;
      if (arrival == Arrival::kFailed) return SNMPFinish(session, received);
      if (arrival == Arrival::kAnswer) {
        if (copy == AnswerCopy::kAll || decoded != SNMP_AGENT_ERR_TOOBIG) {
          // The same result as the judgement's, which walked these bytes
          // as the decoder does.
          decoded = SnmpDecode(receiveBuffer, length, pdu, 1,
                               session->decodeFlags);
        }
        // Wraps past INT32_MAX retransmissions rather than overflowing.
        session->lastRetries = static_cast<int32_t>(attempt);
        session->lastRoundTripMs = OSTickCount() - startTick;
        if (session->adaptiveTimeout != 0) {
          const AdaptiveWaits waits =
              SNMPAdaptiveWaits(session->lastRoundTripMs);
          session->shortTimeoutMs = waits.shortMs;
          session->longTimeoutMs = waits.longMs;
        }
        SNMPCountUp(&session->answeredCount);
        addr->unresponsive = 0;
        return SNMPFinish(session, decoded);
      }
      // A stray: the wait goes on until its deadline, never longer.
      const uint32_t elapsed = OSTickCount() - sendTick;
      if (elapsed >= wait) break;
      remaining = wait - elapsed;
    }
  }

  if (unanswered == Unanswered::kLeaveAgentUnmarked) {
    return SNMPFinish(session, SNMP_ERR_NORESPONSE);
  }
  addr->unresponsive = 1;
  {
    OSLockGuard hold(libraryLock);
    if (get) {
      AgentCacheAdd(agent.name, agent.node, agent.nodeKeyBytes);
    }
  }
  return SNMPFinish(session, SNMP_ERR_NORESPONSE);
}

}  // namespace vsnmp
