#include "agent/responder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "agent/ber_append.h"
#include "agent/ber_read.h"

namespace vsnmp::agent {

namespace {

constexpr uint8_t kErrTooBig = 1;
constexpr uint8_t kErrNoSuchName = 2;
constexpr uint8_t kErrBadValue = 3;
constexpr uint8_t kErrReadOnly = 4;
// DisplayString and the other strings of the system group hold 255 octets.
constexpr size_t kMaxStringSet = 255;

// The value types the library's encoder writes. The agent sees only the
// public interface, so it asks the encoder itself, once, rather than keep
// a copy of the encoder's set that could drift from it.
bool Encodable(uint8_t type) {
  static const std::array<bool, 256> encodable = [] {
    std::array<bool, 256> table{};
    auto pdu = std::make_unique<SnmpPdu>();
    pdu->pduType = SNMP_PDU_RESPONSE;
    pdu->varBindCount = 1;
    SnmpVarBind& vb = pdu->varBinds[0];
    vb.name.count = 2;
    vb.name.subIds[0] = 43;
    vb.oidValue = vb.name;
    uint8_t buffer[64];
    for (uint32_t t = 0; t < table.size(); ++t) {
      vb.valueType = static_cast<uint8_t>(t);
      uint8_t* start = nullptr;
      uint16_t length = 0;
      table[t] = SnmpEncode(pdu.get(), buffer, sizeof buffer, &start, &length) != SNMP_ERR_BADTYPE;
    }
    return table;
  }();
  return encodable[type];
}

// Minimal two's-complement contents of an INTEGER.
std::vector<uint8_t> SignedOctets(int32_t value) {
  std::vector<uint8_t> out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
  while (out.size() > 1 && ((out[0] == 0x00 && !(out[1] & 0x80)) ||
                            (out[0] == 0xFF && (out[1] & 0x80)))) {
    out.erase(out.begin());
  }
  return out;
}

// Minimal contents of an unsigned value, with the leading zero octet that
// keeps a top bit from reading as a sign.
std::vector<uint8_t> UnsignedOctets(uint32_t value) {
  std::vector<uint8_t> out{0};
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
  while (out.size() > 1 && out[0] == 0x00 && !(out[1] & 0x80)) out.erase(out.begin());
  return out;
}

// Where the request-id element of a message lies: [*start, *start + *size).
bool FindRequestId(const uint8_t* data, size_t size, size_t* start,
                   size_t* elementSize) {
  uint8_t tag = 0;
  size_t header = 0, length = 0, pos = 0;
  if (!ReadTlv(data, size, pos, &tag, &header, &length) || tag != 0x30) return false;
  pos += header;
  for (int skip = 0; skip < 2; ++skip) {  // version, community
    if (!ReadTlv(data, size, pos, &tag, &header, &length)) return false;
    pos += header + length;
  }
  if (!ReadTlv(data, size, pos, &tag, &header, &length) ||
      (tag & 0xF0) != 0xA0) {
    return false;
  }
  pos += header;
  if (!ReadTlv(data, size, pos, &tag, &header, &length) || tag != 0x02) return false;
  *start = pos;
  *elementSize = header + length;
  return true;
}

// The names of a request's bindings as they were sent, arcs above 65535
// included. False for a message that is not laid out as a request.
bool ReadRequestNames(const uint8_t* data, size_t size, std::vector<Arcs>* names) {
  size_t idStart = 0, idSize = 0;
  if (!FindRequestId(data, size, &idStart, &idSize)) return false;
  size_t pos = idStart + idSize;
  uint8_t tag = 0;
  size_t header = 0, length = 0;
  for (int skip = 0; skip < 2; ++skip) {  // error-status, error-index
    if (!ReadTlv(data, size, pos, &tag, &header, &length)) return false;
    pos += header + length;
  }
  if (!ReadTlv(data, size, pos, &tag, &header, &length) || tag != 0x30) return false;
  const size_t end = pos + header + length;
  pos += header;
  names->clear();
  while (pos < end) {
    if (!ReadTlv(data, end, pos, &tag, &header, &length) || tag != 0x30) return false;
    const size_t next = pos + header + length;
    size_t inner = pos + header;
    if (!ReadTlv(data, next, inner, &tag, &header, &length) || tag != 0x06) return false;
    Arcs arcs;
    if (!ReadArcs(data + inner + header, length, &arcs)) return false;
    names->push_back(arcs);
    pos = next;
  }
  return true;
}

// The record keeps 16 bits of a request-id, but managers such as the
// net-snmp tools draw 31-bit ones and take only an answer that repeats
// theirs exactly: the answer gets the request's own request-id element.
std::vector<uint8_t> WithRequestId(const std::vector<uint8_t>& answer,
                                   const std::vector<uint8_t>& requestId) {
  size_t idStart = 0, idSize = 0;
  if (requestId.empty() ||
      !FindRequestId(answer.data(), answer.size(), &idStart, &idSize)) {
    return answer;
  }
  uint8_t tag = 0;
  size_t outerHeader = 0, outerLength = 0;
  ReadTlv(answer.data(), answer.size(), 0, &tag, &outerHeader, &outerLength);
  // version and community, then the PDU header, then its contents.
  size_t pos = outerHeader;
  size_t header = 0, length = 0;
  for (int skip = 0; skip < 2; ++skip) {
    ReadTlv(answer.data(), answer.size(), pos, &tag, &header, &length);
    pos += header + length;
  }
  const size_t pduStart = pos;
  uint8_t pduTag = 0;
  ReadTlv(answer.data(), answer.size(), pduStart, &pduTag, &header, &length);
  const size_t pduEnd = pduStart + header + length;

  std::vector<uint8_t> pduContents(requestId);
  pduContents.insert(pduContents.end(), answer.begin() + idStart + idSize,
                     answer.begin() + pduEnd);
  std::vector<uint8_t> message(answer.begin() + outerHeader,
                               answer.begin() + pduStart);
  AppendTlv(&message, pduTag, pduContents);
  std::vector<uint8_t> whole;
  AppendTlv(&whole, 0x30, message);
  return whole;
}

// A well-formed GetResponse of exactly `size` bytes (above 1024) that
// answers the request: a reader with room for it would take it.
std::vector<uint8_t> OversizedAnswer(const SnmpPdu& request,
                                     const std::vector<uint8_t>& requestId,
                                     size_t size) {
  auto build = [&](size_t padding) {
    std::vector<uint8_t> name;
    const SnmpOid& oid = request.varBindCount > 0 ? request.varBinds[0].name
                                                  : SnmpOid{};
    for (uint16_t i = 0; i < oid.count; ++i) {
      const uint16_t sub = oid.subIds[i];
      if (sub >= 0x4000) name.push_back(static_cast<uint8_t>(0x80 | (sub >> 14)));
      if (sub >= 0x80) name.push_back(static_cast<uint8_t>(0x80 | ((sub >> 7) & 0x7F)));
      name.push_back(static_cast<uint8_t>(sub & 0x7F));
    }
    if (name.empty()) name = {43, 6, 1};
    std::vector<uint8_t> binding;
    AppendTlv(&binding, 0x06, name);
    AppendTlv(&binding, 0x04, std::vector<uint8_t>(padding, 'x'));
    std::vector<uint8_t> list, pdu, message, whole;
    AppendTlv(&list, 0x30, binding);
    if (requestId.empty()) {
      AppendTlv(&pdu, 0x02, {static_cast<uint8_t>(request.requestId >> 8),
                             static_cast<uint8_t>(request.requestId)});
    } else {
      pdu.insert(pdu.end(), requestId.begin(), requestId.end());
    }
    AppendTlv(&pdu, 0x02, {0});
    AppendTlv(&pdu, 0x02, {0});
    AppendTlv(&pdu, 0x30, list);
    AppendTlv(&message, 0x02, {0});
    AppendTlv(&message, 0x04,
              std::vector<uint8_t>(request.community,
                                   request.community + std::strlen(request.community)));
    AppendTlv(&message, SNMP_PDU_RESPONSE, pdu);
    AppendTlv(&whole, 0x30, message);
    return whole;
  };
  std::vector<uint8_t> first = build(size);
  const size_t overhead = first.size() - size;
  return build(size - overhead);
}

}  // namespace

Responder::Responder()
    : request_(std::make_unique<SnmpPdu>()), response_(std::make_unique<SnmpPdu>()) {}

Responder::~Responder() = default;

int32_t Responder::Read(const uint8_t* data, size_t size, bool truncated) {
  const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF));
  // The marks say when a name had an arc above 65535; it is then read
  // again from the message in full.
  status_ = truncated ? SNMP_ERR_TOOBIG
                      : SnmpDecode(data, length, request_.get(), 1, SNMP_DEC_MARKWIDE);
  requestIdElement_.clear();
  size_t idStart = 0, idSize = 0;
  if (!truncated && FindRequestId(data, size, &idStart, &idSize)) {
    requestIdElement_.assign(data + idStart, data + idStart + idSize);
  }
  bool wideRequest = false;
  for (uint8_t i = 0; i < request_->varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    AssignArcs(request_->varBinds[i].name, &requestKeys_[i]);
    wideRequest = wideRequest || request_->varBinds[i].status == SNMP_ERR_WIDENAME;
  }
  if (wideRequest && !truncated) {
    std::vector<Arcs> names;
    if (ReadRequestNames(data, size, &names) && names.size() == request_->varBindCount) {
      for (size_t i = 0; i < names.size(); ++i) requestKeys_[i] = names[i];
    }
  }
  // The record cannot hold all of an SNMPv2c request (a GetBulk of many
  // names, a Counter64 value), so its decoder's verdict does not decide.
  v2c_ = !truncated && V2cRead(data, size, &v2cRequest_);
  if (v2c_) {
    SnmpPdu& r = *request_;
    r.version = 1;
    r.pduType = v2cRequest_.pduType;
    const size_t n = std::min(v2cRequest_.community.size(), sizeof r.community - 1);
    std::memcpy(r.community, v2cRequest_.community.data(), n);
    r.community[n] = '\0';
    int64_t id = 0;
    const std::vector<uint8_t>& element = v2cRequest_.requestId;
    if (element.size() > 2) ReadSigned(element.data() + 2, element.size() - 2, &id);
    r.requestId = static_cast<uint16_t>(id);
    r.varBindCount = static_cast<uint8_t>(std::min<size_t>(v2cRequest_.count, SNMP_MAX_VARBINDS));
  }
  return status_;
}

