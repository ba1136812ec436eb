#include "engine/request_matcher.h"

namespace vsnmp {

// The whole value: only the identifier sent is awaited, not every value
// that shares its low 16 bits.
bool RequestMatcher::AwaitsRequest(int64_t requestId) { return requestId == requestId_; }

bool RequestMatcher::AwaitsBindings(uint32_t) { return request_ != nullptr; }

bool RequestMatcher::AwaitsBinding(uint32_t, const AnswerName&, uint8_t) { return true; }

}  // namespace vsnmp
