// The agent address record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/vantsnmp.h"

namespace {

// Checks how XPORTFillAddrPts writes an address record. The record is filled with 0xA5 before each
// call that should succeed, so a byte the call leaves unwritten shows up instead of passing for
// zero. AllZero then scans the parts that must have been cleared.
bool AllZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(XportFillAddrPts, FillsEveryFieldAndClearsTheRest) {
  XportAddr addr;
  std::memset(&addr, 0xA5, sizeof(addr));  // a record full of leftovers
  const uint8_t node[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(XPORTFillAddrPts(0xDEAD, &addr, "router-7", node, 0xBEEF, 42, 3,
                             XPORT_FAMILY_IPX),
            SNMP_OK);
  EXPECT_EQ(addr.unresponsive, 0);
  EXPECT_EQ(addr.socket, 42u);
  EXPECT_EQ(addr.instance, 3);
  EXPECT_EQ(addr.family, XPORT_FAMILY_IPX);
  EXPECT_EQ(addr.sendFlags, 0);
  EXPECT_STREQ(addr.name, "router-7");
  // "router-7" takes 8 bytes, so the scan starts at its terminator; the string comparison above
  // stops there and would miss leftovers behind it.
  EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(addr.name) + 8,
                      sizeof(addr.name) - 8));
  EXPECT_EQ(std::memcmp(addr.node, node, 6), 0);
  EXPECT_TRUE(AllZero(addr.sockAddr, sizeof(addr.sockAddr)));
}

TEST(XportFillAddrPts, NullNodeAndLongName) {
  XportAddr addr;
  std::memset(&addr, 0xA5, sizeof(addr));
  // 70 characters are more than the record keeps: the first 63 stay and index 63 holds the
  // terminator.
  const std::string longName(70, 'n');
  EXPECT_EQ(XPORTFillAddrPts(0, &addr, longName.c_str(), nullptr, 0, 5, 0,
                             XPORT_FAMILY_IP),
            SNMP_OK);
  EXPECT_TRUE(AllZero(addr.node, sizeof(addr.node)));
  EXPECT_EQ(std::string(addr.name), std::string(63, 'n'));
  EXPECT_EQ(addr.name[63], '\0');
  EXPECT_TRUE(AllZero(addr.sockAddr, sizeof(addr.sockAddr)));
}

TEST(XportFillAddrPts, NullPointers) {
  // A null record is refused, whereas a null name, below, is accepted and stored as an empty one.
  EXPECT_EQ(XPORTFillAddrPts(0, nullptr, "x", nullptr, 0, 1, 0, 2),
            SNMP_ERR_BADARG);
  XportAddr addr;
  std::memset(&addr, 0xA5, sizeof(addr));
  EXPECT_EQ(XPORTFillAddrPts(0, &addr, nullptr, nullptr, 0, 1, 0, 2), SNMP_OK);
  EXPECT_STREQ(addr.name, "");
  EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(addr.name),
                      sizeof(addr.name)));
}

}  // namespace
