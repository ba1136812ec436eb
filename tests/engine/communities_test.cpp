/*
 * Pins how SNMPCompleteCommunity rewrites a community field in place from the address's instance
 * and family, and how the three default communities take overrides from the environment. The table
 * rows with an empty community read the process-wide defaults, so they depend on the override
 * tests putting those back. That is why the environment fixture removes its variables and reloads
 * after its tests. Failure rows matter as much as successes: a refused field must come back
 * unchanged.
 */
#include "engine/communities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/vantsnmp.h"

namespace vsnmp {
namespace {

XportAddr Agent(int32_t instance, int32_t family) {
  XportAddr addr{};
  addr.instance = instance;
  addr.family = family;
  return addr;
}

TEST(CompleteCommunity, Table) {
  // With 28 characters plus one instance digit the completed community is 29, and the terminator
  // still fits. The row that starts at 29 is refused, even though it ends in a digit.
  const std::string s28(28, 'c');
  struct Case {
    std::string community;
    int32_t instance;
    int32_t family;
    int32_t status;
    // For the failing rows this is the input again, as a refusal leaves the field untouched.
    std::string expected;
  } cases[] = {
      {"public", 3, 2, SNMP_OK, "public3"},
      {"public5", 3, 2, SNMP_OK, "public3"},
      {"public0", 3, 2, SNMP_OK, "public03"},
      {"*public", 3, 2, SNMP_OK, "public"},
      {"*public5", 0, 2, SNMP_OK, "public5"},
      {"*", 3, 2, SNMP_OK, ""},
      {"public", 7, 2, SNMP_OK, "public7"},
      {"public", 1, 2, SNMP_OK, "public"},
      {"public", 0, 2, SNMP_OK, "public"},
      {"public", -4, 2, SNMP_OK, "public"},
      {"public12", 1, 2, SNMP_OK, "public1"},
      {"public12", 0, 2, SNMP_OK, "public1"},
      {"public12", -1, 2, SNMP_OK, "public1"},
      {"public0", 1, 2, SNMP_OK, "public0"},
      {"", 2, XPORT_FAMILY_IP, SNMP_OK, "vesperly2"},
      {"", 0, XPORT_FAMILY_IPX, SNMP_OK, "gantry"},
      {"", 4, 17, SNMP_OK, "gantry4"},
      {s28, 5, 2, SNMP_OK, s28 + "5"},
      {s28 + "1", 5, 2, SNMP_ERR_TOOBIG, s28 + "1"},
      {"public", 8, 2, SNMP_ERR_BADARG, "public"},
      {"public", 100, 2, SNMP_ERR_BADARG, "public"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.community + " instance " + std::to_string(c.instance));
    // The zero fill supplies the terminator, because the copy below takes only the characters.
    char field[SNMP_COMMUNITY_SIZE] = {};
    std::memcpy(field, c.community.data(), c.community.size());
    const XportAddr addr = Agent(c.instance, c.family);
    EXPECT_EQ(c.status,
              SNMPCompleteCommunity(field, SNMP_COMMUNITY_SIZE, &addr));
    EXPECT_EQ(c.expected, std::string(field));
  }
}

// With instance 1 nothing is appended, so repeated calls are not idempotent: 1, then 2, then 9
// come off. The 0 is not an instance digit, so the fourth call changes nothing.
TEST(CompleteCommunity, RepeatedLowInstanceTakesOffOneDigitEachTime) {
  char field[SNMP_COMMUNITY_SIZE] = "abc0921";
  const XportAddr addr = Agent(1, 2);
  const char* steps[] = {"abc092", "abc09", "abc0", "abc0"};
  for (const char* expected : steps) {
    ASSERT_EQ(SNMP_OK, SNMPCompleteCommunity(field, sizeof field, &addr));
    EXPECT_STREQ(expected, field);
  }
}

TEST(CompleteCommunity, NeverReadsOrWritesPastTheCapacity) {
  const XportAddr addr = Agent(3, 2);
  // No terminator anywhere in the field.
  char full[SNMP_COMMUNITY_SIZE];
  std::memset(full, 'x', sizeof full);
  EXPECT_EQ(SNMP_ERR_TOOBIG, SNMPCompleteCommunity(full, sizeof full, &addr));
  // A small buffer with no room for the digit.
  char small[4] = "abc";
  // "abc" and its terminator fill all four bytes, so the digit 3 has no place.
  EXPECT_EQ(SNMP_ERR_TOOBIG, SNMPCompleteCommunity(small, sizeof small, &addr));
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPCompleteCommunity(nullptr, 30, &addr));
}

// Environment overrides are read once in normal use; the seam reads them
// again so this test does not depend on which test ran first.
class DefaultCommunityEnv : public ::testing::Test {
 protected:
  // The variables go first and the reload second; the other way round the reload would read the
  // overrides again.
  void TearDown() override {
    unsetenv("VANTSNMP_INET_COMMUNITY");
    unsetenv("VANTSNMP_OTHER_COMMUNITY");
    unsetenv("VANTSNMP_WRITE_COMMUNITY");
    CommunityReloadForTest();
  }
};

// Holds only when none of the three variables is set in the environment the tests start with.
TEST_F(DefaultCommunityEnv, BuiltInValues) {
  CommunityReloadForTest();
  EXPECT_STREQ("vesperly", defaultInetCommunity());
  EXPECT_STREQ("gantry", defaultOtherCommunity());
  EXPECT_STREQ("vesperly", defaultWriteCommunity());
}

// Values of 28 and 1 characters are taken; an empty one and one of 29 fall back to the built-in
// value.
TEST_F(DefaultCommunityEnv, OverridesOfOneTo28CharactersOnly) {
  const std::string s28(28, 'k');
  setenv("VANTSNMP_INET_COMMUNITY", s28.c_str(), 1);
  setenv("VANTSNMP_OTHER_COMMUNITY", "", 1);
  setenv("VANTSNMP_WRITE_COMMUNITY", (s28 + "9").c_str(), 1);
  CommunityReloadForTest();
  EXPECT_EQ(s28, defaultInetCommunity());
  EXPECT_STREQ("gantry", defaultOtherCommunity());
  EXPECT_STREQ("vesperly", defaultWriteCommunity());

  setenv("VANTSNMP_OTHER_COMMUNITY", "x", 1);
  setenv("VANTSNMP_WRITE_COMMUNITY", "secret-w", 1);
  CommunityReloadForTest();
  EXPECT_STREQ("x", defaultOtherCommunity());
  EXPECT_STREQ("secret-w", defaultWriteCommunity());

  // A 28-character default still takes the instance digit.
  char field[SNMP_COMMUNITY_SIZE] = {};
  const XportAddr addr = Agent(6, XPORT_FAMILY_IP);
  ASSERT_EQ(SNMP_OK, SNMPCompleteCommunity(field, sizeof field, &addr));
  EXPECT_EQ(s28 + "6", std::string(field));
}

}  // namespace
}  // namespace vsnmp
