// SnmpEncode against the reference encoder (the scratch-and-copy encoder it
// replaced) on many generated records, valid and broken, at every buffer
// size around the message's exact size: the same status, the same start and
// length, and the same bytes in the whole buffer, including what a failed
// encoding leaves there.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/codec/codec_fixtures.h"
#include "tests/codec/reference_encoder.h"

namespace {

using namespace codec_test;

class RecordMaker {
 public:
  explicit RecordMaker(uint32_t seed) : rng_(seed) {}

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  uint32_t Number() {
    static const uint32_t edges[] = {0,          1,          0x7F,       0x80,       0xFF,
                                     0x100,      0x7FFF,     0x8000,     0xFFFF,     0x7FFFFF,
                                     0x800000,   0xFFFFFF,   0x7FFFFFFF, 0x80000000, 0xFFFFFF80,
                                     0xFFFFFFFF, 0xFFFF8000, 0x1000000};
    return Below(2) ? edges[Below(sizeof edges / sizeof edges[0])] : uint32_t(rng_());
  }

  // Sub-identifiers of one, two or three octets, or all of one octet (the
  // form that is gathered several at a time), at every count the record
  // holds; now and then an empty one or one past the record's limit.
  void Identifier(SnmpOid& oid) {
    const uint32_t shape = Below(16);
    oid.count = uint16_t(shape == 0 ? Below(3) * 33 : 1 + Below(SNMP_MAX_SUBIDS));
    if (shape == 1) oid.count = uint16_t(65 + Below(3));
    const bool allShort = Below(2) == 0;
    for (uint16_t& e : oid.subIds) {
      const uint32_t kind = allShort ? 0 : Below(4);
      e = uint16_t(kind == 0 ? Below(0x80) : kind == 1 ? 0x80 + Below(0x3F80)
                  : kind == 2 ? 0x4000 + Below(0xC000) : Below(65536));
    }
  }

  void Fill(SnmpPdu& pdu) {
    std::memset(&pdu, 0, sizeof pdu);
    const uint32_t type = Below(20);
    pdu.pduType = type < 16 ? SNMP_PDU_GET + type % 4 : 0x9E + Below(8);
    pdu.version = int16_t(Below(3));
    pdu.requestId = uint16_t(Below(2) ? Below(65536) : Number());
    pdu.errorStatus = uint8_t(Below(256));
    pdu.errorIndex = uint8_t(Below(256));
    const uint32_t communityLength = Below(32);  // 30 and 31: no terminator
    for (uint32_t i = 0; i < sizeof pdu.community; ++i) {
      pdu.community[i] = i < communityLength ? char(1 + Below(255)) : '\0';
    }
    pdu.varBindCount = uint8_t(Below(40) == 0 ? 21 + Below(3) : Below(SNMP_MAX_VARBINDS + 1));
    const bool longStrings = Below(6) == 0;
    static const uint8_t kTypes[] = {SNMP_TYPE_INTEGER,   SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                                     SNMP_TYPE_OID,       SNMP_TYPE_IPADDRESS,   SNMP_TYPE_COUNTER,
                                     SNMP_TYPE_GAUGE,     SNMP_TYPE_TIMETICKS};
    for (SnmpVarBind& vb : pdu.varBinds) {
      vb.valueType = Below(30) == 0 ? uint8_t(Below(256)) : kTypes[Below(8)];
      vb.intValue = Number();
      const uint32_t lengthKind = Below(50);
      vb.valueLen = uint16_t(lengthKind == 0   ? 1017 + Below(8)
                             : lengthKind == 1 ? Below(65536)
                             : longStrings     ? Below(400)
                                               : Below(40));
      // Any bytes, a zero among them now and then: all are data.
      uint32_t x = rng_();
      for (char& c : vb.valueText) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
      }
      for (uint8_t& b : vb.ipAddr) b = uint8_t(Below(256));
      Identifier(vb.name);
      Identifier(vb.oidValue);
    }
    // Mostly names the encoder takes: a broken one refuses the whole record.
    for (uint32_t i = 0; i < SNMP_MAX_VARBINDS; ++i) {
      SnmpOid& name = pdu.varBinds[i].name;
      if (Below(20) != 0 && (name.count == 0 || name.count > SNMP_MAX_SUBIDS)) {
        name.count = uint16_t(1 + Below(SNMP_MAX_SUBIDS));
      }
    }
  }

