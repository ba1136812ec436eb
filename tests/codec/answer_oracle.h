// The full path that the answer judge stands in for, written the long way
// for the judge's tests and fuzz target: SnmpDecode into a record, then the
// rules of an answer checked one by one against what the record holds and
// against the header's facts, gathered by a sink of the decoder's walk that
// keeps everything (whole request-id, contents lengths, 32-bit names) and
// stops for nothing. And a matcher over a table of requests in flight.
#ifndef VANTSNMP_TESTS_CODEC_ANSWER_ORACLE_H
#define VANTSNMP_TESTS_CODEC_ANSWER_ORACLE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/answer_judge.h"
#include "codec/decode_walk.h"
#include "frame/vantsnmp.h"

namespace answer_oracle {

using Arcs = std::vector<uint32_t>;

// A name's arcs, whole; a run wider than 32 bits holds at 4294967295.
inline Arcs ReadArcs(const uint8_t* c, uint32_t length) {
  Arcs arcs;
  uint64_t v = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (v <= 0xFFFFFFFFu) v = v << 7 | (c[i] & 0x7F);
    if ((c[i] & 0x80) == 0) {
      arcs.push_back(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v));
      v = 0;
    }
  }
  return arcs;
}

// What the header held, as the walk met it.
struct Facts {
  uint16_t intSeen = 0;
  uint16_t strSeen = 0;
  uint32_t pduType = 0;
  uint8_t errorStatus = 0;
  uint8_t errorIndex = 0;
  uint16_t intsBeforePdu = 0;
  // The second INTEGER: its value, contents length, and the PDU type and
  // INTEGERs before the PDU tag at the moment it was met.
  int64_t requestId = 0;
  uint32_t octets[5] = {};  // contents length of INTEGERs 2 to 4, by position
  uint32_t pduTypeAtId = 0;
  uint16_t intsBeforePduAtId = 0;
  int intsAtFirstBinding = -1;  // -1: no binding
  std::vector<Arcs> names;
};

// Keeps everything, refuses nothing the walk leaves to a sink.
class FactsSink {
 public:
  FactsSink(Facts* f, uint32_t flags) : f_(f), flags_(flags) {}
  uint32_t flags() const { return flags_; }
  uint16_t& intSeen() { return f_->intSeen; }
  uint16_t& strSeen() { return f_->strSeen; }
  uint32_t bindings() const { return uint32_t(f_->names.size()); }
  int32_t OpenBinding() {
    if (f_->names.empty()) f_->intsAtFirstBinding = f_->intSeen;
    f_->names.emplace_back();
    return SNMP_OK;
  }
  uint32_t pduType() const { return f_->pduType; }
  void SetPduType(uint8_t tag) {
    f_->pduType = tag;
    f_->intsBeforePdu = f_->intSeen;
  }
  uint8_t errorStatus() const { return f_->errorStatus; }
  uint8_t errorIndex() const { return f_->errorIndex; }
  void SetErrorIndex(uint32_t i) { f_->errorIndex = uint8_t(i); }
  void Version(uint64_t) {}
  int32_t RequestId(int64_t v, uint32_t octets) {
    f_->requestId = v;
    f_->octets[2] = octets;
    f_->pduTypeAtId = f_->pduType;
    f_->intsBeforePduAtId = f_->intsBeforePdu;
    return SNMP_OK;
  }
  int32_t ErrorStatus(int64_t v, uint32_t octets) {
    f_->errorStatus = uint8_t(v);
    f_->octets[3] = octets;
    return SNMP_OK;
  }
  int32_t ErrorIndex(int64_t v, uint32_t octets) {
    f_->errorIndex = uint8_t(v);
    f_->octets[4] = octets;
    return SNMP_OK;
  }
  void Community(uint8_t, const uint8_t*, uint32_t) {}
  void ByteString(uint8_t, const uint8_t*, uint32_t) {}
  void IpAddress(const uint8_t*, uint32_t) {}
  void Number(uint8_t, uint64_t) {}
  void Null() {}
  void IdentifierValue() {}
  int32_t Identifier(const uint8_t* c, uint32_t length, bool isValue) {
    if (!isValue) f_->names.back() = ReadArcs(c, length);
    return SNMP_OK;
  }
  void CloseBindings() {}
  int32_t AgentError(uint32_t, int32_t agentError) { return agentError; }

 private:
  Facts* f_;
  uint32_t flags_;
};

static_assert(vsnmp::decode_walk::DecodeSink<FactsSink>);

