// The decoder's walk over a sink that keeps everything: 32-bit arcs, values
// of any length, any number of bindings, an error-index beyond twenty. What
// the record refuses or cuts, such a sink gets whole from the same walk:
// those limits are the record sink's, not the walk's.
#include "codec/decode_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/codec/answer_oracle.h"
#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

using codec_test::Bytes;
using codec_test::Cat;
using codec_test::Int1;
using codec_test::Seq;
using codec_test::Str;
using codec_test::SysName;
using codec_test::Tlv;

// One entry per opened binding. Which fields get filled depends on the value: strings and
// addresses set bytes, numbers set number, and a null or OID value sets only valueType. status
// stays 0 unless AgentError picks this entry.
struct WideBinding {
  std::vector<uint32_t> name;
  uint8_t valueType = 0;
  std::string bytes;
  uint64_t number = 0;
  int32_t status = 0;
};

class WideSink {
 public:
  uint32_t flags() const { return 0; }
  uint16_t& intSeen() { return intSeen_; }
  uint16_t& strSeen() { return strSeen_; }
  uint32_t bindings() const { return uint32_t(bindings_.size()); }
  int32_t OpenBinding() {
    bindings_.emplace_back();
    return SNMP_OK;
  }
  uint32_t pduType() const { return pduType_; }
  void SetPduType(uint8_t tag) { pduType_ = tag; }
  uint32_t errorStatus() const { return errorStatus_; }
  uint32_t errorIndex() const { return errorIndex_; }
  void SetErrorIndex(uint32_t index) { errorIndex_ = index; }
  void Version(uint64_t) {}
  int32_t RequestId(int64_t v, uint32_t) {
    requestId_ = v;
    return SNMP_OK;
  }
  int32_t ErrorStatus(int64_t v, uint32_t) {
    errorStatus_ = uint32_t(v);
    return SNMP_OK;
  }
  int32_t ErrorIndex(int64_t v, uint32_t) {
    errorIndex_ = uint32_t(v);
    return SNMP_OK;
  }
  void Community(uint8_t, const uint8_t* c, uint32_t n) { community_.assign(c, c + n); }
  void ByteString(uint8_t tag, const uint8_t* c, uint32_t n) {
    bindings_.back().valueType = tag;
    bindings_.back().bytes.assign(c, c + n);
  }
  void IpAddress(const uint8_t* c, uint32_t n) { ByteString(SNMP_TYPE_IPADDRESS, c, n); }
  void Number(uint8_t tag, uint64_t v) {
    bindings_.back().valueType = tag;
    bindings_.back().number = v;
  }
  void Null() { bindings_.back().valueType = SNMP_TYPE_NULL; }
  void IdentifierValue() { bindings_.back().valueType = SNMP_TYPE_OID; }
  int32_t Identifier(const uint8_t* c, uint32_t n, bool isValue) {
    if (!isValue) bindings_.back().name = answer_oracle::ReadArcs(c, n);
    return SNMP_OK;
  }
  void CloseBindings() {}
  int32_t AgentError(uint32_t index, int32_t agentError) {
    if (index <= bindings_.size()) bindings_[index - 1].status = agentError;
    return agentError;
  }

  int64_t requestId_ = 0;
  std::string community_;
  std::vector<WideBinding> bindings_;

 private:
  uint16_t intSeen_ = 0;
  uint16_t strSeen_ = 0;
  uint32_t pduType_ = 0;
  uint32_t errorStatus_ = 0;
  uint32_t errorIndex_ = 0;
};

static_assert(decode_walk::DecodeSink<WideSink>);
// Guards the concept itself: if it accepted any type, the assertion above would prove nothing.
static_assert(!decode_walk::DecodeSink<int>);

// requestId comes as a complete element, not a number, so a test can pass one wider than Int1
// allows. bindings holds the VarBinds already joined, without their enclosing sequence, which is
// added here.
Bytes Response(const Bytes& requestId, uint8_t errorStatus, uint8_t errorIndex,
               const Bytes& bindings, const std::string& community = "public") {
  return Seq({Int1(0), Str(community),
              Tlv(0xA2, Cat({requestId, Int1(errorStatus), Int1(errorIndex),
                             Tlv(0x30, bindings)}))});
}

