// The request operations. The seven exports (SNMPGet, SNMPGetNext, SNMPSet,
// SNMPGetMulti, SNMPGetNextMulti, SNMPSetMulti, SNMPCommandMulti) are
// declared in frame/vantsnmp.h; these are the two common paths under them.
#ifndef VANTSNMP_ENGINE_REQUESTS_H
#define VANTSNMP_ENGINE_REQUESTS_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// Both take a valid session, address and record: the exported operations
// check their arguments and store the result in lastStatus.

// The single-variable path: one transaction, whatever the record holds.
// With oid, binding 0 is named from it and varBindCount becomes 1; with a
// null oid the record's own 1 to 20 bindings are sent (SNMP_ERR_BADCOUNT
// otherwise). Unless the record is a SetRequest every binding in use is
// sent with value type NULL.
int32_t SNMPRequest(SnmpSession* session, XportAddr* addr, const uint8_t* oid,
                    uint8_t oidLength, SnmpPdu* pdu);

// The multi-variable path: names count bindings (1 to 20) from oids, or
// takes the record's own when oids is null, then sends them as
// SNMPCommandMulti does.
int32_t SNMPRequestMulti(SnmpSession* session, XportAddr* addr,
                         const uint8_t* const* oids,
                         const uint8_t* oidLengths, uint16_t count,
                         SnmpPdu* pdu);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_REQUESTS_H