bool Responder::Answerable() const {
  if (v2c_) {
    const uint8_t t = v2cRequest_.pduType;
    return t == SNMP_PDU_GET || t == SNMP_PDU_GETNEXT || t == SNMP_PDU_SET || t == kPduGetBulk;
  }
  if (status_ != SNMP_OK && !SNMP_IS_AGENT_CLASS(status_)) return false;
  // Versions other than SNMPv1 and SNMPv2c are dropped unanswered, as is
  // an SNMPv1 GetBulk, which that version does not have.
  if (request_->version != 0) return false;
  return request_->pduType == SNMP_PDU_GET || request_->pduType == SNMP_PDU_GETNEXT ||
         request_->pduType == SNMP_PDU_SET;
}

// The header and the bindings in use: the other 20 kB of the record are
// not read by the encoder.
void Responder::CopyRequest() {
  std::memcpy(response_.get(), request_.get(), offsetof(SnmpPdu, varBinds));
  const size_t count = std::min<size_t>(request_->varBindCount, SNMP_MAX_VARBINDS);
  std::memcpy(response_->varBinds, request_->varBinds, count * sizeof(SnmpVarBind));
  for (size_t i = 0; i < count; ++i) {
    answerKeys_[i] = requestKeys_[i];
    answerWideValue_[i].clear();
  }
}

