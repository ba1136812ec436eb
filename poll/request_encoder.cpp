#include "poll/request_encoder.h"

#include "codec/encoder.h"
#include "frame/vantsnmp.h"
#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

uint32_t RequestEncode(const RequestFields& f, uint8_t* buffer, uint32_t capacity,
                       uint8_t** start) {
  EncodeBinding bindings[VSNMP_POLL_MAX_COLUMNS];
  if (f.count > VSNMP_POLL_MAX_COLUMNS) return 0;
  for (uint32_t i = 0; i < f.count; ++i) {
    bindings[i] = EncodeBinding{};
    bindings[i].name = EncodeArcs(f.names[i].subIds, f.names[i].count);
    if (f.values == nullptr) continue;
    const RequestValue& v = f.values[i];
    EncodeBinding& b = bindings[i];
    b.valueType = v.type;
    b.intValue = v.number;
    b.bytes = v.bytes;
    b.length = v.length;
    b.oidValue = EncodeArcs(v.oid.subIds, v.oid.count);
    if (v.type == SNMP_TYPE_IPADDRESS && v.length == 4) {
      for (uint32_t k = 0; k < 4; ++k) b.ipAddr[k] = v.bytes[k];
    }
  }
  EncodeMessage m;
  m.version = f.version;
  m.pduType = f.pduType;
  if (f.pduType == kPduGetBulk) {
    m.errorStatus = f.nonRepeaters;
    m.errorIndex = f.maxRepetitions;
  }
  m.requestId = static_cast<int32_t>(f.requestId);
  m.community = reinterpret_cast<const char*>(f.community);
  m.communityLength = f.communityLength;
  m.bindings = bindings;
  m.count = f.count;
  uint32_t length = 0;
  if (SNMPEncodeMessage(m, buffer, capacity, start, &length) != SNMP_OK) return 0;
  return length;
}

}  // namespace vsnmp::poll
