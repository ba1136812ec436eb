// The poller's reading of an answer against an independent one. Each input
// is a request and its answer: the first byte picks the operation (a Get, a
// GetNext or a walk of names from poll_differential_ops.h), the second how
// the answer is sent (with the request-id of the request in flight put in,
// most of the time, and from the target's port or another), the rest is the
// answer. The poller makes its request (sent to a loopback port where
// nothing listens) and is handed the answer on its request path.
//
// The reading it is held to: the reference decoder of the tests, for what
// its record can hold, and beside it the decoder's walk over a sink that
// keeps every identifier and value whole, with the rules of an answer
// written out here. When the poller takes the answer, its result must be
// exactly that reading: for a Get or GetNext every binding with its name,
// type and value; for a walk's step the bindings still inside their
// columns, in order, each after the name asked. When any rule is broken it
// must refuse the answer, leave no result and count one refusal; and an
// answer in the plain form, that breaks no rule, it must take. Any
// disagreement traps.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/decode_walk.h"
#include "codec/value_tags.h"
#include "frame/vantsnmp.h"
#include "fuzz/poll_differential_ops.h"
#include "poll/poller.h"
#include "support/tick.h"
#include "tests/codec/reference_decoder.h"

namespace {

using vsnmp::poll::Datagram;
using vsnmp::poll::NameView;
using vsnmp::poll::Poller;

constexpr uint32_t kDecodeFlags = SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ;
constexpr uint32_t kWaitMs = 100;

// Says which check failed, for the finding's log, and stops.
[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "fuzz_poll_differential: %s\n", what);
  __builtin_trap();
}

// ---- The independent reading ----

struct Binding {
  const uint8_t* name = nullptr;
  uint32_t nameLength = 0;
  uint8_t tag = 0;  // of the last value; 0 for none
  uint64_t number = 0;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
};

// What the walk met, all of it, whole.
struct Reading {
  uint16_t intSeen = 0, strSeen = 0;
  uint32_t pduType = 0;
  uint16_t intsBeforePdu = 0;
  uint8_t errorStatus = 0, errorIndex = 0;
  uint64_t version = 0;
  bool communitySeen = false;
  bool communityBeforeId = false;
  uint8_t communityTag = 0;
  int64_t requestId = 0;
  uint32_t idOctets = 0, statusOctets = 0, indexOctets = 0;
  uint32_t pduTypeAtId = 0;
  uint16_t intsBeforePduAtId = 0;
  int intsAtFirstBinding = -1;
  uint32_t count = 0;
  Binding b[VSNMP_POLL_MAX_BINDINGS];
  // Every identifier met, names and values.
  std::vector<std::pair<const uint8_t*, uint32_t>> identifiers;
};