// True when the answer holds what the library's records cannot: a name
// or value identifier with an arc above 65535, or an Opaque value.
bool Responder::NeedsOwnEncoding() const {
  for (uint8_t i = 0; i < response_->varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    if (AnyWide(answerKeys_[i]) || !answerWideValue_[i].empty() ||
        response_->varBinds[i].valueType == SNMP_TYPE_OPAQUE) {
      return true;
    }
  }
  return false;
}

void Responder::FillValue(SnmpVarBind* vb, const MibEntry& e) const {
  const Variable& v = e.v;
  vb->valueType = v.type;
  vb->intValue = v.intValue;
  if (e.uptime) {
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_)
            .count() / 10;
    vb->intValue = static_cast<uint32_t>(hundredths);
  }
  const size_t n = std::min<size_t>(v.bytes.size(), SNMP_VALUE_TEXT_SIZE - 1);
  std::memcpy(vb->valueText, v.bytes.data(), n);
  vb->valueText[n] = '\0';
  vb->valueLen = static_cast<uint16_t>(n);
  vb->oidValue = v.oidValue;
  std::memcpy(vb->ipAddr, v.ip, 4);
}

void Responder::EncodeOwn(std::vector<uint8_t>* out) const {
  std::vector<uint8_t> list;
  for (uint8_t i = 0; i < response_->varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    const SnmpVarBind& vb = response_->varBinds[i];
    std::vector<uint8_t> binding, contents;
    AppendArcs(&contents, answerKeys_[i]);
    AppendTlv(&binding, 0x06, contents);
    contents.clear();
    switch (vb.valueType) {
      case SNMP_TYPE_INTEGER:
        contents = SignedOctets(static_cast<int32_t>(vb.intValue));
        break;
      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
        contents = UnsignedOctets(vb.intValue);
        break;
      case SNMP_TYPE_NULL:
        break;
      case SNMP_TYPE_OID:
        AppendArcs(&contents, answerWideValue_[i].empty() ? ArcsOf(vb.oidValue)
                                                         : answerWideValue_[i]);
        break;
      case SNMP_TYPE_IPADDRESS:
        contents.assign(vb.ipAddr, vb.ipAddr + 4);
        break;
      default:
        contents.assign(vb.valueText, vb.valueText + std::min<size_t>(vb.valueLen, SNMP_VALUE_TEXT_SIZE - 1));
        break;
    }
    AppendTlv(&binding, vb.valueType, contents);
    AppendTlv(&list, 0x30, binding);
  }
  std::vector<uint8_t> pdu = requestIdElement_;
  if (pdu.empty()) AppendTlv(&pdu, 0x02, UnsignedOctets(response_->requestId));
  AppendTlv(&pdu, 0x02, SignedOctets(response_->errorStatus));
  AppendTlv(&pdu, 0x02, SignedOctets(response_->errorIndex));
  AppendTlv(&pdu, 0x30, list);
  std::vector<uint8_t> message;
  AppendTlv(&message, 0x02, {0});
  AppendTlv(&message, 0x04,
            std::vector<uint8_t>(response_->community,
                                 response_->community + strnlen(response_->community, sizeof response_->community)));
  AppendTlv(&message, SNMP_PDU_RESPONSE, pdu);
  out->clear();
  AppendTlv(out, 0x30, message);
}

