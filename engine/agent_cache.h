// The unresponsive-agent cache: a process-wide memory of the agents whose
// last GetRequest used all its attempts, so that further GetRequests to them
// fail at once for 4000 ms instead of going through every wait again.
//
// An agent is known by its name (compared without regard to letter case)
// and the first four bytes of its node address, not by its address record:
// two records for the same agent share one entry. An IP agent with neither
// a name nor a node is known by its destination address and port instead
// (AgentCacheKeyOf), so that one silent agent does not stand for all of
// them. The table is fixed at 32
// entries, kept in the order they were appended; entries leave by age, or
// the oldest appended when room is needed.
//
// Every operation takes libraryLock (frame/library.h) for its whole run,
// tick readings included, so it may only be called while a session is open.
// The lock is re-entrant: callers that already hold it may call in.
#ifndef VANTSNMP_ENGINE_AGENT_CACHE_H
#define VANTSNMP_ENGINE_AGENT_CACHE_H

#include <cstdint>

#include "frame/vantsnmp.h"

namespace vsnmp {

constexpr int32_t kAgentCacheCapacity = 32;
// An entry younger than this counts as unresponsive; one older than this is
// purged by the next append. An entry aged exactly this is neither.
constexpr uint32_t kAgentCacheHoldMs = 4000;

// How many leading node bytes a key compares: the first four for an
// agent's own node (the last two are stored and never compared), all six
// for a node made from an IPv4 destination, whose last two are the port.
constexpr uint32_t kAgentNodeKeyBytes = 4;
constexpr uint32_t kAgentEndpointKeyBytes = XPORT_NODE_SIZE;

struct AgentCacheEntry {
  uint32_t lastFailTick;
  char name[XPORT_NAME_SIZE];
  uint8_t node[XPORT_NODE_SIZE];
  // The width of the key it was added under (4 or 6): an agent's own node
  // and an IPv4 endpoint are different kinds of key, even where their
  // leading bytes agree.
  uint32_t nodeKeyBytes;
};

// The key an address record's agent is cached under.
struct AgentCacheKey {
  const char* name;  // the record's own name
  uint8_t node[XPORT_NODE_SIZE];
  uint32_t nodeKeyBytes;
};

// The record's name and node, compared on four node bytes; except that an
// IP agent (family 2, an IPv4 sockAddr) with an empty name and an all-zero
// node gets the node of its destination, the address's four bytes and the
// port's two in transmission order, compared on all six. 127.0.0.1:161
// gives 7F 00 00 01 00 A1. addr must not be null.
AgentCacheKey AgentCacheKeyOf(const XportAddr* addr);

// 1 when an entry for name and node was added or refreshed less than
// 4000 ms ago, else 0. Leaves the table as it is, stale entries included.
// An entry matches when it was added with the same nodeKeyBytes (4 or 6)
// and agrees on that many leading bytes of node.
int32_t AgentCacheLookup(const char* name, const uint8_t* node,
                         uint32_t nodeKeyBytes = kAgentNodeKeyBytes);

// Refreshes the entry for name and node with the tick count now, or, when
// there is none, purges the entries older than 4000 ms, drops the earliest
// appended one if all 32 are still in use, and appends a new entry. SNMP_OK.
// Matches as AgentCacheLookup does; all six node bytes are stored.
int32_t AgentCacheAdd(const char* name, const uint8_t* node,
                      uint32_t nodeKeyBytes = kAgentNodeKeyBytes);

// Removes the entry at position (0 to count - 1; the caller guarantees one
// in use), moving the later entries down one place. SNMP_OK.
int32_t AgentCacheRemove(int32_t position);

// Test seams. The table is otherwise never cleared while the library is
// loaded, and tests inside one process must not depend on each other.
void AgentCacheClearForTest();
int32_t AgentCacheCountForTest();
// A copy of the entry at position; false when position is not in use.
bool AgentCacheEntryForTest(int32_t position, AgentCacheEntry* out);

}  // namespace vsnmp

#endif  // VANTSNMP_ENGINE_AGENT_CACHE_H
