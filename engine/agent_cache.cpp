#include "engine/agent_cache.h"

#include <cstring>

#include "frame/library.h"
#include "support/lock.h"
#include "support/text_core.h"
#include "support/tick.h"

namespace vsnmp {
namespace {

// Guarded by libraryLock.
AgentCacheEntry agentCache[kAgentCacheCapacity];
int32_t entryCount = 0;

// Only the first four node bytes take part in the key; the last two are
// stored with the entry but never compared.
constexpr size_t kNodeKeyBytes = 4;

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal texts of equal length, letters A to Z compared without regard to
// case. Bounded by the entry's field, which is always zero-terminated.
bool NameMatches(const char* entryName, const char* name) {
  for (size_t i = 0; i < XPORT_NAME_SIZE; ++i) {
    if (FoldCase(entryName[i]) != FoldCase(name[i])) return false;
    if (entryName[i] == '\0') return true;
  }
  return false;
}

bool Matches(const AgentCacheEntry& entry, const char* name,
             const uint8_t* node) {
  return std::memcmp(entry.node, node, kNodeKeyBytes) == 0 &&
         NameMatches(entry.name, name);
}

int32_t FindEntry(const char* name, const uint8_t* node) {
  for (int32_t i = 0; i < entryCount; ++i) {
    if (Matches(agentCache[i], name, node)) return i;
  }
  return -1;
}

// Unsigned 32-bit difference: correct across the wrap of the tick count.
uint32_t AgeAt(const AgentCacheEntry& entry, uint32_t now) {
  return now - entry.lastFailTick;
}

}  // namespace

int32_t AgentCacheLookup(const char* name, const uint8_t* node) {
  OSLockGuard hold(libraryLock);
  const int32_t at = FindEntry(name, node);
  if (at < 0) return 0;
  return AgeAt(agentCache[at], OSTickCount()) < kAgentCacheHoldMs ? 1 : 0;
}

int32_t AgentCacheAdd(const char* name, const uint8_t* node) {
  OSLockGuard hold(libraryLock);
  const int32_t at = FindEntry(name, node);
  if (at >= 0) {
    // A refresh keeps the entry's place and purges nothing.
    agentCache[at].lastFailTick = OSTickCount();
    return SNMP_OK;
  }
  const uint32_t now = OSTickCount();
  // Downward, so a removal moves only entries already looked at.
  for (int32_t i = entryCount - 1; i >= 0; --i) {
    if (AgeAt(agentCache[i], now) > kAgentCacheHoldMs) AgentCacheRemove(i);
  }
  if (entryCount == kAgentCacheCapacity) AgentCacheRemove(0);
  AgentCacheEntry& entry = agentCache[entryCount];
  StrCopy(entry.name, name, XPORT_NAME_SIZE);
  std::memcpy(entry.node, node, XPORT_NODE_SIZE);
  entry.lastFailTick = OSTickCount();
  ++entryCount;
  return SNMP_OK;
}

int32_t AgentCacheRemove(int32_t position) {
  OSLockGuard hold(libraryLock);
  if (position < 0 || position >= entryCount) return SNMP_OK;
  for (int32_t i = position; i + 1 < entryCount; ++i) {
    agentCache[i] = agentCache[i + 1];
  }
  --entryCount;
  return SNMP_OK;
}

void AgentCacheClearForTest() {
  OSLockGuard hold(libraryLock);
  std::memset(agentCache, 0, sizeof agentCache);
  entryCount = 0;
}

int32_t AgentCacheCountForTest() {
  OSLockGuard hold(libraryLock);
  return entryCount;
}

bool AgentCacheEntryForTest(int32_t position, AgentCacheEntry* out) {
  OSLockGuard hold(libraryLock);
  if (position < 0 || position >= entryCount || out == nullptr) return false;
  *out = agentCache[position];
  return true;
}

}  // namespace vsnmp
