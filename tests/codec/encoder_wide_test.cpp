// The encoder's wide entry, SNMPEncodeMessage: 32-bit request-ids and arcs,
// the same bytes as SnmpEncode for what the record can hold, and its own
// refusals. The record form's own tests are encoder_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codec/answer_judge.h"
#include "codec/encoder.h"
#include "tests/codec/answer_oracle.h"
#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

using codec_test::Bytes;
using codec_test::ToHex;

// Encodes into a buffer of exactly size bytes on the heap, so that
// AddressSanitizer sees a write before its start. A refusal found while
// writing leaves null and 0; one found before leaves the outputs as they
// were, which here is null and 0 too.
int32_t EncodeWide(const EncodeMessage& m, uint32_t size, Bytes* out) {
  std::vector<uint8_t> buffer(size == 0 ? 1 : size);
  uint8_t* start = nullptr;
  uint32_t length = 0;
  const int32_t status = SNMPEncodeMessage(m, buffer.data(), size, &start, &length);
  if (status == SNMP_OK) {
    EXPECT_EQ(buffer.data() + size - length, start);
    out->assign(start, start + length);
  } else {
    EXPECT_EQ(nullptr, start);
    EXPECT_EQ(0u, length);
  }
  return status;
}

Bytes EncodeWide(const EncodeMessage& m) {
  Bytes out;
  EXPECT_EQ(SNMP_OK, EncodeWide(m, 65535, &out));
  return out;
}

struct OneBinding {
  std::vector<uint32_t> arcs;
  EncodeBinding binding;
  EncodeMessage message;

  explicit OneBinding(std::vector<uint32_t> name, int32_t requestId = 1)
      : arcs(std::move(name)) {
    binding.name = EncodeArcs(arcs.data(), uint32_t(arcs.size()));
    message.requestId = requestId;
    message.bindings = &binding;
    message.count = 1;
  }
};

TEST(EncoderWide, RequestIdsAndArcsOf32Bits) {
  struct Case {
    std::vector<uint32_t> name;
    int32_t requestId;
    const char* expect;
  } const cases[] = {
      // The worked example: the record form gives the same bytes.
      {{43, 6, 1, 2, 1, 1, 1, 0}, 1,
       "30 20 02 01 00 04 00 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08 "
       "2B 06 01 02 01 01 01 00 05 00"},
      {{43, 6, 1, 4, 1, 0xFFFFFFFF}, 65541,
       "30 24 02 01 00 04 00 A0 1D 02 03 01 00 05 02 01 00 02 01 00 30 10 30 0E 06 0A "
       "2B 06 01 04 01 8F FF FF FF 7F 05 00"},
      {{43, 2097152}, -1,
       "30 20 02 01 00 04 00 A0 19 02 04 FF FF FF FF 02 01 00 02 01 00 30 0B 30 09 06 "
       "05 2B 81 80 80 00 05 00"},
      {{43, 268435456}, 0x7FFFFFFF,
       "30 21 02 01 00 04 00 A0 1A 02 04 7F FF FF FF 02 01 00 02 01 00 30 0C 30 0A 06 "
       "06 2B 81 80 80 80 00 05 00"},
  };
  for (const Case& c : cases) {
    OneBinding m(c.name, c.requestId);
    EXPECT_EQ(c.expect, ToHex(EncodeWide(m.message))) << c.requestId;
  }
}

// Everything the record holds, through both entries: the same bytes.
TEST(EncoderWide, SameBytesAsTheRecordForm) {
  auto pdu = std::make_unique<SnmpPdu>(codec_test::Request(SNMP_PDU_RESPONSE, "public"));
  pdu->requestId = 0xBEEF;
  pdu->errorStatus = 2;
  pdu->errorIndex = 3;
  const uint8_t types[] = {SNMP_TYPE_INTEGER,   SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                           SNMP_TYPE_OID,       SNMP_TYPE_IPADDRESS,   SNMP_TYPE_COUNTER,
                           SNMP_TYPE_GAUGE,     SNMP_TYPE_TIMETICKS};
  std::vector<std::vector<uint32_t>> names, values;
  for (uint16_t i = 0; i < 20; ++i) {
    SnmpVarBind& vb = codec_test::AddBinding(
        *pdu, codec_test::Oid({43, 6, 1, 4, 1, uint16_t(300 * i), 65535, i}), types[i % 8]);
    vb.intValue = 0x80000000u + i;
    vb.valueLen = i;
    std::memset(vb.valueText, 'a' + i, i);
    const uint8_t ip[4] = {10, 0, uint8_t(i), 1};
    std::memcpy(vb.ipAddr, ip, 4);
    vb.oidValue = codec_test::Oid({43, 6, uint16_t(20000 + i)});
    names.emplace_back(vb.name.subIds, vb.name.subIds + vb.name.count);
    values.emplace_back(vb.oidValue.subIds, vb.oidValue.subIds + vb.oidValue.count);
  }
  std::vector<EncodeBinding> bindings(20);
  for (uint32_t i = 0; i < 20; ++i) {
    const SnmpVarBind& vb = pdu->varBinds[i];
    bindings[i].name = EncodeArcs(names[i].data(), uint32_t(names[i].size()));
    bindings[i].valueType = vb.valueType;
    bindings[i].intValue = vb.intValue;
    bindings[i].bytes = vb.valueText;
    bindings[i].length = vb.valueLen;
    bindings[i].oidValue = EncodeArcs(values[i].data(), uint32_t(values[i].size()));
    std::memcpy(bindings[i].ipAddr, vb.ipAddr, 4);
  }
  EncodeMessage m;
  m.pduType = SNMP_PDU_RESPONSE;
  m.requestId = 0xBEEF;
  m.errorStatus = 2;
  m.errorIndex = 3;
  m.community = "public";
  m.communityLength = 6;
  m.bindings = bindings.data();
  m.count = 20;
  const Bytes record = codec_test::Encode(*pdu);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(ToHex(record), ToHex(EncodeWide(m)));
}

