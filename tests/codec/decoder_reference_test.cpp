// SnmpDecode against the reference decoder (the general walk it replaced)
// on the encodings of many generated records and on many mutations of them,
// under every combination of the decode flags: the same result and the same
// record, every byte of it, including what a refused call leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/codec/codec_fixtures.h"
#include "tests/codec/reference_decoder.h"

namespace {

using namespace codec_test;

constexpr uint32_t kAllFlags = SNMP_DEC_SKIPSTRAY | SNMP_DEC_COMMUNITYONLY |
                               SNMP_DEC_LENIENTSEQ | SNMP_DEC_MARKWIDE | 1u;

class MessageMaker {
 public:
  explicit MessageMaker(uint32_t seed) : rng_(seed) {}

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  uint32_t Number() {
    static const uint32_t edges[] = {0,          1,          0x7F,       0x80,      0xFF,
                                     0x7FFF,     0x8000,     0x7FFFFF,   0x800000,  0x7FFFFFFF,
                                     0x80000000, 0xFFFFFF80, 0xFFFFFFFF, 8640000,   9006101};
    return Below(2) ? edges[Below(sizeof edges / sizeof edges[0])] : uint32_t(rng_());
  }

  // Mostly the usual short names, now and then long elements or the
  // largest counts.
  void Identifier(SnmpOid& oid) {
    const uint32_t shape = Below(8);
    oid.count = uint16_t(shape == 0 ? 1 + Below(SNMP_MAX_SUBIDS) : shape == 1 ? 60 + Below(5)
                                                                            : 1 + Below(16));
    const bool allShort = Below(3) != 0;
    for (uint16_t i = 0; i < oid.count; ++i) {
      oid.subIds[i] = uint16_t(allShort ? Below(0x80) : Below(4) == 0 ? Below(65536) : Below(300));
    }
  }

  // An encoded message: mostly GetResponses with mixed values.
  Bytes Message() {
    std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
    std::memset(pdu.get(), 0, sizeof *pdu);
    pdu->pduType = Below(4) == 0 ? SNMP_PDU_GET + Below(4) : SNMP_PDU_RESPONSE;
    pdu->requestId = uint16_t(Below(65536));
    if (Below(6) == 0) {
      pdu->errorStatus = uint8_t(1 + Below(255));
      pdu->errorIndex = uint8_t(Below(24));
    }
    const uint32_t communityLength = Below(30);
    for (uint32_t i = 0; i < communityLength; ++i) pdu->community[i] = char(1 + Below(255));
    static const uint8_t kTypes[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                                     SNMP_TYPE_OID,     SNMP_TYPE_IPADDRESS,   SNMP_TYPE_COUNTER,
                                     SNMP_TYPE_GAUGE,   SNMP_TYPE_TIMETICKS};
    pdu->varBindCount = uint8_t(1 + Below(SNMP_MAX_VARBINDS));
    const bool longStrings = Below(8) == 0;
    for (uint32_t k = 0; k < pdu->varBindCount; ++k) {
      SnmpVarBind& vb = pdu->varBinds[k];
      Identifier(vb.name);
      vb.valueType = kTypes[Below(8)];
      vb.intValue = Number();
      vb.valueLen = uint16_t(longStrings ? Below(300) : Below(40));
      for (uint16_t i = 0; i < vb.valueLen; ++i) vb.valueText[i] = char(Below(256));
      for (uint8_t& b : vb.ipAddr) b = uint8_t(Below(256));
      Identifier(vb.oidValue);
    }
    static uint8_t buffer[65535];
    uint8_t* start = nullptr;
    uint16_t length = 0;
    if (SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
    Bytes message(start, start + length);
    // Now and then the forms the lenient flags are for.
    if (Below(16) == 0) message.erase(message.begin());  // a missing SEQUENCE tag
    return message;
  }

  // One to three random edits: a changed, inserted or removed byte, a
  // tag-like or length-like byte, a cut, or a repeated run.
  void Mutate(Bytes& m) {
    static const uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x30, 0x40,
                                           0x41, 0x43, 0x44, 0x67, 0x7F, 0x80, 0x81, 0x82,
                                           0x83, 0x89, 0xA2, 0xA4, 0xFF};
    const uint32_t edits = 1 + Below(3);
    for (uint32_t e = 0; e < edits && !m.empty(); ++e) {
      const size_t at = Below(uint32_t(m.size()));
      switch (Below(7)) {
        case 0: m[at] = uint8_t(Below(256)); break;
        case 1: m[at] ^= uint8_t(1u << Below(8)); break;
        case 2: m.insert(m.begin() + at, uint8_t(Below(256))); break;
        case 3: m.erase(m.begin() + at); break;
        case 4: m.resize(at); break;
        case 5: m[at] = kInteresting[Below(sizeof kInteresting)]; break;
        default: {
          const size_t n = 1 + Below(uint32_t(std::min<size_t>(m.size() - at, 40)));
          const Bytes run(m.begin() + at, m.begin() + at + n);
          m.insert(m.begin() + Below(uint32_t(m.size())), run.begin(), run.end());
          break;
        }
      }
    }
  }

