#include "common/share.h"

namespace vsnmp::tool {

uint32_t ShareOf(uint32_t total, uint32_t parts, uint32_t index) {
  if (parts == 0) return 0;
  return total / parts + (index < total % parts ? 1u : 0u);
}

}  // namespace vsnmp::tool