class WholeSink {
 public:
  explicit WholeSink(Reading* r) : r_(r) {}
  uint32_t flags() const { return kDecodeFlags; }
  uint16_t& intSeen() { return r_->intSeen; }
  uint16_t& strSeen() { return r_->strSeen; }
  uint32_t bindings() const { return r_->count; }
  int32_t OpenBinding() {
    if (r_->count >= VSNMP_POLL_MAX_BINDINGS) return SNMP_ERR_OVERRUN;
    if (r_->count == 0) r_->intsAtFirstBinding = r_->intSeen;
    r_->b[r_->count++] = Binding{};
    return SNMP_OK;
  }
  uint32_t pduType() const { return r_->pduType; }
  void SetPduType(uint8_t tag) {
    r_->pduType = tag;
    r_->intsBeforePdu = r_->intSeen;
  }
  uint8_t errorStatus() const { return r_->errorStatus; }
  uint8_t errorIndex() const { return r_->errorIndex; }
  void SetErrorIndex(uint32_t i) { r_->errorIndex = static_cast<uint8_t>(i); }
  void Version(uint64_t v) { r_->version = v; }
  int32_t RequestId(int64_t v, uint32_t octets) {
    r_->requestId = v;
    r_->idOctets = octets;
    r_->pduTypeAtId = r_->pduType;
    r_->intsBeforePduAtId = r_->intsBeforePdu;
    r_->communityBeforeId = r_->communitySeen;
    return SNMP_OK;
  }
  int32_t ErrorStatus(int64_t v, uint32_t octets) {
    r_->errorStatus = static_cast<uint8_t>(v);
    r_->statusOctets = octets;
    return SNMP_OK;
  }
  int32_t ErrorIndex(int64_t v, uint32_t octets) {
    r_->errorIndex = static_cast<uint8_t>(v);
    r_->indexOctets = octets;
    return SNMP_OK;
  }
  void Community(uint8_t tag, const uint8_t*, uint32_t) {
    r_->communitySeen = true;
    r_->communityTag = tag;
  }
  void ByteString(uint8_t tag, const uint8_t* c, uint32_t n) { Value(tag, c, n, 0); }
  void IpAddress(const uint8_t* c, uint32_t n) { Value(SNMP_TYPE_IPADDRESS, c, n, 0); }
  void Number(uint8_t tag, uint64_t v) { Value(tag, nullptr, 0, v); }
  void Null() { Value(SNMP_TYPE_NULL, nullptr, 0, 0); }
  void IdentifierValue() { Value(SNMP_TYPE_OID, nullptr, 0, 0); }
  int32_t Identifier(const uint8_t* c, uint32_t n, bool isValue) {
    r_->identifiers.emplace_back(c, n);
    Binding& b = r_->b[r_->count - 1];
    if (isValue) {
      b.bytes = c;
      b.length = n;
    } else {
      b.name = c;
      b.nameLength = n;
    }
    return SNMP_OK;
  }
  void CloseBindings() {}
  int32_t AgentError(uint32_t index, int32_t agentError) {
    return index <= VSNMP_POLL_MAX_BINDINGS ? agentError : SNMP_ERR_BADPACKET;
  }

 private:
  void Value(uint8_t tag, const uint8_t* c, uint32_t n, uint64_t v) {
    Binding& b = r_->b[r_->count - 1];
    b.tag = tag;
    b.bytes = c;
    b.length = n;
    b.number = v;
  }
  Reading* r_;
};

static_assert(vsnmp::decode_walk::DecodeSink<WholeSink>);

// Sub-identifiers of identifier contents (the first two arcs combined);
// false for what no 32-bit name of at most 128 arcs is: no octets, an
// unfinished last sub-identifier, one above 2^32-1, more arcs.
bool SubIds(const uint8_t* c, uint32_t n, std::vector<uint32_t>* out) {
  out->clear();
  if (n == 0 || (c[n - 1] & 0x80) != 0) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    v = v << 7 | (c[i] & 0x7F);
    if (v > 0xFFFFFFFFu) return false;
    if ((c[i] & 0x80) == 0) {
      out->push_back(static_cast<uint32_t>(v));
      v = 0;
    }
  }
  return out->size() + 1 <= VSNMP_POLL_MAX_ARCS;
}

// The arcs in order, the first sub-identifier split in two.
std::vector<uint32_t> Split(const std::vector<uint32_t>& sub) {
  const uint32_t first = sub[0] < 40 ? 0 : sub[0] < 80 ? 1 : 2;
  std::vector<uint32_t> arcs{first, sub[0] - first * 40};
  arcs.insert(arcs.end(), sub.begin() + 1, sub.end());
  return arcs;
}

// OID order of two sub-identifier lists.
int Order(const std::vector<uint32_t>& a, const NameView& b) {
  for (uint32_t i = 0; i < a.size() && i < b.count; ++i) {
    if (a[i] != b.subIds[i]) return a[i] < b.subIds[i] ? -1 : 1;
  }
  return a.size() < b.count ? -1 : a.size() > b.count ? 1 : 0;
}

bool Under(const std::vector<uint32_t>& name, const std::vector<uint32_t>& root) {
  if (name.size() < root.size()) return false;
  return std::equal(root.begin(), root.end(), name.begin());
}

// ---- The plain form ----

