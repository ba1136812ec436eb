// The poller's requests: a GetRequest or GetNextRequest of names with NULL
// values, a 32-bit request-id and a community of any bytes, written by the
// library's message encoder (SNMPEncodeMessage, codec/encoder.h).
#ifndef VANTSNMP_POLL_REQUEST_ENCODER_H
#define VANTSNMP_POLL_REQUEST_ENCODER_H

#include <cstdint>

namespace vsnmp::poll {

// One name of a request, as sub-identifiers (the first two arcs combined).
struct NameView {
  const uint32_t* subIds;
  uint32_t count;
};

struct RequestFields {
  uint8_t pduType;  // SNMP_PDU_GET, SNMP_PDU_GETNEXT (or a GetResponse)
  uint32_t requestId;
  const uint8_t* community;
  uint32_t communityLength;
  const NameView* names;
  uint32_t count;
};

// Writes the message into buffer[0, capacity), ending at its end. Returns
// its length, with *start its first byte; 0 when it does not fit.
uint32_t RequestEncode(const RequestFields& fields, uint8_t* buffer, uint32_t capacity,
                       uint8_t** start);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_REQUEST_ENCODER_H
