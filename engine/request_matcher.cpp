#include "engine/request_matcher.h"

namespace vsnmp {

// The whole value: only the identifier sent is awaited, not every value
// that shares its low 16 bits.
bool RequestMatcher::AwaitsRequest(int64_t requestId) { return requestId == requestId_; }

// Ids are 15 bits, drawn process-wide, so a late answer to an earlier
// request can carry this one's id; an answer without error must also answer
// what was asked. (An agent error carries the request's bindings or none,
// and is judged by its id alone.)
bool RequestMatcher::AwaitsBindings(uint32_t count) {
  return count == request_->varBindCount;
}

bool RequestMatcher::AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) {
  if (index >= request_->varBindCount) return false;
  const SnmpOid& asked = request_->varBinds[index].name;
  return SNMPAnswerNameFits(request_->pduType, asked.subIds, asked.count, name, valueTag);
}

}  // namespace vsnmp
