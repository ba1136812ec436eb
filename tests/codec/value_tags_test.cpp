// The value tags: the encoder writes exactly the set BERIsValueTag names,
// and the decoder reads each back with its type.
#include "codec/value_tags.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

TEST(ValueTags, EncoderWritesExactlyTheValueTags) {
  int written = 0;
  for (uint32_t tag = 0; tag < 256; ++tag) {
    auto pdu = std::make_unique<SnmpPdu>(codec_test::Request(SNMP_PDU_SET, "public"));
    SnmpVarBind& vb = codec_test::AddBinding(*pdu, codec_test::Oid({43, 6, 1}), uint8_t(tag));
    vb.oidValue = codec_test::Oid({43, 6});
    int32_t status = 0;
    const codec_test::Bytes message = codec_test::Encode(*pdu, &status);
    EXPECT_EQ(BERIsValueTag(uint8_t(tag)) ? SNMP_OK : SNMP_ERR_BADTYPE, status) << tag;
    if (status != SNMP_OK) continue;
    ++written;
    auto back = std::make_unique<SnmpPdu>();
    ASSERT_EQ(SNMP_OK, codec_test::Decode(message, back.get())) << tag;
    EXPECT_EQ(tag, back->varBinds[0].valueType);
  }
  EXPECT_EQ(8, written);
}

}  // namespace
}  // namespace vsnmp
