// The header-only identifier helper: dotted text into SnmpOid and back,
// with the failures a caller must tell apart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/vantsnmp_oid.h"

namespace {

// Copies just the first count elements, so what lies behind them in the fixed array does not enter
// the comparison.
std::vector<uint16_t> Elements(const SnmpOid& oid) {
  return std::vector<uint16_t>(oid.subIds, oid.subIds + oid.count);
}

TEST(OidHelper, ParsesAndFormatsBack) {
  struct Case {
    const char* text;
    int32_t status;
    std::vector<uint16_t> elements;  // on success
    size_t at;                       // on failure: where
    const char* back;                // on success: what formatting gives
  } const cases[] = {
      {"1.3.6.1.4.1.2021.10.1.3.1", SNMP_OK, {43, 6, 1, 4, 1, 2021, 10, 1, 3, 1}, 0,
       "1.3.6.1.4.1.2021.10.1.3.1"},
      {".1.3.6.1.2.1.1.5.0", SNMP_OK, {43, 6, 1, 2, 1, 1, 5, 0}, 0, "1.3.6.1.2.1.1.5.0"},
      {"1.3.6.1.2.1.2.2.1.2.65535", SNMP_OK, {43, 6, 1, 2, 1, 2, 2, 1, 2, 65535}, 0,
       "1.3.6.1.2.1.2.2.1.2.65535"},
      {"0.0", SNMP_OK, {0}, 0, "0.0"},
      {"2.999.1", SNMP_OK, {1079, 1}, 0, "2.999.1"},
      {"2.65455", SNMP_OK, {65535}, 0, "2.65455"},
      {"1.3.6.1.2.1.25.3.2.1.1.196608", SNMP_ERR_WIDENAME, {}, 23, ""},
      {"1.3.6.1.99999999999999999999", SNMP_ERR_WIDENAME, {}, 8, ""},
      {"2.65456", SNMP_ERR_WIDENAME, {}, 0, ""},
      {"1", SNMP_ERR_BADCOUNT, {}, 0, ""},
      {"1.40", SNMP_ERR_BADARG, {}, 0, ""},
      {"3.1", SNMP_ERR_BADARG, {}, 0, ""},
      {"", SNMP_ERR_BADARG, {}, 0, ""},
      {"1.3.", SNMP_ERR_BADARG, {}, 4, ""},
      {"1..3", SNMP_ERR_BADARG, {}, 2, ""},
      {"1.3.6.x", SNMP_ERR_BADARG, {}, 6, ""},
      {"1.3 ", SNMP_ERR_BADARG, {}, 3, ""},
      {"sysName.0", SNMP_ERR_BADARG, {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SnmpOid oid{};
    // The marker 99 shows whether a failed parse touched the identifier's count.
    oid.count = 99;
    // An offset that no case expects, so a failure that leaves it unset is noticed.
    size_t at = 12345;
    EXPECT_EQ(c.status, SnmpOidFromText(c.text, &oid, &at));
    if (c.status != SNMP_OK) {
      EXPECT_EQ(99, oid.count);
      EXPECT_EQ(c.at, at);
      continue;
    }
    EXPECT_EQ(c.elements, Elements(oid));
    char text[SNMP_OID_TEXT_SIZE];
    EXPECT_EQ(SNMP_OK, SnmpOidToText(&oid, text, sizeof text));
    EXPECT_STREQ(c.back, text);
  }
}

TEST(OidHelper, LimitsOfLengthAndRoom) {
  // 65 arcs are the most 64 elements hold; the longest text fits the size
  // the header names.
  std::string text = "2.65455";
  // The first two arcs make one element and the loop adds 63, which gives 64 elements. The text is
  // 7 + 63 * 6 = 385 characters, so the output buffer needs at least 386 bytes.
  for (int i = 0; i < 63; ++i) text += ".65535";
  SnmpOid oid{};
  ASSERT_EQ(SNMP_OK, SnmpOidFromText(text.c_str(), &oid, nullptr));
  EXPECT_EQ(64, oid.count);
  char out[SNMP_OID_TEXT_SIZE];
  ASSERT_EQ(SNMP_OK, SnmpOidToText(&oid, out, sizeof out));
  EXPECT_EQ(text, out);
  size_t at = 0;
  EXPECT_EQ(SNMP_ERR_BADCOUNT, SnmpOidFromText((text + ".1").c_str(), &oid, &at));
  // The offset is that of the extra arc's digit, one past the dot that follows the full text.
  EXPECT_EQ(text.size() + 1, at);

  // Too small a buffer holds the whole arcs that fit, terminated.
  ASSERT_EQ(SNMP_OK, SnmpOidFromText("1.3.6.1.4.1.2021", &oid, nullptr));
  // Ten bytes hold the nine characters of 1.3.6.1.4 and the terminator; the next arc with its dot
  // would need two more.
  char small[10];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(SNMP_ERR_OVERRUN, SnmpOidToText(&oid, small, sizeof small));
  EXPECT_STREQ("1.3.6.1.4", small);
  // With a size of 0 there is no room even for the terminator.
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpOidToText(&oid, small, 0));
  // An identifier without elements has no text form: the call is refused, yet the buffer is left
  // as an empty string.
  SnmpOid empty{};
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpOidToText(&empty, small, sizeof small));
  EXPECT_STREQ("", small);
  EXPECT_EQ(SNMP_ERR_BADARG, SnmpOidFromText(nullptr, &oid, nullptr));
}

}  // namespace
