// The per-session transport status cell.
#include "frame/status_cell.h"

#include <gtest/gtest.h>

#include "frame/vantsnmp.h"

namespace {

TEST(StatusCell, LifeOfOneCell) {
  int32_t* cell = reinterpret_cast<int32_t*>(0x1);  // must be replaced
  ASSERT_EQ(SNMP_OK, vsnmp::XPORTStatusAlloc(&cell));
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ(0, vsnmp::XPORTStatusValue(cell));
  *cell = SNMP_ERR_NODATA;
  // The code is written straight through the pointer, so this shows that the reader returns what
  // the cell holds.
  EXPECT_EQ(SNMP_ERR_NODATA, vsnmp::XPORTStatusRead(cell));
  EXPECT_EQ(SNMP_OK, vsnmp::XPORTStatusReset(cell));
  EXPECT_EQ(0, vsnmp::XPORTStatusValue(cell));
  EXPECT_EQ(SNMP_OK, vsnmp::XPORTStatusFree(cell));
}

// XPORTStatusRead returns the stored value itself, so its answer for null looks the same as a cell
// holding SNMP_ERR_BADARG.
TEST(StatusCell, NullCellsAreRefused) {
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::XPORTStatusAlloc(nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::XPORTStatusFree(nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::XPORTStatusRead(nullptr));
  EXPECT_EQ(SNMP_ERR_BADARG, vsnmp::XPORTStatusReset(nullptr));
}

}  // namespace
