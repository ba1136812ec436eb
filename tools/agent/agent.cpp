// The test agent: one thread, one UDP socket, a sorted table of variables.
// Requests are decoded and answers encoded with the library's own codec;
// only the deliberately broken answers of the fault knobs are made by hand.
#include "agent/agent.h"
#include "agent/faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

namespace vsnmp::agent {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kErrTooBig = 1;
constexpr uint8_t kErrNoSuchName = 2;
constexpr uint8_t kErrBadValue = 3;
constexpr uint8_t kErrReadOnly = 4;
// DisplayString and the other strings of the system group hold 255 octets.
constexpr size_t kMaxStringSet = 255;
// How long the serving thread sleeps at most before it looks at the stop
// flag again.
constexpr int kPollSliceMs = 5;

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

using Arcs = std::vector<uint32_t>;

// Into an existing vector, so that the serving loop reuses its storage.
void AssignArcs(const SnmpOid& oid, Arcs* out) {
  const uint16_t n = std::min<uint16_t>(oid.count, SNMP_MAX_SUBIDS);
  out->assign(oid.subIds, oid.subIds + n);
}

Arcs ArcsOf(const SnmpOid& oid) {
  Arcs arcs;
  AssignArcs(oid, &arcs);
  return arcs;
}

bool AnyWide(const Arcs& arcs) {
  return std::any_of(arcs.begin(), arcs.end(), [](uint32_t a) { return a > 0xFFFF; });
}

struct Entry {
  Variable v;
  bool uptime = false;  // sysUpTime: the value is the time since Start
  Arcs key;             // the name in full: wideName, or name's elements
};

struct PendingDatagram {
  Clock::time_point due;
  std::vector<uint8_t> bytes;
  sockaddr_in to;
  int fd = -1;  // the socket to send from; -1: the agent's
};

// Forward BER for the hand-made oversized answer.
void AppendTlv(std::vector<uint8_t>* out, uint8_t tag,
               const std::vector<uint8_t>& contents) {
  out->push_back(tag);
  const size_t n = contents.size();
  if (n < 0x80) {
    out->push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xFF) {
    out->push_back(0x81);
    out->push_back(static_cast<uint8_t>(n));
  } else {
    out->push_back(0x82);
    out->push_back(static_cast<uint8_t>(n >> 8));
    out->push_back(static_cast<uint8_t>(n));
  }
  out->insert(out->end(), contents.begin(), contents.end());
}

// Base-128 contents octets of an OBJECT IDENTIFIER.
void AppendArcs(std::vector<uint8_t>* out, const Arcs& arcs) {
  for (uint32_t v : arcs) {
    int top = 0;
    while (top < 4 && (v >> (7 * (top + 1))) != 0) ++top;
    for (int k = top; k >= 0; --k) {
      out->push_back(static_cast<uint8_t>(((v >> (7 * k)) & 0x7F) | (k != 0 ? 0x80 : 0)));
    }
  }
}

// The contents octets back into sub-identifiers of up to 32 bits.
bool ReadArcs(const uint8_t* c, size_t n, Arcs* out) {
  out->clear();
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    v = (v << 7) | (c[i] & 0x7Fu);
    if (v > UINT32_MAX) return false;
    if ((c[i] & 0x80) == 0) {
      out->push_back(static_cast<uint32_t>(v));
      v = 0;
    } else if (i + 1 == n) {
      return false;
    }
  }
  return true;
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

// One element's header at data[pos]: its tag, the size of tag and length
// octets, and the contents' length, all proved to lie within size.
bool ReadTlv(const uint8_t* data, size_t size, size_t pos, uint8_t* tag,
             size_t* header, size_t* length) {
  if (pos + 2 > size) return false;
  *tag = data[pos];
  size_t n = data[pos + 1];
  size_t h = 2;
  if (n & 0x80) {
    const size_t octets = n & 0x7F;
    if (octets == 0 || octets > 4 || pos + 2 + octets > size) return false;
    n = 0;
    for (size_t i = 0; i < octets; ++i) n = (n << 8) | data[pos + 2 + i];
    h += octets;
  }
  if (pos + h + n > size) return false;
  *header = h;
  *length = n;
  return true;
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

bool ParseDottedArcs(const std::string& text, std::vector<uint32_t>* out) {
  if (out == nullptr) return false;
  std::vector<uint32_t> arcs;
  size_t i = 0;
  if (!text.empty() && text[0] == '.') i = 1;
  while (i <= text.size()) {
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
    uint64_t arc = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      arc = arc * 10 + static_cast<uint64_t>(text[i] - '0');
      if (arc > UINT32_MAX) return false;
      ++i;
    }
    arcs.push_back(static_cast<uint32_t>(arc));
    if (i == text.size()) break;
    if (text[i] != '.') return false;
    ++i;
  }
  if (arcs.size() < 2 || arcs.size() > 129) return false;
  if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  const uint64_t first = uint64_t{arcs[0]} * 40 + arcs[1];
  if (first > UINT32_MAX) return false;
  std::vector<uint32_t> elements{static_cast<uint32_t>(first)};
  elements.insert(elements.end(), arcs.begin() + 2, arcs.end());
  *out = elements;
  return true;
}

// The narrow form is the wide one with every element within 16 bits and at
// most as many elements as the record holds.
bool ParseDottedOid(const std::string& text, SnmpOid* out) {
  if (out == nullptr) return false;
  std::vector<uint32_t> elements;
  if (!ParseDottedArcs(text, &elements)) return false;
  if (elements.size() > SNMP_MAX_SUBIDS) return false;
  SnmpOid oid{};
  for (const uint32_t element : elements) {
    if (element > 0xFFFF) return false;
    oid.subIds[oid.count++] = static_cast<uint16_t>(element);
  }
  *out = oid;
  return true;
}

struct Agent::Impl {
  Faults faults;