// The message as agents send it, every length definite and every element
// where it belongs: SEQUENCE { version, OCTET STRING, GetResponse {
// request-id, error-status, error-index, SEQUENCE { SEQUENCE { name,
// value } ... } } } and nothing after.
class Plain {
 public:
  Plain(const uint8_t* p, uint32_t n) : p_(p), end_(p + n) {}

  bool Message() {
    const uint8_t* outerEnd = nullptr;
    if (!Open(0x30, &outerEnd) || outerEnd != end_) return false;
    if (!Primitive(SNMP_TYPE_INTEGER) || !Primitive(SNMP_TYPE_OCTETSTRING)) return false;
    const uint8_t* pduEnd = nullptr;
    if (!Open(SNMP_PDU_RESPONSE, &pduEnd) || pduEnd != end_) return false;
    for (int i = 0; i < 3; ++i) {
      if (!Primitive(SNMP_TYPE_INTEGER)) return false;
    }
    const uint8_t* listEnd = nullptr;
    if (!Open(0x30, &listEnd) || listEnd != end_) return false;
    while (p_ < listEnd) {
      const uint8_t* bindingEnd = nullptr;
      if (!Open(0x30, &bindingEnd) || !Primitive(SNMP_TYPE_OID)) return false;
      const uint8_t tag = p_ < bindingEnd ? *p_ : 0;
      if (!vsnmp::BERIsValueTag(tag) && tag != SNMP_TYPE_OPAQUE && !vsnmp::BERIsExceptionTag(tag)) {
        return false;
      }
      if (!Primitive(tag) || p_ != bindingEnd) return false;
    }
    return p_ == end_;
  }

