#include "engine/requests.h"

#include <cstddef>
#include <cstring>

#include "engine/communities.h"
#include "engine/transaction.h"
#include "frame/session.h"
#include "support/text_core.h"

namespace vsnmp {
namespace {

// Everything before the bindings: version to varBindCount.
constexpr size_t kHeaderBytes = offsetof(SnmpPdu, varBinds);

bool ValidCount(uint32_t count) {
  return count >= 1 && count <= SNMP_MAX_VARBINDS;
}

void NullValuesUnlessSet(SnmpPdu* pdu) {
  if (pdu->pduType == SNMP_PDU_SET) return;
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    pdu->varBinds[i].valueType = SNMP_TYPE_NULL;
  }
}

bool SplitsOn(int32_t status) {
  return status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG ||
         status == SNMP_ERR_NORESPONSE;
}

// The whole record as one request on the caller's own record.
int32_t CommandWhole(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu) {
  int32_t result = SNMPTransact(session, addr, pdu);
  if (pdu->varBindCount > 1 &&
      (result == SNMP_ERR_TOOBIG || result == SNMP_AGENT_ERR_TOOBIG)) {
    result = SNMP_ERR_MULTITOOBIG;
  }
  return result;
}

// One request per binding, each on the private copy, stopping at the first
// binding that does not come back SNMP_OK. Each binding gets its own request
// identifier and its own completion of the caller's community.
int32_t CommandSplit(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu,
                     SnmpPdu* copy) {
  SNMPCountUp(&session->splitCount);
  int32_t result = SNMP_OK;
  for (uint32_t i = 0; i < pdu->varBindCount; ++i) {
    // Only the header and binding 0 of the copy are sent and read back, so
    // they are all that need refreshing from the caller's record.
    std::memcpy(copy, pdu, kHeaderBytes);
    copy->varBindCount = 1;
    copy->varBinds[0] = pdu->varBinds[i];
    result = SNMPTransact(session, addr, copy);
    pdu->varBinds[i] = copy->varBinds[0];
    if (result != SNMP_OK) {
      pdu->errorIndex = static_cast<uint8_t>(i + 1);
      break;
    }
  }
  pdu->version = copy->version;
  pdu->errorStatus = copy->errorStatus;
  if (pdu->errorStatus == 0) pdu->errorIndex = copy->errorIndex;
  StrCopy(pdu->community, copy->community, SNMP_COMMUNITY_SIZE);
  pdu->pduType = copy->pduType;
  return result;
}

// The whole request, fallback or split, as the session's multiMode says,
// for a record of up to 20 prepared bindings.
int32_t CommandMulti(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu) {
  // The record has room for twenty bindings; a larger count handed in
  // directly is refused rather than read past the end.
  if (pdu->varBindCount > SNMP_MAX_VARBINDS) return SNMP_ERR_BADCOUNT;
  if (session->multiMode == SNMP_MULTI_WHOLE || pdu->varBindCount < 2) {
    return CommandWhole(session, addr, pdu);
  }
  // The private copy lives in this call's automatic storage, beside the
  // transaction's two message buffers: about 28 KB of stack in all.
  SnmpPdu copy;
  if (session->multiMode == SNMP_MULTI_FALLBACK) {
    // The whole request runs on the caller's record, as it would on a
    // private copy that is copied back unless a split follows. Short of an
    // accepted answer the transaction changes only the header (the request
    // identifier, the completed community, errorStatus and errorIndex), and
    // it leaves the agent's tooBig answer out of the record; putting the
    // header back leaves the caller's record as it was for the split. So
    // the usual request makes no copies of the 26 KB record.
    //
    // An unanswered whole request leaves the agent unmarked, so that the
    // one-binding requests go out with all their attempts: agents that drop
    // an answer too large for them stay silent rather than refuse.
    uint8_t header[kHeaderBytes];
    std::memcpy(header, pdu, kHeaderBytes);
    const int32_t whole =
        SNMPTransact(session, addr, pdu, AnswerCopy::kAllButAgentTooBig,
                     Unanswered::kLeaveAgentUnmarked);
    if (!SplitsOn(whole)) return whole;
    std::memcpy(pdu, header, kHeaderBytes);
  }
  return CommandSplit(session, addr, pdu, &copy);
}

// Shared frame of the six request operations, and the one place their
// arguments are checked: set the type (and for SNMPSet an empty
// community), run the common path, spread a result outside the agent
// class over every binding, and store the result. The type and community
// are set before the address is looked at, so a call with a null address
// still leaves them in the record.
template <typename Path>
int32_t RunOperation(SnmpSession* session, XportAddr* addr, SnmpPdu* pdu,
                     uint32_t pduType, bool writeDefault, Path path) {
  if (session == nullptr) return SNMP_ERR_BADARG;
  if (pdu == nullptr) return SNMPFinish(session, SNMP_ERR_BADARG);
  pdu->pduType = pduType;
  if (writeDefault && pdu->community[0] == '\0') {
    StrCopy(pdu->community, defaultWriteCommunity(), SNMP_COMMUNITY_SIZE);
  }
  const int32_t result = addr == nullptr ? SNMP_ERR_BADARG : path();
  if (result != SNMP_OK && !SNMP_IS_AGENT_CLASS(result)) {
    for (SnmpVarBind& binding : pdu->varBinds) binding.status = result;
  }
  return SNMPFinish(session, result);
}

}  // namespace