 private:
  std::mt19937 rng_;
};

// Where two records first differ, by field.
std::string FirstDifference(const SnmpPdu& want, const SnmpPdu& got) {
  const auto* a = reinterpret_cast<const uint8_t*>(&want);
  const auto* b = reinterpret_cast<const uint8_t*>(&got);
  for (size_t i = 0; i < sizeof(SnmpPdu); ++i) {
    if (a[i] == b[i]) continue;
    std::string where = "byte " + std::to_string(i);
    if (i >= offsetof(SnmpPdu, varBinds)) {
      const size_t k = (i - offsetof(SnmpPdu, varBinds)) / sizeof(SnmpVarBind);
      const size_t in = (i - offsetof(SnmpPdu, varBinds)) % sizeof(SnmpVarBind);
      where += " (binding " + std::to_string(k) + ", offset " + std::to_string(in) + ")";
    }
    return where + ": want " + std::to_string(a[i]) + " got " + std::to_string(b[i]);
  }
  return "";
}

class Comparer {
 public:
  Comparer() : want_(new SnmpPdu), got_(new SnmpPdu) {}

  // Both records start from the same bytes: zero but for the current
  // binding count at a nested depth, a fill pattern at depth 1 (which the
  // clear must replace entirely).
  void Compare(const Bytes& message, uint16_t depth, uint32_t flags, uint8_t openBindings = 0) {
    for (SnmpPdu* r : {want_.get(), got_.get()}) {
      std::memset(r, depth == 1 ? 0xC5 : 0, sizeof *r);
      if (depth != 1) r->varBindCount = openBindings;
    }
    // An exactly-sized copy, so that a read one past the end is caught.
    std::vector<uint8_t> exact(message);
    const uint8_t* data = exact.empty() ? nullptr : exact.data();
    const auto length = uint16_t(exact.size());
    const int32_t want = reference::ReferenceDecode(data, length, want_.get(), depth, flags);
    const int32_t got = SnmpDecode(data, length, got_.get(), depth, flags);
    ++compared_;
    if (want == got && std::memcmp(want_.get(), got_.get(), sizeof(SnmpPdu)) == 0) return;
    ADD_FAILURE() << "message " << ToHex(message) << "\ndepth " << depth << " flags " << flags
                  << ": result want " << std::hex << want << " got " << got << std::dec << "; "
                  << FirstDifference(*want_, *got_);
    ++failures_;
  }

  uint32_t compared() const { return compared_; }
  bool failed() const { return failures_ > 0; }