int32_t WalkWide(const Bytes& message, WideSink* sink) {
  return decode_walk::DecodeLevel(message.data(), uint32_t(message.size()), *sink, 1);
}

int32_t DecodeRecord(const Bytes& message) {
  auto pdu = std::make_unique<SnmpPdu>();
  return codec_test::Decode(message, pdu.get());
}

TEST(DecodeWalk, WideSinkKeepsWhatTheRecordCannot) {
  // A name of 300 contents octets: 43, then 299 arcs of 1.
  Bytes longName{0x2B};
  // Each octet below 0x80 ends an arc, so 1 + 299 octets give 300 arcs.
  longName.insert(longName.end(), 299, 0x01);
  const Bytes longNameMessage =
      Response(Int1(7), 0, 0, Seq({Tlv(0x06, longName), Tlv(0x05, {})}));
  EXPECT_EQ(SNMP_ERR_BADARG, DecodeRecord(longNameMessage));
  WideSink wide;
  ASSERT_EQ(SNMP_OK, WalkWide(longNameMessage, &wide));
  ASSERT_EQ(1u, wide.bindings_.size());
  EXPECT_EQ(300u, wide.bindings_[0].name.size());

  // An arc above 16 bits and a value of 2000 bytes.
  const Bytes wideArc = Tlv(0x06, {0x2B, 6, 1, 4, 1, 0x84, 0x80, 0x80, 0x01});
  // The arc 84 80 80 01 is 4 * 2^21 + 1 = 8388609. As 8388608 is a multiple of 65536, its low 16
  // bits are 1.
  const Bytes bigValue = Response(Int1(7), 0, 0, Seq({wideArc, Tlv(0x04, Bytes(2000, 'v'))}));
  auto pdu = std::make_unique<SnmpPdu>();
  EXPECT_EQ(SNMP_OK, codec_test::Decode(bigValue, pdu.get()));
  // The record decode reports SNMP_OK even though the value was cut, so only the length shows the
  // loss.
  EXPECT_EQ(1024, pdu->varBinds[0].valueLen);
  EXPECT_EQ(1, pdu->varBinds[0].name.subIds[5]);  // 8388609 cut to 16 bits
  // Without a new sink, bindings_[0] would still be the binding of the previous message.
  wide = WideSink();
  ASSERT_EQ(SNMP_OK, WalkWide(bigValue, &wide));
  EXPECT_EQ(2000u, wide.bindings_[0].bytes.size());
  EXPECT_EQ((std::vector<uint32_t>{43, 6, 1, 4, 1, 8388609}), wide.bindings_[0].name);

  // 25 bindings, the agent's error on the 25th, and a community of 40.
  Bytes list;
  for (uint8_t i = 0; i < 25; ++i) list = Cat({list, Seq({SysName(i), Tlv(0x05, {})})});
  const std::string community(40, 'c');
  const Bytes many = Response(Int1(7), 2, 25, list, community);
  EXPECT_EQ(SNMP_ERR_OVERRUN, DecodeRecord(many));
  wide = WideSink();
  // The agent's error is the walk's result here, so success is not SNMP_OK. The size check that
  // follows must stop the test on failure, since bindings_[24] is read next.
  EXPECT_EQ(SNMP_AGENT_ERR_BASE + 2, WalkWide(many, &wide));
  ASSERT_EQ(25u, wide.bindings_.size());
  EXPECT_EQ(SNMP_AGENT_ERR_BASE + 2, wide.bindings_[24].status);
  EXPECT_EQ(community, wide.community_);

  // The whole request-id and a Counter of five octets.
  const Bytes wideNumbers =
      Response(Tlv(0x02, {0x01, 0x00, 0x00, 0x00, 0x05}), 0, 0,
               Seq({SysName(3), Tlv(0x41, {0x01, 0x00, 0x00, 0x00, 0x00})}));
  wide = WideSink();
  ASSERT_EQ(SNMP_OK, WalkWide(wideNumbers, &wide));
  // 2^32 + 5: cut to 32 bits it would read 5, and the counter below, 2^32, would read 0.
  EXPECT_EQ(0x100000005ll, wide.requestId_);
  EXPECT_EQ(0x100000000ull, wide.bindings_[0].number);
}

}  // namespace
}  // namespace vsnmp
