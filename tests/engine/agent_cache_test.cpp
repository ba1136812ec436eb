#include "engine/agent_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/vantsnmp.h"
#include "support/tick.h"
#include "tests/common/loopback_peer.h"

namespace vsnmp {
namespace {

const uint8_t kNode[XPORT_NODE_SIZE] = {10, 0, 0, 1, 0x12, 0x34};

// The cache lives under libraryLock, which exists while a session is open.
class AgentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SNMP_OK, SNMPInit(&session_));
    AgentCacheClearForTest();
    OSTickSetFake(1000);
  }
  void TearDown() override {
    OSTickClearFake();
    AgentCacheClearForTest();
    SNMPExit(session_);
  }

  // Distinct agents "agent-0", "agent-1", ... on one node.
  static std::string Name(int i) { return "agent-" + std::to_string(i); }

  SnmpSession* session_ = nullptr;
};

TEST_F(AgentCacheTest, UnresponsiveForExactly4000MsAcrossTheWrap) {
  // The second start puts the 4000 ms boundary on the other side of the
  // 32-bit wrap of the tick count.
  for (uint32_t start : {1000u, 0xFFFFFFFFu - 1000u}) {
    SCOPED_TRACE(start);
    AgentCacheClearForTest();
    OSTickSetFake(start);
    EXPECT_EQ(0, AgentCacheLookup("router", kNode));
    EXPECT_EQ(SNMP_OK, AgentCacheAdd("router", kNode));
    EXPECT_EQ(1, AgentCacheLookup("router", kNode));
    OSTickAdvanceFake(3999);
    EXPECT_EQ(1, AgentCacheLookup("router", kNode));
    OSTickAdvanceFake(1);
    EXPECT_EQ(0, AgentCacheLookup("router", kNode));
    // A stale entry stays in place until an append purges it.
    EXPECT_EQ(1, AgentCacheCountForTest());
  }
}

TEST_F(AgentCacheTest, KeyIsNameWithoutCaseAndFirstFourNodeBytes) {
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("Router-7", kNode));
  struct Case {
    const char* name;
    uint8_t node[XPORT_NODE_SIZE];
    int32_t found;
  } cases[] = {
      {"Router-7", {10, 0, 0, 1, 0x12, 0x34}, 1},
      {"rOUTER-7", {10, 0, 0, 1, 0x12, 0x34}, 1},
      {"Router-7", {10, 0, 0, 1, 0xFF, 0xFF}, 1},  // last two bytes ignored
      {"Router-7", {11, 0, 0, 1, 0x12, 0x34}, 0},
      {"Router-7", {10, 0, 0, 2, 0x12, 0x34}, 0},
      {"Router-", {10, 0, 0, 1, 0x12, 0x34}, 0},   // a prefix is not equal
      {"Router-77", {10, 0, 0, 1, 0x12, 0x34}, 0},
      {"Router_7", {10, 0, 0, 1, 0x12, 0x34}, 0},  // only letters fold
      {"", {10, 0, 0, 1, 0x12, 0x34}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, AgentCacheLookup(c.name, c.node));
  }
}

