#include "frame/default_communities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/vantsnmp.h"

namespace {

// The defaults are read once per process, so each case runs in a process
// of its own: the "threadsafe" style starts the test binary afresh for the
// child instead of forking this one, whose defaults may be read already.
class DefaultCommunitiesProcess : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when cond holds; compared without printing the values, which may
// be a user's credentials.
[[noreturn]] void ExitWith(bool cond) { std::exit(cond ? 0 : 1); }

TEST_F(DefaultCommunitiesProcess, ReadWhenTheFirstSessionOpens) {
  EXPECT_EXIT(
      {
        setenv("VANTSNMP_INET_COMMUNITY", "from-env-inet", 1);
        setenv("VANTSNMP_WRITE_COMMUNITY", "from-env-write", 1);
        SnmpSession* session = nullptr;
        if (SNMPInit(&session) != SNMP_OK) ExitWith(false);
        // Changes after the first session opens are not seen.
        setenv("VANTSNMP_INET_COMMUNITY", "later", 1);
        unsetenv("VANTSNMP_WRITE_COMMUNITY");
        const bool ok =
            std::strcmp(vsnmp::defaultInetCommunity(), "from-env-inet") == 0 &&
            std::strcmp(vsnmp::defaultWriteCommunity(), "from-env-write") == 0 &&
            std::strcmp(vsnmp::defaultOtherCommunity(), "gantry") == 0;
        SNMPExit(session);
        ExitWith(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultCommunitiesProcess, OutOfRangeValuesKeepTheBuiltIns) {
  EXPECT_EXIT(
      {
        setenv("VANTSNMP_INET_COMMUNITY", "", 1);
        setenv("VANTSNMP_OTHER_COMMUNITY", std::string(29, 'x').c_str(), 1);
        SnmpSession* session = nullptr;
        if (SNMPInit(&session) != SNMP_OK) ExitWith(false);
        const bool ok =
            std::strcmp(vsnmp::defaultInetCommunity(), "vesperly") == 0 &&
            std::strcmp(vsnmp::defaultOtherCommunity(), "gantry") == 0 &&
            std::strcmp(vsnmp::defaultWriteCommunity(), "vesperly") == 0;
        SNMPExit(session);
        ExitWith(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
