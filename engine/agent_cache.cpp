#include "engine/agent_cache.h"

#include <cstring>

#include "frame/library.h"
#include "support/lock.h"
#include "support/text_core.h"
#include "support/text_search.h"
#include "support/tick.h"
#include "transport/address.h"

namespace vsnmp {
namespace {

// Guarded by libraryLock.
AgentCacheEntry agentCache[kAgentCacheCapacity];
int32_t entryCount = 0;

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

// Never more than the node holds, whatever a caller passes.
uint32_t KeyWidth(uint32_t nodeKeyBytes) {
  return nodeKeyBytes > XPORT_NODE_SIZE ? XPORT_NODE_SIZE : nodeKeyBytes;
}

// A key of one width never stands for one of the other: a named or
// noded record's four bytes may equal an IPv4 address's.
bool Matches(const AgentCacheEntry& entry, const char* name,
             const uint8_t* node, uint32_t nodeKeyBytes) {
  return entry.nodeKeyBytes == nodeKeyBytes &&
         std::memcmp(entry.node, node, nodeKeyBytes) == 0 &&
         NameMatches(entry.name, name);
}

int32_t FindEntry(const char* name, const uint8_t* node,
                  uint32_t nodeKeyBytes) {
  nodeKeyBytes = KeyWidth(nodeKeyBytes);
  for (int32_t i = 0; i < entryCount; ++i) {
    if (Matches(agentCache[i], name, node, nodeKeyBytes)) return i;
  }
  return -1;
}

// Unsigned 32-bit difference: correct across the wrap of the tick count.
uint32_t AgeAt(const AgentCacheEntry& entry, uint32_t now) {
  return now - entry.lastFailTick;
}

}  // namespace

AgentCacheKey AgentCacheKeyOf(const XportAddr* addr) {
  AgentCacheKey key{};
  key.name = addr->name;
  std::memcpy(key.node, addr->node, XPORT_NODE_SIZE);
  key.nodeKeyBytes = kAgentNodeKeyBytes;
  // Callers fill IP records with no name and no node as a rule: keyed by
  // those alone, every such agent would share one entry, and one silent
  // agent would refuse GetRequests to all the others for 4000 ms.
  uint32_t address = 0;
  uint16_t port = 0;
  if (addr->family == XPORT_FAMILY_IP && addr->name[0] == '\0' &&
      StrIsZero(addr->node, XPORT_NODE_SIZE) != 0 &&
      XPORTDestinationIPv4(addr, &address, &port)) {
    for (int i = 0; i < 4; ++i) {
      key.node[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    }
    key.node[4] = static_cast<uint8_t>(port >> 8);
    key.node[5] = static_cast<uint8_t>(port);
    key.nodeKeyBytes = kAgentEndpointKeyBytes;
  }
  return key;
}

int32_t AgentCacheLookup(const char* name, const uint8_t* node,
                         uint32_t nodeKeyBytes) {
  OSLockGuard hold(libraryLock);
  const int32_t at = FindEntry(name, node, nodeKeyBytes);
  if (at < 0) return 0;
  return AgeAt(agentCache[at], OSTickCount()) < kAgentCacheHoldMs ? 1 : 0;
}

int32_t AgentCacheAdd(const char* name, const uint8_t* node,
                      uint32_t nodeKeyBytes) {
  OSLockGuard hold(libraryLock);
  const int32_t at = FindEntry(name, node, nodeKeyBytes);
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
  entry.nodeKeyBytes = KeyWidth(nodeKeyBytes);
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