// An IP record with no name and no node is keyed by its destination's
// address and port, all six bytes compared; every other record by its own
// name and node.
TEST_F(AgentCacheTest, KeyOfAnAddressRecord) {
  const uint8_t node[XPORT_NODE_SIZE] = {10, 0, 0, 9, 0, 0};
  const uint8_t loopback161[XPORT_NODE_SIZE] = {127, 0, 0, 1, 0, 161};
  const uint8_t zero[XPORT_NODE_SIZE] = {};
  struct Case {
    const char* what;
    const char* name;
    const uint8_t* node;
    int32_t family;
    bool ipv4Destination;
    const uint8_t* keyNode;
    uint32_t keyBytes;
  } const cases[] = {
      {"unnamed IP", nullptr, nullptr, XPORT_FAMILY_IP, true, loopback161, 6},
      {"empty name IP", "", nullptr, XPORT_FAMILY_IP, true, loopback161, 6},
      {"named IP", "agent", nullptr, XPORT_FAMILY_IP, true, zero, 4},
      {"IP with a node", "", node, XPORT_FAMILY_IP, true, node, 4},
      {"unnamed IPX", "", nullptr, XPORT_FAMILY_IPX, true, zero, 4},
      {"no IPv4 destination", "", nullptr, XPORT_FAMILY_IP, false, zero, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XportAddr addr;
    ASSERT_EQ(SNMP_OK,
              XPORTFillAddrPts(0, &addr, c.name, c.node, 0, 3, 0, c.family));
    if (c.ipv4Destination) testkit::FillLoopbackSockAddr(&addr, 161);
    const AgentCacheKey key = AgentCacheKeyOf(&addr);
    EXPECT_EQ(addr.name, key.name);
    EXPECT_EQ(0, std::memcmp(c.keyNode, key.node, XPORT_NODE_SIZE));
    EXPECT_EQ(c.keyBytes, key.nodeKeyBytes);
  }
}

TEST_F(AgentCacheTest, EndpointKeyComparesThePort) {
  const uint8_t port161[XPORT_NODE_SIZE] = {127, 0, 0, 1, 0, 161};
  const uint8_t port162[XPORT_NODE_SIZE] = {127, 0, 0, 1, 0, 162};
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("", port161, kAgentEndpointKeyBytes));
  EXPECT_EQ(1, AgentCacheLookup("", port161, kAgentEndpointKeyBytes));
  EXPECT_EQ(0, AgentCacheLookup("", port162, kAgentEndpointKeyBytes));
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("", port162, kAgentEndpointKeyBytes));
  EXPECT_EQ(2, AgentCacheCountForTest());
}

// An unnamed IP record with a node of its own is keyed by four node bytes;
// an unnamed one with no node by its address and port. Where the node's
// six bytes are that address and port, neither key may stand for the
// other, in whichever order they arrive.
TEST_F(AgentCacheTest, KeysOfTheTwoWidthsNeverMatchEachOther) {
  const uint8_t ownNode[XPORT_NODE_SIZE] = {127, 0, 0, 1, 0, 161};
  XportAddr noded;
  XportAddr endpoint;
  ASSERT_EQ(SNMP_OK, XPORTFillAddrPts(0, &noded, "", ownNode, 0, 3, 0, XPORT_FAMILY_IP));
  ASSERT_EQ(SNMP_OK, XPORTFillAddrPts(0, &endpoint, "", nullptr, 0, 3, 0, XPORT_FAMILY_IP));
  testkit::FillLoopbackSockAddr(&noded, 161);
  testkit::FillLoopbackSockAddr(&endpoint, 161);
  const AgentCacheKey four = AgentCacheKeyOf(&noded);
  const AgentCacheKey six = AgentCacheKeyOf(&endpoint);
  ASSERT_EQ(kAgentNodeKeyBytes, four.nodeKeyBytes);
  ASSERT_EQ(kAgentEndpointKeyBytes, six.nodeKeyBytes);
  ASSERT_EQ(0, std::memcmp(four.node, six.node, XPORT_NODE_SIZE));

  struct Case {
    const char* what;
    const AgentCacheKey& added;
    const AgentCacheKey& other;
  } const cases[] = {
      {"four-byte entry, six-byte lookup", four, six},
      {"six-byte entry, four-byte lookup", six, four},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgentCacheClearForTest();
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(c.added.name, c.added.node, c.added.nodeKeyBytes));
    EXPECT_EQ(1, AgentCacheLookup(c.added.name, c.added.node, c.added.nodeKeyBytes));
    EXPECT_EQ(0, AgentCacheLookup(c.other.name, c.other.node, c.other.nodeKeyBytes));
    // The other agent failing gets an entry of its own, not a refresh.
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(c.other.name, c.other.node, c.other.nodeKeyBytes));
    EXPECT_EQ(2, AgentCacheCountForTest());
  }
}

TEST_F(AgentCacheTest, RefreshKeepsPlaceAndPurgesNothing) {
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(0).c_str(), kNode));
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(1).c_str(), kNode));
  OSTickAdvanceFake(10000);
  // A differently cased add for agent-1 is the same key.
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("AGENT-1", kNode));
  ASSERT_EQ(2, AgentCacheCountForTest());
  AgentCacheEntry entry{};
  ASSERT_TRUE(AgentCacheEntryForTest(1, &entry));
  EXPECT_STREQ("agent-1", entry.name);  // the stored name is not rewritten
  EXPECT_EQ(11000u, entry.lastFailTick);
  ASSERT_TRUE(AgentCacheEntryForTest(0, &entry));
  EXPECT_EQ(1000u, entry.lastFailTick);
  EXPECT_EQ(1, AgentCacheLookup("agent-1", kNode));
  EXPECT_EQ(0, AgentCacheLookup("agent-0", kNode));
}