 private:
  bool Header(uint8_t tag, uint32_t* length) {
    if (end_ - p_ < 2 || p_[0] != tag) return false;
    const uint8_t first = p_[1];
    p_ += 2;
    if (first < 0x80) {
      *length = first;
    } else if (first == 0x81 || first == 0x82) {
      const uint32_t n = first & 0x7F;
      if (static_cast<uint32_t>(end_ - p_) < n) return false;
      *length = n == 1 ? p_[0] : (uint32_t{p_[0]} << 8 | p_[1]);
      p_ += n;
    } else {
      return false;
    }
    return *length <= static_cast<uint32_t>(end_ - p_);
  }
  bool Open(uint8_t tag, const uint8_t** contentsEnd) {
    uint32_t length = 0;
    if (!Header(tag, &length)) return false;
    *contentsEnd = p_ + length;
    return true;
  }
  bool Primitive(uint8_t tag) {
    uint32_t length = 0;
    if (!Header(tag, &length)) return false;
    p_ += length;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

// ---- The harness ----

struct Harness {
  std::unique_ptr<Poller> poller;
  VsnmpPollAddress address{};
  std::vector<poll_differential::Op> ops;
  std::vector<uint32_t> opIds;
  // The roots of each operation's names, as sub-identifiers.
  std::vector<std::vector<std::vector<uint32_t>>> roots;

  Harness() {
    vsnmp::OSTickSetFake(1000);
    VsnmpPollConfig c;
    VsnmpPollConfigInit(&c);
    c.waits = VsnmpPollWaits{1, 0, kWaitMs, kWaitMs};
    c.maxInFlight = 4;
    if (Poller::Create(c, &poller) != SNMP_OK) __builtin_trap();
    VsnmpPollTarget t{};
    VsnmpPollParseAddress("127.0.0.1:9", 161, &t.address);
    t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                             VSNMP_POLL_DEFAULT};
    t.community = reinterpret_cast<const uint8_t*>("public");
    t.communityLength = 6;
    address = t.address;
    uint32_t index = 0;
    if (poller->AddTarget(t, &index) != SNMP_OK) __builtin_trap();
    const auto names = poll_differential::Names();
    ops = poll_differential::Ops();
    for (const auto& op : ops) {
      std::vector<VsnmpPollName> views;
      roots.emplace_back();
      for (uint32_t n : op.names) {
        views.push_back({names[n].data(), static_cast<uint32_t>(names[n].size()), 0});
        std::vector<uint32_t> root{names[n][0] * 40 + names[n][1]};
        root.insert(root.end(), names[n].begin() + 2, names[n].end());
        roots.back().push_back(root);
      }
      uint32_t id = 0;
      if (poller->Define(op.kind, views.data(), static_cast<uint32_t>(views.size()), nullptr,
                         &id) != SNMP_OK) {
        __builtin_trap();
      }
      opIds.push_back(id);
    }
  }

  // Time passes until the target's operation has ended and every result
  // is out.
  void Drain() {
    VsnmpPollResult r;
    for (int round = 0; round < 64; ++round) {
      int32_t s;
      while ((s = poller->Next(0, &r)) == SNMP_OK) {
        if (r.target != 0 || r.bindingCount > VSNMP_POLL_MAX_BINDINGS)
          Disagree("a result for another target, or too many bindings");
      }
      if (s == VSNMP_POLL_IDLE) return;
      vsnmp::OSTickAdvanceFake(2 * kWaitMs);
    }
    Disagree("the operation never ended");
  }
};

// The request-id element of a message: its contents are rewritten with id
// in four octets, and the enclosing lengths with them, when the message's
// lengths hold together; else a request-id of four octets or more has its
// last four replaced, which keeps a five-octet id equal in its low 32 bits.
std::vector<uint8_t> PutId(const uint8_t* data, size_t size, uint32_t id) {
  std::vector<uint8_t> m(data, data + size);
  struct Header {
    size_t at, contents, length;
  };
  auto read = [&](size_t at, Header* h) {
    if (at + 2 > m.size()) return false;
    size_t length = m[at + 1], n = 0;
    if (length >= 0x80) {
      n = length & 0x7F;
      if (n == 0 || n > 2 || at + 2 + n > m.size()) return false;
      length = 0;
      for (size_t i = 0; i < n; ++i) length = length << 8 | m[at + 2 + i];
    }
    *h = Header{at, at + 2 + n, length};
    return h->contents + h->length <= m.size();
  };
  Header outer, version, community, pdu, rid;
  if (!read(0, &outer) || !read(outer.contents, &version) ||
      !read(version.contents + version.length, &community) ||
      !read(community.contents + community.length, &pdu) || !read(pdu.contents, &rid) ||
      m[rid.at] != SNMP_TYPE_INTEGER) {
    return m;
  }
  const uint8_t octets[4] = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                             static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  if (rid.length >= 4) {
    std::memcpy(m.data() + rid.contents + rid.length - 4, octets, 4);
    return m;
  }
  const size_t grow = 4 - rid.length;
  // Only short-form lengths that stay short are rewritten.
  if (outer.length + grow >= 0x80 || pdu.length + grow >= 0x80 || outer.contents != 2 ||
      pdu.contents != pdu.at + 2 || outer.length != m.size() - 2) {
    return m;
  }
  std::vector<uint8_t> out(m.begin(), m.begin() + static_cast<long>(rid.at));
  out[1] = static_cast<uint8_t>(outer.length + grow);
  out[pdu.at + 1] = static_cast<uint8_t>(pdu.length + grow);
  out.insert(out.end(), {SNMP_TYPE_INTEGER, 4});
  out.insert(out.end(), octets, octets + 4);
  out.insert(out.end(), m.begin() + static_cast<long>(rid.contents + rid.length), m.end());
  return out;
}

// The poller's binding against binding i of the reading, and of the
// reference record when it could hold the message.
void SameBinding(const VsnmpPollBinding& got, const Binding& want, const SnmpPdu* record,
                 uint32_t i) {
  std::vector<uint32_t> sub;
  if (!SubIds(want.name, want.nameLength, &sub))
    Disagree("a binding whose name the reading refuses");
  const std::vector<uint32_t> arcs = Split(sub);
  if (got.nameCount != arcs.size() ||
      std::memcmp(got.name, arcs.data(), arcs.size() * sizeof(uint32_t)) != 0) {
    Disagree("a name other than the one read");
  }
  const uint8_t tag = want.tag == 0 ? SNMP_TYPE_NULL : want.tag;
  if (got.type != tag) Disagree("a type other than the one read");
  switch (tag) {
    case SNMP_TYPE_NULL:
      break;
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS: {
      // The whole number, and its low 32 bits; wide when they lose some.
      const bool wide = tag == SNMP_TYPE_INTEGER
                            ? static_cast<int64_t>(want.number) !=
                                  static_cast<int32_t>(want.number)
                            : want.number > 0xFFFFFFFFull;
      if (got.value != want.number || got.intValue != static_cast<uint32_t>(want.number) ||
          ((got.flags & VSNMP_POLL_WIDE) != 0) != wide)
        Disagree("a number other than the one read");
      break;
    }
    case VSNMP_POLL_TYPE_COUNTER64: {
      // Read as a byte string by the walk: an unsigned number of its octets.
      uint64_t v = 0;
      for (uint32_t k = 0; k < want.length; ++k) v = (v << 8) | want.bytes[k];
      if (got.value != v || got.intValue != static_cast<uint32_t>(v) || got.byteCount != 0 ||
          ((got.flags & VSNMP_POLL_WIDE) != 0) != (v > 0xFFFFFFFFull))
        Disagree("a Counter64 other than the one read");
      break;
    }
    case SNMP_TYPE_OID: {
      std::vector<uint32_t> value;
      if (!SubIds(want.bytes, want.length, &value))
        Disagree("an identifier value the reading refuses");
      const std::vector<uint32_t> valueArcs = Split(value);
      if (got.oidCount != valueArcs.size() ||
          std::memcmp(got.oidValue, valueArcs.data(), valueArcs.size() * sizeof(uint32_t)) != 0) {
        Disagree("an identifier value other than the one read");
      }
      break;
    }
    default:
      if (got.byteCount != want.length ||
          (want.length != 0 && std::memcmp(got.bytes, want.bytes, want.length) != 0)) {
        Disagree("bytes other than those read");
      }
      break;
  }
  if (record == nullptr) return;
  const SnmpVarBind& vb = record->varBinds[i];
  const uint32_t kept =
      vb.name.count < sub.size() ? vb.name.count : static_cast<uint32_t>(sub.size());
  for (uint32_t k = 0; k < kept; ++k) {
    if (vb.name.subIds[k] != static_cast<uint16_t>(sub[k]))
      Disagree("a name other than the reference's");
  }
  if (want.tag != 0 && vb.valueType != want.tag) Disagree("a type other than the reference's");
  switch (tag) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      if (vb.intValue != got.intValue) Disagree("a number other than the reference's");
      break;
    case SNMP_TYPE_IPADDRESS: {
      const uint32_t n = got.byteCount < 4 ? got.byteCount : 4;
      if (n != 0 && std::memcmp(vb.ipAddr, got.bytes, n) != 0)
        Disagree("an address other than the reference's");
      break;
    }
    case VSNMP_POLL_TYPE_COUNTER64: {
      // The record keeps its octets as bytes.
      uint64_t v = 0;
      for (uint32_t k = 0; k < vb.valueLen; ++k) {
        v = (v << 8) | static_cast<uint8_t>(vb.valueText[k]);
      }
      if (v != got.value) Disagree("a Counter64 other than the reference's");
      break;
    }
    case SNMP_TYPE_NULL:
    case SNMP_TYPE_OID:
      break;
    default: {
      const uint32_t n =
          got.byteCount < SNMP_VALUE_TEXT_SIZE - 1 ? got.byteCount : SNMP_VALUE_TEXT_SIZE - 1;
      if (vb.valueLen != n || (n != 0 && std::memcmp(vb.valueText, got.bytes, n) != 0)) {
        Disagree("bytes other than the reference's");
      }
      break;
    }
  }
}

