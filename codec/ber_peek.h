// The request-id of a GetResponse cut short, read from its first elements
// alone: a datagram larger than the receive buffer loses its tail, so the
// judge (codec/answer_judge.h) cannot walk it, but its head still says
// which request it answers, and that request can be told its answer did
// not fit.
#ifndef VANTSNMP_CODEC_BER_PEEK_H
#define VANTSNMP_CODEC_BER_PEEK_H

#include <cstdint>

namespace vsnmp {

// data[0, length) is the part of the datagram that was kept. True, with
// *id the whole request-id (up to 8 octets, signed), when the message
// opens as SEQUENCE, INTEGER version, OCTET STRING community, GetResponse,
// INTEGER request-id, each element's head within the part kept and the
// version and community whole. False for anything else.
bool BERPeekRequestId(const uint8_t* data, uint32_t length, int64_t* id);

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_BER_PEEK_H