TEST(EncoderWide, Refusals) {
  OneBinding ok({43, 6, 1});
  Bytes out;
  uint8_t buffer[64];
  uint8_t* start = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPEncodeMessage(ok.message, nullptr, 64, &start, &length));
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPEncodeMessage(ok.message, buffer, 64, nullptr, &length));
  EXPECT_EQ(SNMP_ERR_BADARG, SNMPEncodeMessage(ok.message, buffer, 64, &start, nullptr));
  EXPECT_EQ(SNMP_ERR_TOOBIG, SNMPEncodeMessage(ok.message, buffer, 0, &start, &length));

  struct Case {
    const char* what;
    std::vector<uint32_t> name;
    void (*change)(EncodeMessage&, EncodeBinding&);
    int32_t status;
  } const cases[] = {
      {"a trap", {43, 6}, [](EncodeMessage& m, EncodeBinding&) { m.pduType = SNMP_PDU_TRAP; },
       SNMP_ERR_BADTYPE},
      {"an empty name", {}, [](EncodeMessage&, EncodeBinding&) {}, SNMP_ERR_BADARG},
      {"bindings missing", {43, 6},
       [](EncodeMessage& m, EncodeBinding&) { m.bindings = nullptr; }, SNMP_ERR_BADARG},
      {"community missing", {43, 6},
       [](EncodeMessage& m, EncodeBinding&) { m.communityLength = 3; }, SNMP_ERR_BADARG},
      {"Opaque", {43, 6}, [](EncodeMessage&, EncodeBinding& b) { b.valueType = 0x44; },
       SNMP_ERR_BADTYPE},
      {"an empty identifier value", {43, 6},
       [](EncodeMessage&, EncodeBinding& b) { b.valueType = SNMP_TYPE_OID; }, SNMP_ERR_BADARG},
      // 51 arcs of five octets and the first: 256 contents octets fit, 257 not.
      {"identifier contents of 257 octets", std::vector<uint32_t>(52, 0xFFFFFFFF),
       [](EncodeMessage&, EncodeBinding&) {}, SNMP_ERR_BADCOUNT},
      {"an OCTET STRING of 1021 bytes", {43, 6},
       [](EncodeMessage&, EncodeBinding& b) {
         static const std::vector<uint8_t> big(1021, 'x');
         b.valueType = SNMP_TYPE_OCTETSTRING;
         b.bytes = big.data();
         b.length = 1021;
       },
       SNMP_ERR_TOOBIG},
  };
  for (const Case& c : cases) {
    OneBinding m(c.name);
    c.change(m.message, m.binding);
    EXPECT_EQ(c.status, EncodeWide(m.message, 65535, &out)) << c.what;
  }
  std::vector<uint32_t> fits(52, 0xFFFFFFFF);
  fits[0] = 43;
  OneBinding longest(fits);
  EXPECT_EQ(SNMP_OK, EncodeWide(longest.message, 65535, &out));
}

// Too small until it fits, then the exact bytes, at every size.
TEST(EncoderWide, BufferSizeSweep) {
  OneBinding m({43, 6, 1, 4, 1, 4294967295u, 70000});
  const Bytes whole = EncodeWide(m.message);
  for (uint32_t size = 0; size <= whole.size() + 1; ++size) {
    Bytes out;
    const int32_t status = EncodeWide(m.message, size, &out);
    if (size < whole.size()) {
      EXPECT_EQ(SNMP_ERR_TOOBIG, status) << size;
    } else {
      ASSERT_EQ(SNMP_OK, status) << size;
      EXPECT_EQ(whole, out);
    }
  }
}

// A poller's answer in its own terms: a GetResponse to a 32-bit id naming a
// 32-bit arc, written by the wide entry, is the answer the judge finds for
// that request, and for no request whose id or arc shares only low bits.
TEST(EncoderWide, JudgedAsTheAnswerOfItsWideRequest) {
  const std::vector<uint32_t> name = {43, 6, 1, 4, 1, 9, 70001};
  OneBinding m(name, 1 << 20);
  m.message.pduType = SNMP_PDU_RESPONSE;
  const Bytes answer = EncodeWide(m.message);
  int32_t status = 0;
  answer_oracle::TableMatcher wide({{1 << 20, SNMP_PDU_GET, {name}}});
  EXPECT_TRUE(SNMPJudgeAnswer(answer.data(), uint16_t(answer.size()), 0, wide, &status));
  std::vector<uint32_t> low = name;
  low.back() = 70001 & 0xFFFF;
  answer_oracle::TableMatcher lowBits({{0, SNMP_PDU_GET, {name}}, {1 << 20, SNMP_PDU_GET, {low}}});
  EXPECT_FALSE(SNMPJudgeAnswer(answer.data(), uint16_t(answer.size()), 0, lowBits, &status));
}

}  // namespace
}  // namespace vsnmp
