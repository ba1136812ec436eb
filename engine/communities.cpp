#include "engine/communities.h"

#include <cstring>

#include "support/text_core.h"

namespace vsnmp {
namespace {

// A community of this many characters (29) or more cannot take an
// instance digit within the 30-byte field.
constexpr size_t kCompletableLength = SNMP_COMMUNITY_SIZE - 1;

bool IsDigitOneToNine(char c) { return c >= '1' && c <= '9'; }

}  // namespace

int32_t SNMPCompleteCommunity(char* community, int32_t capacity,
                              const XportAddr* addr) {
  if (community == nullptr || addr == nullptr || capacity < 1 ||
      addr->instance >= 8) {
    return SNMP_ERR_BADARG;
  }
  const size_t room = static_cast<size_t>(capacity);
  size_t length = 0;
  while (length < room && community[length] != '\0') ++length;
  if (length == room || length >= kCompletableLength) return SNMP_ERR_TOOBIG;

  if (length == 0) {
    const char* fallback = addr->family == XPORT_FAMILY_IP
                               ? defaultInetCommunity()
                               : defaultOtherCommunity();
    StrCopy(community, fallback, capacity);
    length = std::strlen(community);
    if (length == 0) return SNMP_OK;
  }

  if (community[0] == '*') {
    // The asterisk asks for the text as it stands, without a digit.
    std::memmove(community, community + 1, length);
    return SNMP_OK;
  }

  const int32_t instance = addr->instance;
  char& last = community[length - 1];
  if (IsDigitOneToNine(last)) {
    last = instance <= 1 ? '\0' : static_cast<char>('0' + instance);
  } else if (instance > 1) {
    if (length + 2 > room) return SNMP_ERR_TOOBIG;
    community[length] = static_cast<char>('0' + instance);
    community[length + 1] = '\0';
  }
  return SNMP_OK;
}

}  // namespace vsnmp
