#include "frame/default_communities.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/text_core.h"

namespace vsnmp {
namespace {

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
  DefaultCommunitiesLoad();
  return defaults;
}

}  // namespace

void DefaultCommunitiesLoad() { std::call_once(defaultsRead, ReadDefaults); }

const char* defaultInetCommunity() { return Current().inet; }
const char* defaultOtherCommunity() { return Current().other; }
const char* defaultWriteCommunity() { return Current().write; }

void CommunityReloadForTest() {
  DefaultCommunitiesLoad();
  ReadDefaults();
}

}  // namespace vsnmp