TEST_F(AgentCacheTest, AppendPurgesOnlyEntriesOlderThan4000Ms) {
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(0).c_str(), kNode));
  OSTickAdvanceFake(4000);
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(1).c_str(), kNode));
  EXPECT_EQ(2, AgentCacheCountForTest());  // aged exactly 4000: kept
  OSTickAdvanceFake(1);
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(2).c_str(), kNode));
  ASSERT_EQ(2, AgentCacheCountForTest());  // aged 4001: purged
  AgentCacheEntry entry{};
  ASSERT_TRUE(AgentCacheEntryForTest(0, &entry));
  EXPECT_STREQ("agent-1", entry.name);
  ASSERT_TRUE(AgentCacheEntryForTest(1, &entry));
  EXPECT_STREQ("agent-2", entry.name);
}

TEST_F(AgentCacheTest, FullTableDropsTheEarliestAppendedEvenIfFresh) {
  for (int i = 0; i < kAgentCacheCapacity; ++i) {
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(i).c_str(), kNode));
  }
  OSTickAdvanceFake(5);
  ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(0).c_str(), kNode));  // refresh
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("newcomer", kNode));
  EXPECT_EQ(kAgentCacheCapacity, AgentCacheCountForTest());
  EXPECT_EQ(0, AgentCacheLookup(Name(0).c_str(), kNode));
  AgentCacheEntry entry{};
  ASSERT_TRUE(AgentCacheEntryForTest(0, &entry));
  EXPECT_STREQ("agent-1", entry.name);
  ASSERT_TRUE(AgentCacheEntryForTest(31, &entry));
  EXPECT_STREQ("newcomer", entry.name);
  EXPECT_FALSE(AgentCacheEntryForTest(32, &entry));
}

TEST_F(AgentCacheTest, FullTableWithStaleEntriesPurgesThemInstead) {
  // Entries 5, 17 and 30 are old; the others are refreshed later.
  for (int i = 0; i < kAgentCacheCapacity; ++i) {
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(i).c_str(), kNode));
  }
  OSTickAdvanceFake(3000);
  for (int i = 0; i < kAgentCacheCapacity; ++i) {
    if (i == 5 || i == 17 || i == 30) continue;
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(i).c_str(), kNode));
  }
  OSTickAdvanceFake(1001);
  ASSERT_EQ(SNMP_OK, AgentCacheAdd("newcomer", kNode));
  EXPECT_EQ(30, AgentCacheCountForTest());
  AgentCacheEntry entry{};
  ASSERT_TRUE(AgentCacheEntryForTest(29, &entry));
  EXPECT_STREQ("newcomer", entry.name);
  ASSERT_TRUE(AgentCacheEntryForTest(0, &entry));
  EXPECT_STREQ("agent-0", entry.name);  // fresh entries keep their order
  ASSERT_TRUE(AgentCacheEntryForTest(5, &entry));
  EXPECT_STREQ("agent-6", entry.name);
  for (int stale : {5, 17, 30}) {
    EXPECT_EQ(0, AgentCacheLookup(Name(stale).c_str(), kNode));
  }
}

TEST_F(AgentCacheTest, RemoveMovesLaterEntriesDown) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(SNMP_OK, AgentCacheAdd(Name(i).c_str(), kNode));
  }
  EXPECT_EQ(SNMP_OK, AgentCacheRemove(1));
  ASSERT_EQ(2, AgentCacheCountForTest());
  AgentCacheEntry entry{};
  ASSERT_TRUE(AgentCacheEntryForTest(1, &entry));
  EXPECT_STREQ("agent-2", entry.name);
  EXPECT_EQ(0, std::memcmp(kNode, entry.node, XPORT_NODE_SIZE));
}

}  // namespace
}  // namespace vsnmp