int32_t SNMPRequest(SnmpSession* session, XportAddr* addr, const uint8_t* oid,
                    uint8_t oidLength, SnmpPdu* pdu) {
  if (oid == nullptr) {
    if (!ValidCount(pdu->varBindCount)) return SNMP_ERR_BADCOUNT;
  } else {
    pdu->varBindCount = 1;
    const int32_t converted = SOID2OID(oid, oidLength, &pdu->varBinds[0].name);
    if (converted != SNMP_OK) return converted;
  }
  NullValuesUnlessSet(pdu);
  return SNMPTransact(session, addr, pdu);
}

int32_t SNMPRequestMulti(SnmpSession* session, XportAddr* addr,
                         const uint8_t* const* oids,
                         const uint8_t* oidLengths, uint16_t count,
                         SnmpPdu* pdu) {
  if (oids == nullptr) {
    if (!ValidCount(pdu->varBindCount)) return SNMP_ERR_BADCOUNT;
  } else {
    if (oidLengths == nullptr) return SNMP_ERR_BADARG;
    if (!ValidCount(count)) return SNMP_ERR_BADCOUNT;
    pdu->varBindCount = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (oidLengths[i] == 0 || oids[i] == nullptr) return SNMP_ERR_BADARG;
      const int32_t converted =
          SOID2OID(oids[i], oidLengths[i], &pdu->varBinds[i].name);
      if (converted != SNMP_OK) return converted;
    }
  }
  NullValuesUnlessSet(pdu);
  return CommandMulti(session, addr, pdu);
}

}  // namespace vsnmp

using namespace vsnmp;

extern "C" {

VANTSNMP_API int32_t VANTSNMP_CALL SNMPCommandMulti(SnmpSession* session,
                                                    XportAddr* addr,
                                                    SnmpPdu* pdu) {
  if (session == nullptr) return SNMP_ERR_BADARG;
  if (addr == nullptr || pdu == nullptr) {
    return SNMPFinish(session, SNMP_ERR_BADARG);
  }
  return SNMPFinish(session, CommandMulti(session, addr, pdu));
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPGet(SnmpSession* session,
                                           XportAddr* addr, const uint8_t* oid,
                                           uint8_t oidLength, SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_GET, false, [&] {
    return SNMPRequest(session, addr, oid, oidLength, pdu);
  });
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetNext(SnmpSession* session,
                                               XportAddr* addr,
                                               const uint8_t* oid,
                                               uint8_t oidLength,
                                               SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_GETNEXT, false, [&] {
    return SNMPRequest(session, addr, oid, oidLength, pdu);
  });
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPSet(SnmpSession* session,
                                           XportAddr* addr, const uint8_t* oid,
                                           uint8_t oidLength, SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_SET, true, [&] {
    return SNMPRequest(session, addr, oid, oidLength, pdu);
  });
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetMulti(SnmpSession* session,
                                                XportAddr* addr,
                                                const uint8_t* const* oids,
                                                const uint8_t* oidLengths,
                                                uint16_t count, SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_GET, false, [&] {
    return SNMPRequestMulti(session, addr, oids, oidLengths, count, pdu);
  });
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetNextMulti(
    SnmpSession* session, XportAddr* addr, const uint8_t* const* oids,
    const uint8_t* oidLengths, uint16_t count, SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_GETNEXT, false, [&] {
    return SNMPRequestMulti(session, addr, oids, oidLengths, count, pdu);
  });
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPSetMulti(SnmpSession* session,
                                                XportAddr* addr,
                                                const uint8_t* const* oids,
                                                const uint8_t* oidLengths,
                                                uint16_t count, SnmpPdu* pdu) {
  return RunOperation(session, addr, pdu, SNMP_PDU_SET, false, [&] {
    return SNMPRequestMulti(session, addr, oids, oidLengths, count, pdu);
  });
}

}  // extern "C"