// The answer in `response`: through the library's encoder where it can
// make it, else the agent's own (wide arcs, Opaque, or more than 1024
// bytes when the limit allows that).
bool Responder::EncodeAnswer(std::vector<uint8_t>* out, int32_t* status, int limit) {
  if (!NeedsOwnEncoding()) {
    if (Encode(response_.get(), out, status)) return true;
    if (*status != SNMP_ERR_TOOBIG || limit <= SNMP_MAX_MESSAGE) return false;
  }
  *status = SNMP_OK;
  EncodeOwn(out);
  return true;
}

bool Responder::Encode(SnmpPdu* pdu, std::vector<uint8_t>* out,
                         int32_t* status) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  *status = SnmpEncode(pdu, buffer, sizeof(buffer), &start, &length);
  if (*status != SNMP_OK) return false;
  out->assign(start, start + length);
  if (pdu->requestId == request_->requestId) {
    size_t idStart = 0, idSize = 0;
    const bool same =
        FindRequestId(out->data(), out->size(), &idStart, &idSize) &&
        idSize == requestIdElement_.size() &&
        std::equal(requestIdElement_.begin(), requestIdElement_.end(),
                   out->begin() + static_cast<std::ptrdiff_t>(idStart));
    if (!same) *out = WithRequestId(*out, requestIdElement_);
  }
  return true;
}

