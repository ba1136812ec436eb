// The tags of binding values: the set the encoder writes, and the
// exceptions some agents send.
#ifndef VANTSNMP_CODEC_VALUE_TAGS_H
#define VANTSNMP_CODEC_VALUE_TAGS_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

// The SNMPv1 value types in the usual form: the valueType values that
// SnmpEncode writes (any other is refused with SNMP_ERR_BADTYPE), and the
// value tags of the VarBind that the decoder reads in one step. Anything
// that answers with the record, as the agent does, keeps its values to this
// set. BIT STRING and Opaque are read as byte strings but not written.
constexpr bool BERIsValueTag(uint8_t tag) {
  switch (tag) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_OCTETSTRING:
    case SNMP_TYPE_NULL:
    case SNMP_TYPE_OID:
    case SNMP_TYPE_IPADDRESS:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      return true;
    default:
      return false;
  }
}

// The SNMPv2 exception values that some agents send in SNMPv1 answers with
// error-status 0, under the name asked. The decoder keeps them as byte
// strings of their tag.
constexpr uint8_t kTagNoSuchObject = 0x80;
constexpr uint8_t kTagNoSuchInstance = 0x81;
constexpr uint8_t kTagEndOfMibView = 0x82;

constexpr bool BERIsExceptionTag(uint8_t tag) {
  return tag == kTagNoSuchObject || tag == kTagNoSuchInstance || tag == kTagEndOfMibView;
}

}  // namespace vsnmp

#endif  // VANTSNMP_CODEC_VALUE_TAGS_H
