#include "engine/communities.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/text_core.h"

namespace vsnmp {
namespace {

// A community of this many characters or more cannot take an instance
// digit within the 30-byte field.
constexpr size_t kCompletableLength = 29;

struct Defaults {
  char inet[kDefaultCommunityMaxLength + 1];
  char other[kDefaultCommunityMaxLength + 1];
  char write[kDefaultCommunityMaxLength + 1];
};

Defaults defaults;
std::once_flag defaultsRead;

// Takes the variable only when it holds 1 to 28 characters; otherwise the
// built-in value stays. Only the length is looked at: communities are
// bytes, and whatever the user chose is theirs.
void Choose(char* slot, const char* builtIn, const char* variable) {
  StrCopy(slot, builtIn, kDefaultCommunityMaxLength + 1);
  const char* value = std::getenv(variable);
  if (value == nullptr) return;
  const size_t length = std::strlen(value);
  if (length < 1 || length > static_cast<size_t>(kDefaultCommunityMaxLength)) {
    return;
  }
  StrCopy(slot, value, kDefaultCommunityMaxLength + 1);
}

void ReadDefaults() {
  Choose(defaults.inet, "vesperly", "VANTSNMP_INET_COMMUNITY");
  Choose(defaults.other, "gantry", "VANTSNMP_OTHER_COMMUNITY");
  Choose(defaults.write, "vesperly", "VANTSNMP_WRITE_COMMUNITY");
}

const Defaults& Current() {
  std::call_once(defaultsRead, ReadDefaults);
  return defaults;
}

bool IsDigitOneToNine(char c) { return c >= '1' && c <= '9'; }

}  // namespace

const char* defaultInetCommunity() { return Current().inet; }
const char* defaultOtherCommunity() { return Current().other; }
const char* defaultWriteCommunity() { return Current().write; }

void CommunityReloadForTest() {
  Current();
  ReadDefaults();
}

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