// The first rule of an answer the reading breaks, or null. names gets the
// bindings' names as sub-identifiers, for an answer without error.
const char* BrokenRule(const Reading& want, int32_t walked, uint32_t id, bool otherPort,
                       uint32_t kind, const NameView* asked, uint32_t askedCount,
                       std::vector<std::vector<uint32_t>>* names) {
  if (walked != SNMP_OK && !SNMP_IS_AGENT_CLASS(walked)) return "does not decode";
  if (want.pduType != SNMP_PDU_RESPONSE || want.pduTypeAtId != SNMP_PDU_RESPONSE) {
    return "no GetResponse";
  }
  if (want.intSeen < 4 || want.idOctets == 0 || want.statusOctets == 0 || want.indexOctets == 0 ||
      want.intsBeforePduAtId != 1 || (want.count != 0 && want.intsAtFirstBinding < 4)) {
    return "a header INTEGER missing or empty";
  }
  if (want.requestId != static_cast<int64_t>(id)) return "another request-id";
  if (otherPort) return "another sender";
  if (want.version != 0) return "a version other than SNMPv1";
  if (want.communitySeen && want.communityTag != SNMP_TYPE_OCTETSTRING) {
    return "a community that is no OCTET STRING";
  }
  std::vector<uint32_t> sub;
  for (const auto& [c, n] : want.identifiers) {
    if (!SubIds(c, n, &sub)) return "an identifier no 32-bit name of 128 arcs holds";
  }
  for (uint32_t i = 0; i < want.count; ++i) {
    const Binding& b = want.b[i];
    if (b.tag == VSNMP_POLL_TYPE_COUNTER64 &&
        (b.length == 0 || b.length > 9 || (b.length == 9 && b.bytes[0] != 0))) {
      return "a Counter64 of no 64-bit number";
    }
  }
  // Names are held to the request's only in an answer without error.
  if (walked != SNMP_OK) return nullptr;
  if (want.count != askedCount) return "another number of bindings";
  for (uint32_t i = 0; i < want.count; ++i) {
    SubIds(want.b[i].name, want.b[i].nameLength, &(*names)[i]);
    const int order = Order((*names)[i], asked[i]);
    const bool fits = kind == VSNMP_POLL_GET
                          ? order == 0
                          : order > 0 || (order == 0 && vsnmp::BERIsExceptionTag(want.b[i].tag));
    if (!fits) return "a name other than those asked";
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  static SnmpPdu record;
  if (size < 2) return 0;
  const uint32_t which = data[0] % h.ops.size();
  const poll_differential::Op& op = h.ops[which];
  const uint8_t how = data[1];
  if (h.poller->Start(0, h.opIds[which]) != SNMP_OK) Disagree("the target was still busy");
  VsnmpPollResult r;
  if (h.poller->Next(0, &r) != SNMP_ERR_NODATA) Disagree("the request was not sent");
  uint32_t id = 0;
  NameView asked[VSNMP_POLL_MAX_COLUMNS];
  const uint32_t askedCount = h.poller->InFlight(0, &id, asked);
  if (askedCount == 0 || askedCount > op.names.size()) Disagree("no request in flight");

  // Put the id in unless the low bits say otherwise; now and then one off.
  const uint32_t mode = how & 7;
  std::vector<uint8_t> answer = mode == 6 ? std::vector<uint8_t>(data + 2, data + size)
                                          : PutId(data + 2, size - 2, mode == 7 ? id + 1 : id);
  const bool otherPort = (how & 8) != 0;
  if (answer.size() > vsnmp::poll::kReceiveCapacity) answer.resize(vsnmp::poll::kReceiveCapacity);

  // The reading it is held to.
  Reading want;
  WholeSink sink(&want);
  const int32_t walked = answer.empty()
                             ? SNMP_ERR_BADPACKET
                             : vsnmp::decode_walk::DecodeLevel(
                                   answer.data(), static_cast<uint32_t>(answer.size()), sink, 1);
  const int32_t referenced =
      answer.empty() || answer.size() > 0xFFFF
          ? SNMP_ERR_BADPACKET
          : reference::ReferenceDecode(answer.data(), static_cast<uint16_t>(answer.size()), &record,
                                       1, kDecodeFlags);
  // The reference's record refuses identifiers of more than 64 arcs or 255
  // octets, which a poller's 32-bit names hold, and more than its twenty
  // bindings or an error-index past them, which the poller's answers may
  // have; everything else it reads as the walk does.
  const bool pastRecord = want.count > SNMP_MAX_VARBINDS || want.errorIndex > SNMP_MAX_VARBINDS;
  if (referenced != SNMP_ERR_BADARG && referenced != walked && !pastRecord)
    Disagree("the walk and the reference decoder disagree");
  const SnmpPdu* reference = referenced == walked ? &record : nullptr;

  std::vector<std::vector<uint32_t>> names(want.count);
  const char* broken = BrokenRule(want, walked, id, otherPort, op.kind, asked, askedCount, &names);
  const bool refuse = broken != nullptr;
  const bool plain = Plain(answer.data(), static_cast<uint32_t>(answer.size())).Message();

  Datagram d;
  d.data = answer.data();
  d.length = static_cast<uint32_t>(answer.size());
  d.capacity = d.length;
  d.address = h.address;
  if (otherPort) ++d.address.port;
  VsnmpPollStats before;
  h.poller->Stats(&before);
  r = VsnmpPollResult{};
  const bool taken = h.poller->Process(d, &r);
  VsnmpPollStats after;
  h.poller->Stats(&after);
  const uint64_t answered = after.answers - before.answers;
  const uint64_t refusals = (after.late - before.late) + (after.duplicates - before.duplicates) +
                            (after.foreign - before.foreign) +
                            (after.undecodable - before.undecodable) +
                            (after.mismatched - before.mismatched);
  if (after.received - before.received != 1) Disagree("the datagram was not counted received");
  if (answered > 1 || answered + refusals != 1) Disagree("the datagram was not sorted once");
  if (answered == 1 && refuse) {
    std::fprintf(stderr, "fuzz_poll_differential: the rule broken: %s\n", broken);
    Disagree("an answer taken that breaks a rule");
  }
  if (answered == 0 && !refuse && plain) Disagree("a plain answer refused");
  if (answered == 0 && taken) Disagree("a result from a refused answer");

  if (answered == 1) {
    if (op.kind != VSNMP_POLL_WALK) {
      if (!taken || (r.flags & VSNMP_POLL_FINAL) == 0 || r.status != walked)
        Disagree("a Get's result not the final one of the answer's status");
      if (walked == SNMP_OK && r.bindingCount != want.count)
        Disagree("a Get's result without every binding");
      if (r.bindingCount > want.count) Disagree("more bindings than the answer holds");
      for (uint32_t i = 0; i < r.bindingCount; ++i)
        SameBinding(r.bindings[i], want.b[i], reference, i);
    } else if (walked == SNMP_OK) {
      // The bindings still inside the column the request asked at their
      // place, and not exceptions, in order.
      uint32_t delivered = 0;
      for (uint32_t i = 0; i < want.count; ++i) {
        uint32_t column = VSNMP_POLL_MAX_NAMES;
        const std::vector<uint32_t> at(asked[i].subIds, asked[i].subIds + asked[i].count);
        for (uint32_t c = 0; c < h.roots[which].size(); ++c) {
          if (Under(at, h.roots[which][c])) {
            column = c;
            break;
          }
        }
        if (column == VSNMP_POLL_MAX_NAMES) Disagree("a name asked outside every column");
        if (vsnmp::BERIsExceptionTag(want.b[i].tag) || !Under(names[i], h.roots[which][column])) {
          continue;
        }
        if (delivered >= r.bindingCount) Disagree("a walk's binding missing");
        if (r.bindings[delivered].column != column) Disagree("a walk's binding in another column");
        SameBinding(r.bindings[delivered], want.b[i], reference, i);
        ++delivered;
      }
      if (delivered != r.bindingCount || (delivered != 0 && !taken))
        Disagree("a walk's binding that left its column, or one not handed out");
    } else {
      if (taken && r.bindingCount != 0) Disagree("a walk's bindings with a column-ending error");
      const bool columnEnds =
          walked == SNMP_AGENT_ERR_NOSUCHNAME || walked == SNMP_AGENT_ERR_TOOBIG;
      if (!columnEnds && (!taken || r.status != walked || (r.flags & VSNMP_POLL_FINAL) == 0)) {
        Disagree("a walk's error not its final result");
      }
    }
  }
  h.Drain();
  return 0;
}
