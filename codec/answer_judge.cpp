#include "codec/answer_judge.h"

#include "codec/decoder.h"
#include "codec/oid.h"
#include "frame/vantsnmp.h"
#include "support/force_inline.h"

namespace vsnmp {
namespace {

// The library's keeper: it keeps no values, refuses identifiers exactly
// where the record's sink refuses them, and reads a name's arcs only once
// the walk has proved the whole datagram, for the matcher alone.
class RecordKeeper {
 public:
  static constexpr uint32_t kMaxBindings = SNMP_MAX_VARBINDS;

  VSNMP_FORCE_INLINE bool Version(uint64_t) { return true; }
  VSNMP_FORCE_INLINE bool Community(uint8_t, const uint8_t*, uint32_t) { return true; }
  VSNMP_FORCE_INLINE int32_t Open(uint32_t index) {
    names_[index] = Seen{nullptr, 0};
    return SNMP_OK;
  }
  VSNMP_FORCE_INLINE int32_t Name(uint32_t index, const uint8_t* c, uint32_t length) {
    const int32_t status = Fits(c, length);
    if (status == SNMP_OK) names_[index] = Seen{c, static_cast<uint8_t>(length)};
    return status;
  }
  VSNMP_FORCE_INLINE AnswerName NameOf(uint32_t index) {
    const Seen& s = names_[index];
    return AnswerName{arcs_, BERReadArcs(s.name, s.length, arcs_, SNMP_MAX_SUBIDS)};
  }
  VSNMP_FORCE_INLINE int32_t IdentifierValue(uint32_t, const uint8_t* c, uint32_t length) {
    return Fits(c, length);
  }
  VSNMP_FORCE_INLINE bool ByteString(uint32_t, uint8_t, const uint8_t*, uint32_t) {
    return true;
  }
  VSNMP_FORCE_INLINE void IpAddress(uint32_t, const uint8_t*, uint32_t) {}
  VSNMP_FORCE_INLINE void Number(uint32_t, uint8_t, uint64_t) {}
  VSNMP_FORCE_INLINE void Null(uint32_t) {}
  VSNMP_FORCE_INLINE void Judged(uint32_t) {}

 private:
  struct Seen {
    const uint8_t* name;
    uint8_t length;
  };
  // The record's limits on an identifier, names and values alike.
  static VSNMP_FORCE_INLINE int32_t Fits(const uint8_t* c, uint32_t length) {
    if (length > kDecodeMaxIdentifierOctets) return SNMP_ERR_BADARG;
    const int32_t count = BERCountArcs(c, length);
    if (count < 0 || count > SNMP_MAX_SUBIDS) return SNMP_ERR_BADARG;
    return SNMP_OK;
  }

  Seen names_[SNMP_MAX_VARBINDS];
  uint32_t arcs_[SNMP_MAX_SUBIDS];
};

static_assert(AnswerKeeper<RecordKeeper>);

}  // namespace

bool SNMPJudgeAnswer(const uint8_t* data, uint16_t length, uint32_t decodeFlags,
                     AnswerMatcher& matcher, int32_t* status) {
  RecordKeeper keeper;
  return SNMPJudgeAnswerKept(data, length, decodeFlags, matcher, keeper, status);
}

}  // namespace vsnmp
