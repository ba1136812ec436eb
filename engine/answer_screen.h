// A look at a received datagram's bytes before the full decode, so that a
// stray (another request's answer, a request, a message for a session that
// takes none) costs no clearing of a 26 KB record.
//
// The screen never decides acceptance on its own. It says kReject only when
// the full decode followed by the transaction's acceptance test (decodes to
// SNMP_OK or an agent-class status, a request-id element that equals the
// one sent, pduType GetResponse) could not accept the datagram; for
// everything else, any message it cannot read in the usual layout included,
// it says kDecode and the full path decides as it always has.
#ifndef VANTSNMP_ENGINE_ANSWER_SCREEN_H
#define VANTSNMP_ENGINE_ANSWER_SCREEN_H

#include <cstdint>

namespace vsnmp {

enum class AnswerScreen { kReject, kDecode };

// data[0, length) is one received datagram; expectedId the request
// identifier sent; decodeFlags the session's decoder flags.
//
// Rejects a message in the usual layout (SEQUENCE, INTEGER version, OCTET
// STRING community, PDU, INTEGER request-id) when
//   - its request-id, read as the decoder reads it, differs from expectedId;
//   - decodeFlags include SNMP_DEC_COMMUNITYONLY, under which the decoder
//     refuses every message at its community;
//   - its PDU is not a GetResponse and no byte 0xA2 follows the PDU's tag,
//     so no later element can make the decoded type a GetResponse.
AnswerScreen SNMPScreenAnswer(const uint8_t* data, uint16_t length,
                              uint16_t expectedId, uint32_t decodeFlags);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_ANSWER_SCREEN_H