 private:
  std::mt19937 rng_;
};

struct Outcome {
  int32_t status;
  ptrdiff_t startOffset;  // -1 for null, -2 for untouched
  uint16_t length;
  std::vector<uint8_t> buffer;
};

template <typename Encoder>
Outcome Run(Encoder encode, const SnmpPdu& pdu, uint16_t size) {
  // Exactly sized on the heap, so a write past the end is caught, and
  // filled so that every byte either encoder leaves is compared.
  Outcome o{};
  o.buffer.assign(size == 0 ? 1 : size, 0xA5);
  uint8_t* const untouched = o.buffer.data() + 1;  // never a start either returns
  uint8_t* start = untouched;
  uint16_t length = 0xBEEF;
  o.status = encode(&pdu, o.buffer.data(), size, &start, &length);
  o.startOffset = start == nullptr ? -1 : start == untouched ? -2 : start - o.buffer.data();
  o.length = length;
  return o;
}

int32_t Library(const SnmpPdu* pdu, uint8_t* buffer, uint16_t size, uint8_t** start,
                uint16_t* length) {
  return SnmpEncode(pdu, buffer, size, start, length);
}

void ExpectSame(const SnmpPdu& pdu, uint16_t size, uint32_t record) {
  const Outcome want = Run(reference::ReferenceEncode, pdu, size);
  const Outcome got = Run(Library, pdu, size);
  ASSERT_EQ(want.status, got.status) << "record " << record << " size " << size;
  ASSERT_EQ(want.startOffset, got.startOffset) << "record " << record << " size " << size;
  ASSERT_EQ(want.length, got.length) << "record " << record << " size " << size;
  ASSERT_TRUE(want.buffer == got.buffer)
      << "record " << record << " size " << size << "\nwant "
      << ToHex(want.buffer.data(), want.buffer.size()) << "\ngot  "
      << ToHex(got.buffer.data(), got.buffer.size());
}

TEST(EncoderReference, SameResultsOnGeneratedRecords) {
  RecordMaker maker(20261223);
  std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
  uint32_t encoded = 0;
  for (uint32_t record = 0; record < 6000; ++record) {
    maker.Fill(*pdu);
    uint8_t* start = nullptr;
    uint16_t length = 0;
    static uint8_t large[65535];
    const int32_t status = reference::ReferenceEncode(pdu.get(), large, sizeof large, &start,
                                                      &length);
    std::vector<uint32_t> sizes = {0, 1, 2, 1024, maker.Below(65536)};
    if (record % 8 == 0) sizes.push_back(65535);
    if (status == SNMP_OK) {
      ++encoded;
      // Every size from well short of the message to just past it: each
      // element that no longer fits stops the encoding at another place.
      const uint32_t from = length > 40 ? length - 40 : 0;
      for (uint32_t s = from; s <= length + 2u && s <= 65535; ++s) sizes.push_back(s);
      sizes.push_back(maker.Below(length + 1u));
    }
    for (uint32_t s : sizes) {
      ExpectSame(*pdu, uint16_t(s), record);
      if (HasFatalFailure()) return;
    }
  }
  // The generator must reach the encoding itself, not only the refusals.
  EXPECT_GT(encoded, 2000u);
}

TEST(EncoderReference, NullArgumentsAsBefore) {
  SnmpPdu pdu = Request();
  AddBinding(pdu, Oid({43, 6, 1}));
  uint8_t buffer[64];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  struct Case {
    const SnmpPdu* pdu;
    uint8_t* buffer;
    uint8_t** start;
    uint16_t* length;
  } const cases[] = {
      {nullptr, buffer, &start, &length},
      {&pdu, nullptr, &start, &length},
      {&pdu, buffer, nullptr, &length},
      {&pdu, buffer, &start, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reference::ReferenceEncode(c.pdu, c.buffer, 64, c.start, c.length),
              SnmpEncode(c.pdu, c.buffer, 64, c.start, c.length));
  }
}

}  // namespace