// Fills `response` from `request` and the table; false when the request
// must be answered with an error, which BuildResponse then also sets.
bool Responder::BuildResponse(const Faults& faults, MibTable* table,
                              bool setsAllowed, const MibEntry* own) {
  CopyRequest();
  response_->pduType = SNMP_PDU_RESPONSE;
  response_->errorStatus = 0;
  response_->errorIndex = 0;
  const uint8_t count = request_->varBindCount;

  auto fail = [&](uint8_t status, uint8_t index) {
    // RFC 1157: the answer to a refused request is the request itself with
    // the error-status and error-index set.
    CopyRequest();
    response_->pduType = SNMP_PDU_RESPONSE;
    response_->errorStatus = status;
    response_->errorIndex = index;
    for (uint8_t i = 0; i < count; ++i) {
      if (!Encodable(response_->varBinds[i].valueType)) {
        response_->varBinds[i].valueType = SNMP_TYPE_NULL;
      }
    }
    return false;
  };

  const int tooBigAbove = faults.tooBigAboveBindings.load();
  if (tooBigAbove > 0 && count > tooBigAbove) return fail(kErrTooBig, 0);

  auto stand = [own](const MibEntry* e) {
    return e != nullptr && own != nullptr && e->key == own->key ? own : e;
  };
  // An SNMPv1 manager cannot read a Counter64: the agent acts as if it
  // were not there, as RFC 3584 has SNMPv1 served.
  auto findExact = [&](const Arcs& name) -> const MibEntry* {
    const MibEntry* e = table->FindExact(name);
    return e != nullptr && e->v.type == kTypeCounter64 ? nullptr : stand(e);
  };
  auto findNext = [&](const Arcs& name) {
    const MibEntry* e = table->FindNext(name);
    while (e != nullptr && e->v.type == kTypeCounter64) e = table->FindNext(e->key);
    return stand(e);
  };
  if (request_->pduType == SNMP_PDU_GET) {
    for (uint8_t i = 0; i < count; ++i) {
      const MibEntry* e = findExact(requestKeys_[i]);
      if (e == nullptr) return fail(kErrNoSuchName, static_cast<uint8_t>(i + 1));
      FillValue(&response_->varBinds[i], *e);
      answerWideValue_[i] = e->v.wideValue;
    }
    return true;
  }
  if (request_->pduType == SNMP_PDU_GETNEXT) {
    for (uint8_t i = 0; i < count; ++i) {
      const MibEntry* next = findNext(requestKeys_[i]);
      if (next == nullptr) return fail(kErrNoSuchName, static_cast<uint8_t>(i + 1));
      response_->varBinds[i].name = next->v.name;
      answerKeys_[i] = next->key;
      FillValue(&response_->varBinds[i], *next);
      answerWideValue_[i] = next->v.wideValue;
    }
    return true;
  }
  // SetRequest: every binding is checked before any is applied, so that
  // the variables change as if at once or not at all.
  for (uint8_t i = 0; i < count; ++i) {
    const SnmpVarBind& vb = request_->varBinds[i];
    const MibEntry* e = findExact(requestKeys_[i]);
    const uint8_t index = static_cast<uint8_t>(i + 1);
    if (e == nullptr) return fail(kErrNoSuchName, index);
    if (!setsAllowed || !e->v.writable) return fail(kErrReadOnly, index);
    if (vb.valueType != e->v.type) return fail(kErrBadValue, index);
    if (vb.valueType == SNMP_TYPE_OCTETSTRING && vb.valueLen > kMaxStringSet) {
      return fail(kErrBadValue, index);
    }
  }
  for (uint8_t i = 0; i < count; ++i) {
    const SnmpVarBind& vb = request_->varBinds[i];
    MibEntry e = *table->FindExact(requestKeys_[i]);
    e.uptime = false;
    e.v.intValue = vb.intValue;
    e.v.bytes.assign(vb.valueText, vb.valueText + vb.valueLen);
    e.v.oidValue = vb.oidValue;
    std::memcpy(e.v.ip, vb.ipAddr, 4);
    table->Put(e);
  }
  return true;
}

