// The verdict on a received datagram, reached from its bytes before any
// record is written: whether it is the answer to the request sent. The
// transaction then decodes only the answer, and straight into the caller's
// record, so a stray costs no clearing of a 26 KB record and the answer
// needs no scratch record and no copy.
//
// The verdict is exactly that of the full path: SnmpDecode into a record,
// then acceptance of a usable GetResponse (SNMP_OK or an agent-class
// status) whose request-id element was present and equals the one sent.
// To that end SNMPJudgeAnswer runs the decoder's own walk
// (codec/decode_walk.h) over a sink that keeps only what decides the
// decoder's result: its counters of INTEGERs, byte strings and bindings,
// the header fields and the PDU type. A differential test holds the
// verdict to the full path's over generated and mutated messages.
#ifndef VANTSNMP_ENGINE_ANSWER_JUDGE_H
#define VANTSNMP_ENGINE_ANSWER_JUDGE_H

#include <cstdint>

namespace vsnmp {

// data[0, length) is one received datagram; expectedId the request
// identifier sent; decodeFlags the session's decoder flags. True when the
// full path would accept the datagram; *status then holds what SnmpDecode
// will return for it. A message whose request-id differs from expectedId
// is turned away as soon as the walk reaches that element.
bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint16_t expectedId,
                     uint32_t decodeFlags, int32_t* status);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_ANSWER_JUDGE_H
