// The poller's requests: a GetRequest, GetNextRequest or (SNMPv2c)
// GetBulkRequest of names with NULL values, or a SetRequest with values, a 32-bit request-id and a
// community of any bytes, as SNMPv1 or SNMPv2c, written by the library's
// message encoder (SNMPEncodeMessage, codec/encoder.h).
#ifndef VANTSNMP_POLL_REQUEST_ENCODER_H
#define VANTSNMP_POLL_REQUEST_ENCODER_H

#include <cstdint>

namespace vsnmp::poll {

// One name of a request, as sub-identifiers (the first two arcs combined).
struct NameView {
  const uint32_t* subIds;
  uint32_t count;
};

// A Set's value as the poller holds it: number for the integer types,
// bytes for strings and IpAddress, oid (sub-identifiers) for identifiers.
struct RequestValue {
  uint8_t type;
  uint32_t number;
  const uint8_t* bytes;
  uint32_t length;
  NameView oid;
};

struct RequestFields {
  uint8_t pduType;  // SNMP_PDU_GET, _GETNEXT, _SET, kPduGetBulk (or a GetResponse)
  uint32_t requestId;
  const uint8_t* community;
  uint32_t communityLength;
  const NameView* names;
  uint32_t count;
  uint32_t version = 0;         // the message's field: 0 SNMPv1, 1 SNMPv2c
  uint32_t maxRepetitions = 0;  // a GetBulk's
  uint32_t nonRepeaters = 0;    // a GetBulk's
  const RequestValue* values = nullptr;  // a Set's, one per name; else NULLs
};

// Writes the message into buffer[0, capacity), ending at its end. Returns
// its length, with *start its first byte; 0 when it does not fit.
uint32_t RequestEncode(const RequestFields& fields, uint8_t* buffer, uint32_t capacity,
                       uint8_t** start);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_REQUEST_ENCODER_H
