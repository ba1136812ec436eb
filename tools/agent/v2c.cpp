#include "agent/v2c.h"

#include <algorithm>
#include <cstring>

#include "agent/ber_append.h"
#include "agent/ber_read.h"

namespace vsnmp::agent {

namespace {

constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagOctets = 0x04;
constexpr uint8_t kTagOid = 0x06;
constexpr uint8_t kTagSequence = 0x30;

// The exception values of RFC 3416: a tag and no contents.
constexpr uint8_t kNoSuchObject = 0x80;
constexpr uint8_t kNoSuchInstance = 0x81;
constexpr uint8_t kEndOfMibView = 0x82;

constexpr int64_t kTooBig = 1;
constexpr int64_t kWrongType = 7;
constexpr int64_t kWrongLength = 8;
constexpr int64_t kNoCreation = 11;
constexpr int64_t kNotWritable = 17;

// DisplayString and the other strings of the system group hold 255 octets.
constexpr size_t kMaxStringSet = 255;

void AppendHeader(std::vector<uint8_t>* out, uint8_t tag, size_t n) {
  out->push_back(tag);
  if (n >= 0x80) {
    if (n > 0xFF) {
      out->push_back(0x82);
      out->push_back(static_cast<uint8_t>(n >> 8));
    } else {
      out->push_back(0x81);
    }
  }
  out->push_back(static_cast<uint8_t>(n));
}

size_t SignedSize(int64_t value) {
  std::vector<uint8_t> element;
  AppendSigned(&element, kTagInteger, value);
  return element.size();
}

}  // namespace

bool V2cRead(const uint8_t* data, size_t size, V2cRequest* out) {
  uint8_t tag = 0;
  size_t header = 0, length = 0, pos = 0;
  if (!ReadTlv(data, size, pos, &tag, &header, &length) || tag != kTagSequence) return false;
  const size_t end = pos + header + length;
  pos += header;
  int64_t version = 0;
  if (!ReadTlv(data, end, pos, &tag, &header, &length) || tag != kTagInteger ||
      !ReadSigned(data + pos + header, length, &version) || version != 1) {
    return false;
  }
  pos += header + length;
  if (!ReadTlv(data, end, pos, &tag, &header, &length) || tag != kTagOctets) return false;
  out->community.assign(data + pos + header, data + pos + header + length);
  pos += header + length;
  if (!ReadTlv(data, end, pos, &tag, &header, &length) || (tag & 0xE0) != 0xA0) return false;
  out->pduType = tag;
  const size_t pduEnd = pos + header + length;
  pos += header;
  int64_t id = 0;
  if (!ReadTlv(data, pduEnd, pos, &tag, &header, &length) || tag != kTagInteger ||
      !ReadSigned(data + pos + header, length, &id)) {
    return false;
  }
  out->requestId.assign(data + pos, data + pos + header + length);
  pos += header + length;
  for (int64_t* field : {&out->nonRepeaters, &out->maxRepetitions}) {
    if (!ReadTlv(data, pduEnd, pos, &tag, &header, &length) || tag != kTagInteger ||
        !ReadSigned(data + pos + header, length, field)) {
      return false;
    }
    pos += header + length;
  }
  if (!ReadTlv(data, pduEnd, pos, &tag, &header, &length) || tag != kTagSequence) return false;
  const size_t listEnd = pos + header + length;
  pos += header;
  out->count = 0;
  while (pos < listEnd) {
    if (!ReadTlv(data, listEnd, pos, &tag, &header, &length) || tag != kTagSequence) return false;
    const size_t next = pos + header + length;
    size_t inner = pos + header;
    if (!ReadTlv(data, next, inner, &tag, &header, &length) || tag != kTagOid) return false;
    if (out->names.size() <= out->count) out->names.emplace_back();
    if (out->values.size() <= out->count) out->values.emplace_back();
    if (!ReadArcs(data + inner + header, length, &out->names[out->count])) return false;
    inner += header + length;
    if (!ReadTlv(data, next, inner, &tag, &header, &length)) return false;
    V2cValue& value = out->values[out->count];
    value.tag = tag;
    value.contents.assign(data + inner + header, data + inner + header + length);
    ++out->count;
    pos = next;
  }
  return true;
}

size_t V2cResponder::MessageSize(const V2cRequest& request, size_t listSize) const {
  const size_t pdu = request.requestId.size() + SignedSize(errorStatus_) +
                     SignedSize(errorIndex_) + TlvSize(listSize);
  return TlvSize(3 + TlvSize(request.community.size()) + TlvSize(pdu));
}

void V2cResponder::AddBinding(const Arcs& name, const MibEntry* entry, uint8_t exception,
                              const V2cContext& context) {
  binding_.clear();
  scratch_.clear();
  AppendArcs(&scratch_, name);
  AppendTlv(&binding_, kTagOid, scratch_);
  if (entry == nullptr) {
    binding_.push_back(exception);
    binding_.push_back(0);
  } else {
    const Variable& v = entry->v;
    switch (v.type) {
      case SNMP_TYPE_INTEGER:
        AppendSigned(&binding_, v.type, static_cast<int32_t>(v.intValue));
        break;
      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_TIMETICKS:
        AppendUnsigned(&binding_, v.type, entry->uptime ? context.uptime : v.intValue);
        break;
      case kTypeCounter64:
        AppendUnsigned(&binding_, v.type, v.counter64);
        break;
      case SNMP_TYPE_OID:
        scratch_.clear();
        AppendArcs(&scratch_, v.wideValue.empty() ? ArcsOf(v.oidValue) : v.wideValue);
        AppendTlv(&binding_, v.type, scratch_);
        break;
      case SNMP_TYPE_IPADDRESS:
        AppendTlv(&binding_, v.type, std::vector<uint8_t>(v.ip, v.ip + 4));
        break;
      case SNMP_TYPE_NULL:
        binding_.push_back(v.type);
        binding_.push_back(0);
        break;
      default:
        AppendTlv(&binding_, v.type, std::vector<uint8_t>(v.bytes.begin(), v.bytes.end()));
        break;
    }
  }
  AppendTlv(&list_, kTagSequence, binding_);
}

void V2cResponder::AddValueAsCame(const Arcs& name, const V2cValue& value) {
  binding_.clear();
  scratch_.clear();
  AppendArcs(&scratch_, name);
  AppendTlv(&binding_, kTagOid, scratch_);
  AppendTlv(&binding_, value.tag, value.contents);
  AppendTlv(&list_, kTagSequence, binding_);
}

namespace {

const MibEntry* Stand(const MibEntry* e, const MibEntry* own) {
  return e != nullptr && own != nullptr && e->key == own->key ? own : e;
}

}  // namespace

void V2cResponder::Get(const V2cRequest& request, const V2cContext& context) {
  for (size_t i = 0; i < request.count; ++i) {
    const Arcs& name = request.names[i];
    const MibEntry* e = Stand(context.table->FindExact(name), context.own);
    const uint8_t exception =
        context.table->UnderObject(name) ? kNoSuchInstance : kNoSuchObject;
    AddBinding(name, e, exception, context);
  }
}

void V2cResponder::GetNext(const V2cRequest& request, const V2cContext& context) {
  for (size_t i = 0; i < request.count; ++i) {
    const Arcs& name = request.names[i];
    const MibEntry* next = Stand(context.table->FindNext(name), context.own);
    AddBinding(next != nullptr ? next->key : name, next, kEndOfMibView, context);
  }
}

// RFC 3416's GetBulk: the first N names stepped once, the others M times
// in turn, row after row. An answer that would not fit loses whole rows
// from its end (RFC 3416 lets it end anywhere), so that a reader taking
// it row by row never sees half of one. A column past the end repeats
// endOfMibView under its last name, and a row that is all endOfMibView
// is the last.
bool V2cResponder::GetBulk(const V2cRequest& request, const V2cContext& context) {
  const size_t n =
      static_cast<size_t>(std::clamp<int64_t>(request.nonRepeaters, 0,
                                              static_cast<int64_t>(request.count)));
  const int64_t m = std::max<int64_t>(request.maxRepetitions, 0);
  for (size_t i = 0; i < n; ++i) {
    const Arcs& name = request.names[i];
    const MibEntry* next = Stand(context.table->FindNext(name), context.own);
    AddBinding(next != nullptr ? next->key : name, next, kEndOfMibView, context);
  }
  if (MessageSize(request, list_.size()) > limit_) return false;
  const size_t columns = request.count - n;
  cursors_.resize(std::max(cursors_.size(), columns));
  for (size_t c = 0; c < columns; ++c) cursors_[c] = request.names[n + c];
  for (int64_t r = 0; r < m && columns > 0; ++r) {
    const size_t rowStart = list_.size();
    bool allEnded = true;
    for (size_t c = 0; c < columns; ++c) {
      const MibEntry* next = Stand(context.table->FindNext(cursors_[c]), context.own);
      if (next != nullptr) {
        cursors_[c] = next->key;
        allEnded = false;
      }
      AddBinding(cursors_[c], next, kEndOfMibView, context);
    }
    if (MessageSize(request, list_.size()) > limit_) {
      list_.resize(rowStart);
      break;
    }
    if (allEnded) break;
  }
  // An empty answer to a request that asked for something would leave the
  // manager asking again for ever: tooBig tells it to ask for less.
  return !(list_.empty() && request.count > 0 && (n > 0 || m > 0));
}

// The variables are checked before any changes, so that they change as if
// at once or not at all. The errors are RFC 3416's: a name the table lacks
// cannot be created, a served one is notWritable unless it is writable and
// sets are allowed.
void V2cResponder::Set(const V2cRequest& request, const V2cContext& context) {
  auto refuse = [&](int64_t status, size_t i) {
    errorStatus_ = status;
    errorIndex_ = static_cast<int64_t>(i + 1);
  };
  for (size_t i = 0; i < request.count && errorStatus_ == 0; ++i) {
    const MibEntry* e = context.table->FindExact(request.names[i]);
    const V2cValue& value = request.values[i];
    if (e == nullptr) {
      refuse(kNoCreation, i);
    } else if (!context.setsAllowed || !e->v.writable) {
      refuse(kNotWritable, i);
    } else if (value.tag != e->v.type) {
      refuse(kWrongType, i);
    } else if ((value.tag == SNMP_TYPE_OCTETSTRING && value.contents.size() > kMaxStringSet) ||
               (value.tag == SNMP_TYPE_IPADDRESS && value.contents.size() != 4)) {
      refuse(kWrongLength, i);
    } else if (value.tag == SNMP_TYPE_INTEGER || value.tag == SNMP_TYPE_COUNTER ||
               value.tag == SNMP_TYPE_GAUGE || value.tag == SNMP_TYPE_TIMETICKS) {
      int64_t number = 0;
      const bool isSigned = value.tag == SNMP_TYPE_INTEGER;
      if (!ReadSigned(value.contents.data(), value.contents.size(), &number) ||
          (isSigned ? (number < INT32_MIN || number > INT32_MAX)
                    : (number < 0 || number > UINT32_MAX))) {
        refuse(kWrongLength, i);
      }
    } else if (value.tag == SNMP_TYPE_OID) {
      Arcs arcs;
      if (!ReadArcs(value.contents.data(), value.contents.size(), &arcs) ||
          arcs.empty() || arcs.size() > SNMP_MAX_SUBIDS || AnyWide(arcs)) {
        refuse(kWrongLength, i);
      }
    }
  }
  if (errorStatus_ == 0) {
    for (size_t i = 0; i < request.count; ++i) {
      MibEntry e = *context.table->FindExact(request.names[i]);
      const V2cValue& value = request.values[i];
      e.uptime = false;
      int64_t number = 0;
      switch (value.tag) {
        case SNMP_TYPE_OCTETSTRING:
          e.v.bytes.assign(value.contents.begin(), value.contents.end());
          break;
        case SNMP_TYPE_IPADDRESS:
          std::memcpy(e.v.ip, value.contents.data(), 4);
          break;
        case SNMP_TYPE_OID: {
          Arcs arcs;
          ReadArcs(value.contents.data(), value.contents.size(), &arcs);
          e.v.oidValue.count = static_cast<uint16_t>(arcs.size());
          std::copy(arcs.begin(), arcs.end(), e.v.oidValue.subIds);
          e.v.wideValue.clear();
          break;
        }
        case SNMP_TYPE_NULL:
          break;
        default:
          ReadSigned(value.contents.data(), value.contents.size(), &number);
          e.v.intValue = static_cast<uint32_t>(number);
          break;
      }
      context.table->Put(e);
    }
  }
  for (size_t i = 0; i < request.count; ++i) AddValueAsCame(request.names[i], request.values[i]);
}

bool V2cResponder::Answer(const V2cRequest& request, const V2cContext& context,
                          std::vector<uint8_t>* out) {
  errorStatus_ = 0;
  errorIndex_ = 0;
  list_.clear();
  limit_ = std::min(context.limit, kMaxDatagram);
  bool fits = true;
  if (context.tooBigAboveBindings > 0 &&
      request.count > static_cast<size_t>(context.tooBigAboveBindings)) {
    fits = false;
  } else if (request.pduType == SNMP_PDU_GET) {
    Get(request, context);
  } else if (request.pduType == SNMP_PDU_GETNEXT) {
    GetNext(request, context);
  } else if (request.pduType == kPduGetBulk) {
    fits = GetBulk(request, context);
  } else if (request.pduType == SNMP_PDU_SET) {
    Set(request, context);
  } else {
    return false;
  }
  if (!fits || MessageSize(request, list_.size()) > limit_) {
    // RFC 3416: tooBig comes with no bindings at all.
    errorStatus_ = kTooBig;
    errorIndex_ = 0;
    list_.clear();
    if (MessageSize(request, 0) > limit_) return false;
  }
  return Reencode(request, request.requestId, out);
}

bool V2cResponder::Reencode(const V2cRequest& request, const std::vector<uint8_t>& requestId,
                            std::vector<uint8_t>* out) const {
  const size_t pdu = requestId.size() + SignedSize(errorStatus_) + SignedSize(errorIndex_) +
                     TlvSize(list_.size());
  const size_t message = 3 + TlvSize(request.community.size()) + TlvSize(pdu);
  if (TlvSize(message) > kMaxDatagram) return false;
  out->clear();
  out->reserve(TlvSize(message));
  AppendHeader(out, kTagSequence, message);
  AppendSigned(out, kTagInteger, 1);
  AppendTlv(out, kTagOctets, request.community);
  AppendHeader(out, SNMP_PDU_RESPONSE, pdu);
  out->insert(out->end(), requestId.begin(), requestId.end());
  AppendSigned(out, kTagInteger, errorStatus_);
  AppendSigned(out, kTagInteger, errorIndex_);
  AppendHeader(out, kTagSequence, list_.size());
  out->insert(out->end(), list_.begin(), list_.end());
  return true;
}

}  // namespace vsnmp::agent
