#include "codec/ber_peek.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/vantsnmp.h"

namespace vsnmp {
namespace {

// The head of a GetResponse of about 4 KB whose tail was lost, with the
// request-id's contents given; the rest of the message is gone.
std::vector<uint8_t> CutAnswer(std::vector<uint8_t> id, uint8_t communityTag = 0x04,
                               uint8_t pduTag = SNMP_PDU_RESPONSE) {
  std::vector<uint8_t> m = {0x30, 0x82, 0x10, 0x00, 0x02, 0x01, 0x00, communityTag, 0x01, 'p',
                            pduTag, 0x82, 0x0F, 0xF0, 0x02, static_cast<uint8_t>(id.size())};
  for (const uint8_t octet : id) m.push_back(octet);
  m.push_back(0x02);
  return m;
}

TEST(BERPeekRequestId, ReadsTheWholeIdOfACutAnswer) {
  struct Case {
    std::vector<uint8_t> message;
    bool read;
    int64_t id;
  } const cases[] = {
      {CutAnswer({0x12, 0x34, 0x56, 0x78}), true, 0x12345678},
      // Five octets: the low 32 bits alone would be 0x12345678.
      {CutAnswer({0x01, 0x12, 0x34, 0x56, 0x78}), true, 0x0112345678LL},
      {CutAnswer({0xFF}), true, -1},
      {CutAnswer({}), false, 0},
      {CutAnswer({1, 2, 3, 4, 5, 6, 7, 8, 9}), false, 0},
      // The community must be an OCTET STRING, the PDU a GetResponse.
      {CutAnswer({0x05}, 0x44), false, 0},
      {CutAnswer({0x05}, 0x04, SNMP_PDU_GET), false, 0},
  };
  for (const Case& c : cases) {
    int64_t id = 0;
    EXPECT_EQ(BERPeekRequestId(c.message.data(), static_cast<uint32_t>(c.message.size()), &id),
              c.read);
    if (c.read) {
      EXPECT_EQ(id, c.id);
    }
  }
}

// Every prefix short of the request-id's last octet is refused, read from
// an exactly sized buffer so that a read past it is caught.
TEST(BERPeekRequestId, RefusesEveryPrefixBeforeTheId) {
  const std::vector<uint8_t> whole = CutAnswer({0x12, 0x34, 0x56, 0x78});
  for (size_t n = 0; n + 1 < whole.size(); ++n) {
    std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(n));
    int64_t id = 0;
    EXPECT_FALSE(BERPeekRequestId(prefix.data(), static_cast<uint32_t>(n), &id)) << n;
  }
}

}  // namespace
}  // namespace vsnmp
