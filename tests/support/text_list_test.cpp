#include "support/text_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/multibyte.h"

namespace {

constexpr size_t kBuf = 24;

struct ListCase {
  const char* list;
  uint32_t capacity;
  const char* item;
  int32_t result;
  const char* expect;
};

// The list sits in a larger buffer pre-filled with a marker, so a write past
// the capacity shows.
void Check(int32_t (*op)(char*, uint32_t, const char*), const ListCase& c) {
  char buf[kBuf];
  std::memset(buf, '#', sizeof buf);
  std::strcpy(buf, c.list);
  EXPECT_EQ(c.result, op(buf, c.capacity, c.item)) << "'" << c.list << "' / '" << c.item << "'";
  EXPECT_STREQ(c.expect, buf) << "'" << c.list << "' / '" << c.item << "'";
  for (size_t i = std::max(c.capacity, static_cast<uint32_t>(std::strlen(c.list) + 1)); i < kBuf; ++i) {
    ASSERT_EQ('#', buf[i]) << "'" << c.list << "' / '" << c.item << "' wrote byte " << i;
  }
}

TEST(TextList, Add) {
  const ListCase cases[] = {
      {"", 8, "x", 1, "x"},
      {"x", 8, "x", 1, "x,x"},  // duplicates are added again
      {"x", 5, "yy", 1, "x,yy"},  // exact fit
      {"x", 4, "yy", 0, "x"},     // would be cut: refused whole
      {"x", 2, "y", 0, "x"},      // not even the comma fits
      {"", 2, "x", 1, "x"},
      {"", 1, "x", 0, ""},
      {"a,b", 12, "c d", 1, "a,b,c d"},
  };
  for (const auto& c : cases) Check(vsnmp::StrListAdd, c);
}

TEST(TextList, Remove) {
  const ListCase cases[] = {
      {"x,y,z", 8, "y", 1, "x,z"},
      {"x,y,z", 8, "x", 1, "y,z"},
      {"x,y,z", 8, "z", 1, "x,y"},
      {"x", 8, "x", 1, ""},
      {"x,y", 8, "w", 1, "x,y"},
      // Whole items only: text inside another item is no match.
      {"xy,z", 8, "y", 1, "xy,z"},
      {"xy,x", 8, "x", 1, "xy"},
      {"x,xy", 8, "xy", 1, "x"},
      {"yx,x,y", 8, "x", 1, "yx,y"},
      {"a,b,a", 8, "a", 1, "b,a"},  // the first one only
      {" x,x", 8, "x", 1, " x"},    // blanks belong to the item
      {"x,,y", 8, "", 1, "x,y"},
      {"x,y,z", 8, "x,y", 1, "x,y,z"},
      {"", 8, "x", 1, ""},
      {"", 8, "", 1, ""},
  };
  for (const auto& c : cases) Check(vsnmp::StrListRemove, c);
}

TEST(TextList, RefusesBadArguments) {
  char buf[8] = "x";
  EXPECT_EQ(0, vsnmp::StrListAdd(nullptr, 8, "x"));
  EXPECT_EQ(0, vsnmp::StrListAdd(buf, 8, nullptr));
  EXPECT_EQ(0, vsnmp::StrListAdd(buf, 0, "y"));
  EXPECT_EQ(0, vsnmp::StrListRemove(nullptr, 8, "x"));
  EXPECT_EQ(0, vsnmp::StrListRemove(buf, 8, nullptr));
  EXPECT_EQ(0, vsnmp::StrListRemove(buf, 0, "x"));
  EXPECT_STREQ("x", buf);
  // A list that does not end within its capacity is not touched.
  char full[4] = {'x', ',', 'y', 'z'};
  EXPECT_EQ(0, vsnmp::StrListRemove(full, sizeof full, "x"));
  EXPECT_EQ(0, vsnmp::StrListAdd(full, sizeof full, "w"));
  EXPECT_EQ(0, std::memcmp(full, "x,yz", 4));
}

TEST(TextList, NextGivesTheNonEmptyItems) {
  char list[] = "x,,y";
  char* token = nullptr;
  EXPECT_STREQ("x", vsnmp::StrListNext(list, &token));
  EXPECT_STREQ("x", token);
  EXPECT_STREQ("y", vsnmp::StrListNext(nullptr, &token));
  EXPECT_EQ(nullptr, vsnmp::StrListNext(nullptr, &token));
  EXPECT_EQ(nullptr, token);

  char commas[] = ",,,";
  EXPECT_EQ(nullptr, vsnmp::StrListNext(commas, nullptr));
  char lead[] = ",a b,";
  EXPECT_STREQ("a b", vsnmp::StrListNext(lead, nullptr));
  EXPECT_EQ(nullptr, vsnmp::StrListNext(nullptr, nullptr));
}

TEST(TextList, NextSharesTheThreadsTokenisingPosition) {
  char list[] = "a,b;c";
  EXPECT_STREQ("a", vsnmp::StrListNext(list, nullptr));
  EXPECT_STREQ("b", vsnmp::StrMbToken(nullptr, ";"));
  EXPECT_STREQ("c", vsnmp::StrListNext(nullptr, nullptr));
}

}  // namespace