enum class Verdict { kStray, kAnswer, kInconsistent };

// The full path's verdict on data[0, length) for matcher; *status gets what
// SnmpDecode returned. kInconsistent when the facts and the record disagree,
// which is a fault of the walk or its sinks.
inline Verdict FullPath(const uint8_t* data, uint16_t length, uint32_t flags,
                        vsnmp::AnswerMatcher& matcher, int32_t* status) {
  auto pdu = std::make_unique<SnmpPdu>();
  const int32_t decoded = SnmpDecode(data, length, pdu.get(), 1, flags);
  *status = decoded;
  if (decoded != SNMP_OK && !SNMP_IS_AGENT_CLASS(decoded)) return Verdict::kStray;
  if (pdu->pduType != SNMP_PDU_RESPONSE) return Verdict::kStray;

  Facts f;
  FactsSink sink(&f, flags);
  vsnmp::decode_walk::DecodeLevel(data, length, sink, 1);
  if (f.intSeen != pdu->intSeen || f.names.size() != pdu->varBindCount ||
      uint16_t(f.requestId) != pdu->requestId) {
    return Verdict::kInconsistent;
  }
  if (pdu->intSeen < 4) return Verdict::kStray;
  if (f.pduTypeAtId != SNMP_PDU_RESPONSE || f.intsBeforePduAtId != 1) return Verdict::kStray;
  if (f.octets[2] == 0 || f.octets[3] == 0 || f.octets[4] == 0) return Verdict::kStray;
  if (f.intsAtFirstBinding >= 0 && f.intsAtFirstBinding < 4) return Verdict::kStray;
  if (!matcher.AwaitsRequest(f.requestId)) return Verdict::kStray;
  if (decoded != SNMP_OK) return Verdict::kAnswer;
  if (!matcher.AwaitsBindings(pdu->varBindCount)) return Verdict::kStray;
  for (uint32_t k = 0; k < pdu->varBindCount; ++k) {
    const Arcs& arcs = f.names[k];
    const SnmpOid& name = pdu->varBinds[k].name;
    // The record keeps the low 16 bits of each arc, or with
    // SNMP_DEC_MARKWIDE the arcs before the first wide one.
    if (name.count > arcs.size()) return Verdict::kInconsistent;
    for (uint32_t i = 0; i < name.count; ++i) {
      if (arcs[i] != 0xFFFFFFFFu && uint16_t(arcs[i]) != name.subIds[i]) {
        return Verdict::kInconsistent;
      }
    }
    const vsnmp::AnswerName got{arcs.data(), uint32_t(arcs.size())};
    if (!matcher.AwaitsBinding(k, got, pdu->varBinds[k].valueType)) return Verdict::kStray;
  }
  return Verdict::kAnswer;
}

// One request in flight: its id, type and names.
struct Awaited {
  int64_t id;
  uint32_t pduType = SNMP_PDU_GET;
  std::vector<Arcs> names;
};

// A table of requests in flight, as a poller keeps one: the request-id
// finds the request, whose names the bindings are held to. Records the
// questions it was asked, in order.
class TableMatcher final : public vsnmp::AnswerMatcher {
 public:
  enum Question : uint8_t { kRequest, kBindings, kBinding };

  explicit TableMatcher(std::vector<Awaited> table) : table_(std::move(table)) {}

  bool AwaitsRequest(int64_t id) override {
    asked_.push_back(kRequest);
    found_ = nullptr;
    for (const Awaited& a : table_) {
      if (a.id == id) found_ = &a;
    }
    return found_ != nullptr;
  }
  bool AwaitsBindings(uint32_t count) override {
    asked_.push_back(kBindings);
    return found_ != nullptr && count == found_->names.size();
  }
  bool AwaitsBinding(uint32_t index, const vsnmp::AnswerName& name, uint8_t tag) override {
    asked_.push_back(kBinding);
    if (found_ == nullptr || index >= found_->names.size()) return false;
    const Arcs& asked = found_->names[index];
    return vsnmp::SNMPAnswerNameFits(found_->pduType, asked.data(), uint32_t(asked.size()),
                                     name, tag);
  }

  const Awaited* found() const { return found_; }
  const std::vector<Question>& asked() const { return asked_; }
  void Forget() {
    asked_.clear();
    found_ = nullptr;
  }

 private:
  std::vector<Awaited> table_;
  const Awaited* found_ = nullptr;
  std::vector<Question> asked_;
};

}  // namespace answer_oracle

#endif  // VANTSNMP_TESTS_CODEC_ANSWER_ORACLE_H
