// One binding of an answer as the tool keeps it, copied out of the
// poller's result: a name of 32-bit arcs and the value whole, whatever its
// size.
#ifndef VANTSNMP_TOOLS_VSNMP_BINDING_H
#define VANTSNMP_TOOLS_VSNMP_BINDING_H

#include <cstdint>
#include <string>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>
#include "common/oid_text.h"

namespace vsnmp::tool {

struct Bound {
  Oid name;
  uint8_t type = SNMP_TYPE_NULL;  // the tag as sent, 0x46 and 0x80-0x82 too
  // SNMP_OK; VSNMP_POLL_NOSUCHOBJECT, _NOSUCHINSTANCE, _ENDOFMIBVIEW for an
  // exception value; the agent's error on the binding its error-index
  // names; SNMP_VB_UNANSWERED for those after it.
  int32_t status = SNMP_OK;
  uint64_t number = 0;  // INTEGER sign-extended, the unsigned types
  std::string bytes;    // OCTET STRING, Opaque, IpAddress, BITS
  Oid oidValue;         // OBJECT IDENTIFIER
};

inline bool BoundIsException(const Bound& b) {
  return b.status == VSNMP_POLL_NOSUCHOBJECT || b.status == VSNMP_POLL_NOSUCHINSTANCE ||
         b.status == VSNMP_POLL_ENDOFMIBVIEW;
}

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_BINDING_H