 private:
  std::unique_ptr<SnmpPdu> want_;
  std::unique_ptr<SnmpPdu> got_;
  uint32_t compared_ = 0;
  uint32_t failures_ = 0;
};

TEST(DecoderReference, EncodedRecordsUnderEveryFlag) {
  MessageMaker maker(1123);
  Comparer compare;
  for (uint32_t i = 0; i < 3000 && !compare.failed(); ++i) {
    const Bytes m = maker.Message();
    for (uint32_t flags = 0; flags <= kAllFlags; flags += 1 + maker.Below(6)) {
      compare.Compare(m, 1, flags);
    }
  }
}

// Forms the generator rarely makes, each whole and cut at every length,
// under every flag.
TEST(DecoderReference, HandPickedFormsAndTheirPrefixes) {
  const Bytes longText(1024, 'x');
  const Bytes wideName = Tlv(0x06, Hex("2B 06 84 80 80 01 05"));
  const std::vector<Bytes> forms = {
      // A text filling valueText, then numbers rendered over it.
      OneValue(Cat({Tlv(0x04, longText), Hex("43 04 00 89 6B 15")})),
      OneValue(Cat({Tlv(0x04, longText), Hex("41 01 07")})),
      OneValue(Cat({Tlv(0x04, longText), Hex("02 01 FF")})),
      OneValue(Cat({Tlv(0x04, longText), Hex("40 04 0A 00 00 01")})),
      // Values of every other kind in one binding, and a third identifier.
      OneValue(Cat({Hex("06 03 2B 06 01"), Hex("06 02 2B 07"), Hex("67 02 AB CD")})),
      OneValue(Hex("40 06 01 02 03 04 05 06")),
      OneValue(Hex("44 03 01 02 03")),
      OneValue(Hex("00 02 01 02")),
      Message(0xA2, 9, 0, 0, {Seq({wideName, Tlv(0x06, Hex("2B 84 80 80 01"))})}),
      Message(0xA2, 9, 0, 0, {Seq({SysName(1), Tlv(0x06, Hex("2B 06 84 80 80 01"))})}),
      // A stray byte after the error-index, a missing SEQUENCE tag, a Trap.
      Hex("30 2A 02 01 00 04 06 70 75 62 6C 69 63 A2 1D 02 01 05 02 01 00 02 01 00 00"
          " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"),
      Hex("20 02 01 00 04 00 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08"
          " 2B 06 01 02 01 01 01 00 05 00"),
      Seq({Int1(0), Str("public"),
           Tlv(0xA4, Cat({Tlv(0x06, Hex("2B 06 01 04 01")), Hex("40 04 0A 00 00 01"), Int1(6),
                          Int1(3), Hex("43 01 64"), Seq({Seq({SysName(3), Hex("43 01 01")})})}))}),
      // Long-form lengths around the usual VarBind.
      Message(0xA2, 1, 0, 0, {Hex("30 81 0C 06 08 2B 06 01 02 01 01 05 00 05 00"),
                              Hex("30 0D 06 81 08 2B 06 01 02 01 01 05 00 05 00"),
                              Hex("30 0D 06 08 2B 06 01 02 01 01 05 00 05 81 00")}),
  };
  Comparer compare;
  for (const Bytes& form : forms) {
    for (size_t cut = 0; cut <= form.size(); ++cut) {
      for (uint32_t flags = 0; flags <= kAllFlags; ++flags) {
        compare.Compare(Bytes(form.begin(), form.begin() + cut), 1, flags);
      }
      if (compare.failed()) return;
    }
  }
}

TEST(DecoderReference, MutatedMessages) {
  MessageMaker maker(2026);
  Comparer compare;
  for (uint32_t i = 0; i < 2500 && !compare.failed(); ++i) {
    const Bytes base = maker.Message();
    for (uint32_t j = 0; j < 100 && !compare.failed(); ++j) {
      Bytes m = base;
      maker.Mutate(m);
      compare.Compare(m, 1, maker.Below(kAllFlags + 1));
    }
  }
  EXPECT_GE(compare.compared(), 250000u);
}

// The rare ways in: a direct caller at a nested depth, with or without a
// binding open, depth 0 and depth 7, empty and null data.
TEST(DecoderReference, OtherDepthsAndArguments) {
  MessageMaker maker(77);
  Comparer compare;
  compare.Compare({}, 1, 0);
  for (uint32_t i = 0; i < 3000 && !compare.failed(); ++i) {
    Bytes m = maker.Message();
    if (i % 2) maker.Mutate(m);
    // Past the outer header: the message's contents, as a nested call sees them.
    const Bytes inner = m.size() > 2 ? Bytes(m.begin() + 2, m.end()) : m;
    const uint16_t depth = uint16_t(maker.Below(8));
    compare.Compare(depth == 1 ? m : inner, depth, maker.Below(kAllFlags + 1),
                    uint8_t(maker.Below(SNMP_MAX_VARBINDS + 2)));
  }
}

}  // namespace
