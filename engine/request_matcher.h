// The answer matcher of one transaction: it awaits the one request the
// transaction sent, whose record (still holding the request while
// datagrams are judged) and request identifier it is given. An answer
// without error must carry as many bindings as were asked and, binding by
// binding, the names asked (a Get or a Set) or names after them (a GetNext;
// the name asked itself when the value is an SNMPv2 exception).
#ifndef VANTSNMP_ENGINE_REQUEST_MATCHER_H
#define VANTSNMP_ENGINE_REQUEST_MATCHER_H

#include <cstdint>

#include "codec/answer_judge.h"
#include "frame/vantsnmp.h"

namespace vsnmp {

class RequestMatcher final : public AnswerMatcher {
 public:
  // request must outlive the matcher and hold the request as sent.
  RequestMatcher(const SnmpPdu* request, uint16_t requestId)
      : request_(request), requestId_(requestId) {}

  bool AwaitsRequest(int64_t requestId) override;
  bool AwaitsBindings(uint32_t count) override;
  bool AwaitsBinding(uint32_t index, const AnswerName& name, uint8_t valueTag) override;

 private:
  const SnmpPdu* request_;
  uint16_t requestId_;
};

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_REQUEST_MATCHER_H