  mutable std::mutex tableLock;
  std::vector<Entry> table;  // sorted by name
  std::string community;

  mutable std::mutex receivedLock;
  std::vector<Reception> received;
  size_t receivedCount = 0;

  std::thread server;
  std::atomic<bool> stopping{false};
  std::atomic<uint16_t> port{0};
  int fd = -1;
  Clock::time_point started;

  // Owned by the serving thread alone.
  SnmpPdu request{};
  SnmpPdu response{};
  std::vector<uint8_t> requestIdElement;  // the request's, as it came
  std::deque<PendingDatagram> pending;

  // Names in full, wide arcs included, for the answer the agent encodes
  // itself; a binding's value identifier likewise when it is wide.
  Arcs requestKeys[SNMP_MAX_VARBINDS];
  Arcs answerKeys[SNMP_MAX_VARBINDS];
  Arcs answerWideValue[SNMP_MAX_VARBINDS];

  void PutLocked(const Entry& added) {
    Entry e = added;
    e.key = e.v.wideName.empty() ? ArcsOf(e.v.name) : e.v.wideName;
    // std::vector orders element by element, a prefix first: the order of
    // identifiers.
    auto it = std::lower_bound(table.begin(), table.end(), e,
                               [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (it != table.end() && it->key == e.key) {
      *it = e;
    } else {
      table.insert(it, e);
    }
  }

  // The header and the bindings in use: the other 20 kB of the record are
  // not read by the encoder.
  void CopyRequest() {
    std::memcpy(&response, &request, offsetof(SnmpPdu, varBinds));
    const size_t count = std::min<size_t>(request.varBindCount, SNMP_MAX_VARBINDS);
    std::memcpy(response.varBinds, request.varBinds, count * sizeof(SnmpVarBind));
    for (size_t i = 0; i < count; ++i) {
      answerKeys[i] = requestKeys[i];
      answerWideValue[i].clear();
    }
  }

  // True when the answer holds what the library's records cannot: a name
  // or value identifier with an arc above 65535, or an Opaque value.
  bool NeedsOwnEncoding() const {
    for (uint8_t i = 0; i < response.varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
      if (AnyWide(answerKeys[i]) || !answerWideValue[i].empty() ||
          response.varBinds[i].valueType == SNMP_TYPE_OPAQUE) {
        return true;
      }
    }
    return false;
  }
  void EncodeOwn(std::vector<uint8_t>* out) const;

  void Serve();
  void Handle(const uint8_t* data, size_t size, bool truncated,
              const sockaddr_in& from, Clock::time_point when);
  bool Answer(std::vector<std::vector<uint8_t>>* out);
  bool BuildResponse();
  void FillValue(SnmpVarBind* vb, const Entry& e) const;
  bool Encode(SnmpPdu* pdu, std::vector<uint8_t>* out, int32_t* status);
  bool EncodeAnswer(std::vector<uint8_t>* out, int32_t* status, int limit);
  void SendDue(Clock::time_point now);
};

void Agent::Impl::FillValue(SnmpVarBind* vb, const Entry& e) const {
  const Variable& v = e.v;
  vb->valueType = v.type;
  vb->intValue = v.intValue;
  if (e.uptime) {
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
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

void Agent::Impl::EncodeOwn(std::vector<uint8_t>* out) const {
  std::vector<uint8_t> list;
  for (uint8_t i = 0; i < response.varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    const SnmpVarBind& vb = response.varBinds[i];
    std::vector<uint8_t> binding, contents;
    AppendArcs(&contents, answerKeys[i]);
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
        AppendArcs(&contents, answerWideValue[i].empty() ? ArcsOf(vb.oidValue)
                                                         : answerWideValue[i]);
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
  std::vector<uint8_t> pdu = requestIdElement;
  if (pdu.empty()) AppendTlv(&pdu, 0x02, UnsignedOctets(response.requestId));
  AppendTlv(&pdu, 0x02, SignedOctets(response.errorStatus));
  AppendTlv(&pdu, 0x02, SignedOctets(response.errorIndex));
  AppendTlv(&pdu, 0x30, list);
  std::vector<uint8_t> message;
  AppendTlv(&message, 0x02, {0});
  AppendTlv(&message, 0x04,
            std::vector<uint8_t>(response.community,
                                 response.community + strnlen(response.community, sizeof response.community)));
  AppendTlv(&message, SNMP_PDU_RESPONSE, pdu);
  out->clear();
  AppendTlv(out, 0x30, message);
}

// The answer in `response`: through the library's encoder where it can
// make it, else the agent's own (wide arcs, Opaque, or more than 1024
// bytes when the limit allows that).
bool Agent::Impl::EncodeAnswer(std::vector<uint8_t>* out, int32_t* status, int limit) {
  if (!NeedsOwnEncoding()) {
    if (Encode(&response, out, status)) return true;
    if (*status != SNMP_ERR_TOOBIG || limit <= SNMP_MAX_MESSAGE) return false;
  }
  *status = SNMP_OK;
  EncodeOwn(out);
  return true;
}

bool Agent::Impl::Encode(SnmpPdu* pdu, std::vector<uint8_t>* out,
                         int32_t* status) {
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  *status = SnmpEncode(pdu, buffer, sizeof(buffer), &start, &length);
  if (*status != SNMP_OK) return false;
  out->assign(start, start + length);
  if (pdu->requestId == request.requestId) {
    size_t idStart = 0, idSize = 0;
    const bool same =
        FindRequestId(out->data(), out->size(), &idStart, &idSize) &&
        idSize == requestIdElement.size() &&
        std::equal(requestIdElement.begin(), requestIdElement.end(),
                   out->begin() + static_cast<std::ptrdiff_t>(idStart));
    if (!same) *out = WithRequestId(*out, requestIdElement);
  }
  return true;
}

// Fills `response` from `request` and the table; false when the request
// must be answered with an error, which BuildResponse then also sets.
bool Agent::Impl::BuildResponse() {
  CopyRequest();
  response.pduType = SNMP_PDU_RESPONSE;
  response.errorStatus = 0;
  response.errorIndex = 0;
  const uint8_t count = request.varBindCount;

  auto fail = [&](uint8_t status, uint8_t index) {
    // RFC 1157: the answer to a refused request is the request itself with
    // the error-status and error-index set.
    CopyRequest();
    response.pduType = SNMP_PDU_RESPONSE;
    response.errorStatus = status;
    response.errorIndex = index;
    for (uint8_t i = 0; i < count; ++i) {
      if (!Encodable(response.varBinds[i].valueType)) {
        response.varBinds[i].valueType = SNMP_TYPE_NULL;
      }
    }
    return false;
  };

  const int tooBigAbove = faults.tooBigAboveBindings.load();
  if (tooBigAbove > 0 && count > tooBigAbove) return fail(kErrTooBig, 0);

  std::lock_guard<std::mutex> guard(tableLock);
  auto findExact = [&](const Arcs& name) -> const Entry* {
    for (const Entry& e : table) {
      if (e.key == name) return &e;
      if (name < e.key) break;
    }
    return nullptr;
  };
  if (request.pduType == SNMP_PDU_GET) {
    for (uint8_t i = 0; i < count; ++i) {
      const Entry* e = findExact(requestKeys[i]);
      if (e == nullptr) return fail(kErrNoSuchName, static_cast<uint8_t>(i + 1));
      FillValue(&response.varBinds[i], *e);
      answerWideValue[i] = e->v.wideValue;
    }
    return true;
  }
  if (request.pduType == SNMP_PDU_GETNEXT) {
    for (uint8_t i = 0; i < count; ++i) {
      const Entry* next = nullptr;
      for (const Entry& e : table) {
        if (requestKeys[i] < e.key) {
          next = &e;
          break;
        }
      }
      if (next == nullptr) return fail(kErrNoSuchName, static_cast<uint8_t>(i + 1));
      response.varBinds[i].name = next->v.name;
      answerKeys[i] = next->key;
      FillValue(&response.varBinds[i], *next);
      answerWideValue[i] = next->v.wideValue;
    }
    return true;
  }
  // SetRequest: every binding is checked before any is applied, so that
  // the variables change as if at once or not at all.
  for (uint8_t i = 0; i < count; ++i) {
    const SnmpVarBind& vb = request.varBinds[i];
    const Entry* e = findExact(requestKeys[i]);
    const uint8_t index = static_cast<uint8_t>(i + 1);
    if (e == nullptr) return fail(kErrNoSuchName, index);
    if (!e->v.writable) return fail(kErrReadOnly, index);
    if (vb.valueType != e->v.type) return fail(kErrBadValue, index);
    if (vb.valueType == SNMP_TYPE_OCTETSTRING && vb.valueLen > kMaxStringSet) {
      return fail(kErrBadValue, index);
    }
  }
  for (uint8_t i = 0; i < count; ++i) {
    const SnmpVarBind& vb = request.varBinds[i];
    Entry e = *findExact(requestKeys[i]);
    e.uptime = false;
    e.v.intValue = vb.intValue;
    e.v.bytes.assign(vb.valueText, vb.valueText + vb.valueLen);
    e.v.oidValue = vb.oidValue;
    std::memcpy(e.v.ip, vb.ipAddr, 4);
    PutLocked(e);
  }
  return true;
}

// The datagrams that answer `request`, in the order they go out. False
// when it gets no answer at all.
bool Agent::Impl::Answer(std::vector<std::vector<uint8_t>>* out) {
  if (faults.oversized.load()) {
    out->push_back(OversizedAnswer(request, requestIdElement, 1500));
    return true;
  }
  if (faults.garbage.load()) {
    // A SEQUENCE that claims more bytes than follow: no reader can take it.
    out->push_back({0x30, 0x20, 0x02, 0x01, 0x00});
    return true;
  }
  BuildResponse();
  std::vector<uint8_t> answer;
  int32_t status = SNMP_OK;
  const int limit = faults.maxAnswerSize.load();
  const bool encoded = EncodeAnswer(&answer, &status, limit);
  if (!encoded || static_cast<int>(answer.size()) > limit) {
    if (encoded || status == SNMP_ERR_TOOBIG) {
      CopyRequest();
      response.pduType = SNMP_PDU_RESPONSE;
      response.errorStatus = kErrTooBig;
      response.errorIndex = 0;
      for (uint8_t i = 0; i < response.varBindCount; ++i) {
        if (!Encodable(response.varBinds[i].valueType)) {
          response.varBinds[i].valueType = SNMP_TYPE_NULL;
        }
      }
      if (!EncodeAnswer(&answer, &status, limit)) return false;
    } else {
      return false;
    }
  }
  if (faults.wrongIdFirst.load()) {
    SnmpPdu& wrong = response;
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

void Agent::Impl::Handle(const uint8_t* data, size_t size, bool truncated,
                         const sockaddr_in& from, Clock::time_point when) {
  Reception r;
  r.when = when;
  r.size = size;
  r.fromPort = ntohs(from.sin_port);
  const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF));
  // The marks say when a name had an arc above 65535; it is then read
  // again from the message in full.
  const int32_t status =
      truncated ? SNMP_ERR_TOOBIG : SnmpDecode(data, length, &request, 1, SNMP_DEC_MARKWIDE);
  r.decodeStatus = status;
  requestIdElement.clear();
  size_t idStart = 0, idSize = 0;
  if (!truncated && FindRequestId(data, size, &idStart, &idSize)) {
    requestIdElement.assign(data + idStart, data + idStart + idSize);
  }
  bool wideRequest = false;
  for (uint8_t i = 0; i < request.varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    AssignArcs(request.varBinds[i].name, &requestKeys[i]);
    wideRequest = wideRequest || request.varBinds[i].status == SNMP_ERR_WIDENAME;
  }
  if (wideRequest && !truncated) {
    std::vector<Arcs> names;
    if (ReadRequestNames(data, size, &names) && names.size() == request.varBindCount) {
      for (size_t i = 0; i < names.size(); ++i) requestKeys[i] = names[i];
    }
  }
  r.pduType = request.pduType;
  r.requestId = request.requestId;
  r.varBindCount = request.varBindCount;
  r.community.assign(request.community,
                     strnlen(request.community, sizeof(request.community)));
  {
    std::lock_guard<std::mutex> guard(receivedLock);
    ++receivedCount;
    if (received.size() < kMaxRecorded) received.push_back(r);
  }
  if (status != SNMP_OK && !SNMP_IS_AGENT_CLASS(status)) return;
  // Only SNMPv1 requests are served; other versions are dropped unanswered.
  if (request.version != 0) return;
  if (request.pduType != SNMP_PDU_GET && request.pduType != SNMP_PDU_GETNEXT &&
      request.pduType != SNMP_PDU_SET) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(tableLock);
    if (!community.empty() && community != r.community) return;
  }
  if (faults.silent.load()) return;
  int drop = faults.dropFirst.load();
  while (drop > 0 && !faults.dropFirst.compare_exchange_weak(drop, drop - 1)) {
  }
  if (drop > 0) return;

  std::vector<std::vector<uint8_t>> answers;
  if (faults.echo.load()) {
    answers.emplace_back(data, data + size);
  } else if (!Answer(&answers)) {
    return;
  }
  if (HostileFaults* hostile = faults.hostile.load()) {
    std::vector<Emission> plan;
    hostile->Plan(data, size, answers.back(), &plan);
    for (Emission& e : plan) {
      const int out = hostile->SocketFor(e.source, fd, port.load());
      if (out < 0) continue;
      PendingDatagram p{when + std::chrono::milliseconds(e.delayMs),
                        std::move(e.bytes), from, out};
      // Kept in the order of due times, which the plan's delays mix.
      const auto at = std::upper_bound(
          pending.begin(), pending.end(), p.due,
          [](Clock::time_point due, const PendingDatagram& q) { return due < q.due; });
      pending.insert(at, std::move(p));
    }
    return;
  }
  const int delayMs = faults.delayMs.load();
  if (delayMs <= 0 && pending.empty()) {
    for (const auto& bytes : answers) {
      sendto(fd, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
    return;
  }
  const Clock::time_point due = when + std::chrono::milliseconds(std::max(0, delayMs));
  for (auto& bytes : answers) {
    pending.push_back(PendingDatagram{due, std::move(bytes), from});
  }
}

void Agent::Impl::SendDue(Clock::time_point now) {
  // Answers are queued in the order of their due times only while delayMs
  // stays put; a changed delay may hold a later answer behind an earlier.
  while (!pending.empty() && pending.front().due <= now) {
    const PendingDatagram& p = pending.front();
    sendto(p.fd < 0 ? fd : p.fd, p.bytes.data(), p.bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&p.to), sizeof(p.to));
    pending.pop_front();
  }
}

void Agent::Impl::Serve() {
  std::vector<uint8_t> buffer(65536);
  while (!stopping.load()) {
    int timeoutMs = kPollSliceMs;
    if (!pending.empty()) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                             pending.front().due - Clock::now())
                             .count();
      timeoutMs = static_cast<int>(std::clamp<long long>(until, 0, kPollSliceMs));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready > 0) {
      // Take everything queued, so that each reception's time is close to
      // its arrival even under a burst.
      for (int n = 0; n < 256; ++n) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got =
            recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) break;
        const bool truncated = static_cast<size_t>(got) > buffer.size();
        const size_t size = truncated ? buffer.size() : static_cast<size_t>(got);
        Handle(buffer.data(), size, truncated, from, Clock::now());
      }
    }
    SendDue(Clock::now());
  }
  pending.clear();
}

Agent::Agent() : impl_(std::make_unique<Impl>()) {
  struct Default {
    const char* oid;
    uint8_t type;
    uint32_t number;
    const char* text;
    bool writable;
  } defaults[] = {
      {"1.3.6.1.2.1.1.1.0", SNMP_TYPE_OCTETSTRING, 0, "vsnmp-agent SNMPv1 test agent", false},
      {"1.3.6.1.2.1.1.2.0", SNMP_TYPE_OID, 0, "1.3.6.1.4.1.32473.1", false},
      {"1.3.6.1.2.1.1.3.0", SNMP_TYPE_TIMETICKS, 0, nullptr, false},
      {"1.3.6.1.2.1.1.4.0", SNMP_TYPE_OCTETSTRING, 0, "nobody@localhost", true},
      {"1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETSTRING, 0, "vsnmp-agent", true},
      {"1.3.6.1.2.1.1.6.0", SNMP_TYPE_OCTETSTRING, 0, "loopback", true},
      {"1.3.6.1.2.1.1.7.0", SNMP_TYPE_INTEGER, 72, nullptr, false},
  };
  for (const Default& d : defaults) {
    Entry e;
    ParseDottedOid(d.oid, &e.v.name);
    e.v.type = d.type;
    e.v.intValue = d.number;
    e.v.writable = d.writable;
    if (d.type == SNMP_TYPE_OID) {
      ParseDottedOid(d.text, &e.v.oidValue);
    } else if (d.text != nullptr) {
      e.v.bytes = d.text;
    }
    e.uptime = d.type == SNMP_TYPE_TIMETICKS;
    impl_->PutLocked(e);
  }
  impl_->started = Clock::now();
}

Agent::~Agent() { Stop(); }

bool Agent::Start(uint16_t port) { return StartOn("127.0.0.1", port); }

bool Agent::StartOn(const std::string& address, uint16_t port) {
  if (impl_->server.joinable()) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    close(fd);
    return false;
  }
  socklen_t size = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  impl_->fd = fd;
  impl_->port.store(ntohs(local.sin_port));
  impl_->stopping.store(false);
  impl_->started = Clock::now();
  impl_->server = std::thread([this] { impl_->Serve(); });
  return true;
}

void Agent::Stop() {
  if (!impl_->server.joinable()) return;
  impl_->stopping.store(true);
  impl_->server.join();
  close(impl_->fd);
  impl_->fd = -1;
}

uint16_t Agent::Port() const { return impl_->port.load(); }

bool Agent::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<Entry> loaded;
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
    std::istringstream fields(line);
    std::string oid, type;
    if (!(fields >> oid)) continue;  // blank or comment line
    if (!(fields >> type)) return false;
    Entry e;
    // A name the records can hold is kept as one; a wider one in full.
    auto identifier = [](const std::string& text, SnmpOid* narrow, Arcs* wide) {
      Arcs arcs;
      if (!ParseDottedArcs(text, &arcs)) return false;
      if (AnyWide(arcs) || arcs.size() > SNMP_MAX_SUBIDS) {
        *wide = arcs;
        return true;
      }
      return ParseDottedOid(text, narrow);
    };
    if (!identifier(oid, &e.v.name, &e.v.wideName)) return false;
    std::string value;
    fields >> std::ws;
    if (type == "string" && fields.peek() == '"') {
      fields.get();
      // Without its closing quote getline runs into the end of the line.
      if (!std::getline(fields, value, '"') || fields.eof()) return false;
    } else if (type != "null") {
      if (!(fields >> value)) return false;
    }
    std::string flag;
    if (fields >> flag) {
      if (flag != "rw") return false;
      e.v.writable = true;
    }
    if (fields >> flag) return false;
    auto number = [&](bool isSigned) {
      char* end = nullptr;
      errno = 0;
      if (isSigned) {
        const long long n = std::strtoll(value.c_str(), &end, 10);
        if (n < INT32_MIN || n > INT32_MAX) errno = ERANGE;
        e.v.intValue = static_cast<uint32_t>(static_cast<int32_t>(n));
      } else {
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (n > UINT32_MAX || value[0] == '-') errno = ERANGE;
        e.v.intValue = static_cast<uint32_t>(n);
      }
      return errno == 0 && end != value.c_str() && *end == '\0';
    };
    bool ok = true;
    if (type == "integer") {
      e.v.type = SNMP_TYPE_INTEGER;
      ok = number(true);
    } else if (type == "counter") {
      e.v.type = SNMP_TYPE_COUNTER;
      ok = number(false);
    } else if (type == "gauge") {
      e.v.type = SNMP_TYPE_GAUGE;
      ok = number(false);
    } else if (type == "timeticks") {
      e.v.type = SNMP_TYPE_TIMETICKS;
      ok = number(false);
    } else if (type == "string") {
      e.v.type = SNMP_TYPE_OCTETSTRING;
      e.v.bytes = value;
      ok = value.size() < SNMP_VALUE_TEXT_SIZE;
    } else if (type == "hex" || type == "opaque") {
      e.v.type = type == "hex" ? SNMP_TYPE_OCTETSTRING : SNMP_TYPE_OPAQUE;
      std::string hex;
      for (char c : value) {
        if (c != ':') hex += c;
      }
      ok = hex.size() % 2 == 0 && hex.size() / 2 < SNMP_VALUE_TEXT_SIZE &&
           hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      for (size_t k = 0; ok && k < hex.size(); k += 2) {
        e.v.bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      }
    } else if (type == "oid") {
      e.v.type = SNMP_TYPE_OID;
      ok = identifier(value, &e.v.oidValue, &e.v.wideValue);
    } else if (type == "ipaddress") {
      e.v.type = SNMP_TYPE_IPADDRESS;
      in_addr a{};
      ok = inet_pton(AF_INET, value.c_str(), &a) == 1;
      std::memcpy(e.v.ip, &a, 4);
    } else if (type == "null") {
      e.v.type = SNMP_TYPE_NULL;
    } else {
      ok = false;
    }
    if (!ok) return false;
    loaded.push_back(e);
  }
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->table.clear();
  for (const Entry& e : loaded) impl_->PutLocked(e);
  return true;
}

void Agent::Put(const Variable& v) {
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  Entry e;
  e.v = v;
  impl_->PutLocked(e);
}

void Agent::SetCommunity(const std::string& community) {
  std::lock_guard<std::mutex> guard(impl_->tableLock);
  impl_->community = community;
}

Faults& Agent::faults() { return impl_->faults; }

std::vector<Reception> Agent::Received() const {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  return impl_->received;
}

size_t Agent::ReceivedCount() const {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  return impl_->receivedCount;
}

void Agent::ClearReceived() {
  std::lock_guard<std::mutex> guard(impl_->receivedLock);
  impl_->received.clear();
  impl_->receivedCount = 0;
}

}  // namespace vsnmp::agent