bool Responder::AnswerV2c(const Faults& faults, MibTable* table, bool setsAllowed,
                          const MibEntry* own, Datagrams* out) {
  V2cContext context;
  context.table = table;
  context.setsAllowed = setsAllowed;
  context.own = own;
  context.uptime = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() /
      10);
  context.limit = static_cast<size_t>(std::max(0, faults.maxAnswerSize.load()));
  context.tooBigAboveBindings = faults.tooBigAboveBindings.load();
  std::vector<uint8_t> answer;
  if (!v2cResponder_.Answer(v2cRequest_, context, &answer)) return false;
  if (faults.wrongIdFirst.load()) {
    int64_t id = 0;
    const std::vector<uint8_t>& element = v2cRequest_.requestId;
    ReadSigned(element.data() + 2, element.size() - 2, &id);
    std::vector<uint8_t> other;
    AppendSigned(&other, 0x02, (id + 1) & 0x7FFFFFFF);
    std::vector<uint8_t> decoy;
    if (v2cResponder_.Reencode(v2cRequest_, other, &decoy)) out->push_back(std::move(decoy));
  }
  out->push_back(answer);
  if (faults.answerTwice.load()) out->push_back(answer);
  return true;
}

bool Responder::Answer(const Faults& faults, MibTable* table, bool setsAllowed,
                       const MibEntry* own, Datagrams* out) {
  if (faults.oversized.load()) {
    out->push_back(OversizedAnswer(*request_, requestIdElement_, 1500));
    return true;
  }
  if (faults.garbage.load()) {
    // A SEQUENCE that claims more bytes than follow: no reader can take it.
    out->push_back({0x30, 0x20, 0x02, 0x01, 0x00});
    return true;
  }
  if (v2c_) return AnswerV2c(faults, table, setsAllowed, own, out);
  BuildResponse(faults, table, setsAllowed, own);
  std::vector<uint8_t> answer;
  int32_t status = SNMP_OK;
  const int limit = faults.maxAnswerSize.load();
  const bool encoded = EncodeAnswer(&answer, &status, limit);
  if (!encoded || static_cast<int>(answer.size()) > limit) {
    if (encoded || status == SNMP_ERR_TOOBIG) {
      CopyRequest();
      response_->pduType = SNMP_PDU_RESPONSE;
      response_->errorStatus = kErrTooBig;
      response_->errorIndex = 0;
      for (uint8_t i = 0; i < response_->varBindCount; ++i) {
        if (!Encodable(response_->varBinds[i].valueType)) {
          response_->varBinds[i].valueType = SNMP_TYPE_NULL;
        }
      }
      if (!EncodeAnswer(&answer, &status, limit)) return false;
    } else {
      return false;
    }
  }
  if (faults.wrongIdFirst.load()) {
    SnmpPdu& wrong = *response_;
    const uint16_t id = wrong.requestId;
    wrong.requestId = static_cast<uint16_t>((id + 1) & 0x7FFF);
    std::vector<uint8_t> decoy;
    if (Encode(&wrong, &decoy, &status)) out->push_back(std::move(decoy));
    wrong.requestId = id;
  }
  out->push_back(answer);
  if (faults.answerTwice.load()) out->push_back(answer);
  return true;
}
}  // namespace vsnmp::agent
