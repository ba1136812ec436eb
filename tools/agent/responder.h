// How a test agent answers one datagram: an SNMPv1 request decoded with
// the library's codec, the answer made from a MibTable and shaped by the
// fault knobs, all without a socket. The agent and the agent farm send what
// it makes. Only the deliberately broken answers of the fault knobs,
// answers the library's records cannot hold (arcs above 65535, Opaque), and
// SNMPv2c, both ways (v2c.h), are encoded by hand.
#ifndef VANTSNMP_TOOLS_AGENT_RESPONDER_H
#define VANTSNMP_TOOLS_AGENT_RESPONDER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <vantsnmp.h>
#include "agent/agent.h"
#include "agent/mib_data.h"
#include "agent/v2c.h"

namespace vsnmp::agent {

// One per serving thread: it holds two message records (some 52 KB) and
// the storage of the names it reads, reused from datagram to datagram.
class Responder {
 public:
  using Clock = std::chrono::steady_clock;
  using Datagrams = std::vector<std::vector<uint8_t>>;

  Responder();
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // sysUpTime counts from here.
  void SetStart(Clock::time_point started) { started_ = started; }

  // Decodes a datagram of `size` bytes (truncated: it was longer than the
  // buffer) and keeps what an answer needs. Returns the decoder's status.
  int32_t Read(const uint8_t* data, size_t size, bool truncated);
  // The request just read, as the decoder left it.
  const SnmpPdu& request() const { return *request_; }
  // True when the request just read is one the agent answers: SNMPv1 that
  // decoded (or decoded with an error the agent answers) and is a Get,
  // GetNext or Set, or SNMPv2c that reads as a Get, GetNext, GetBulk or
  // Set. For SNMPv2c the record's header (version, community, pduType,
  // the request-id's low 16 bits) is the agent's own reading.
  bool Answerable() const;

  // The datagrams that answer the request just read, in the order they go
  // out; false when it gets no answer at all. A Set changes `table` when
  // setsAllowed, and is refused as readOnly otherwise. `own`, when not
  // null, stands in for the table's entry of the same name (which must
  // be there), so that one shared table serves agents with a value of
  // their own.
  bool Answer(const Faults& faults, MibTable* table, bool setsAllowed,
              const MibEntry* own, Datagrams* out);

  // What the agent and the farm do with the request just read (data, size
  // are its datagram): nothing unless it is answerable, of `community`
  // (any when empty) and not silenced; then lost when lost() says so (a
  // drop or a loss knob, asked only of a request that would be answered);
  // else answered: echoed whole with faults.echo, otherwise by Answer.
  // False when nothing goes out; *out is cleared first.
  template <typename Lost>
  bool Respond(const Faults& faults, std::string_view community, bool silent,
               MibTable* table, bool setsAllowed, const MibEntry* own, const uint8_t* data,
               size_t size, Lost&& lost, Datagrams* out) {
    out->clear();
    if (!Answerable()) return false;
    if (!community.empty() && community != RequestCommunity()) return false;
    if (silent || faults.silent.load()) return false;
    if (lost()) return false;
    if (faults.echo.load()) {
      out->emplace_back(data, data + size);
      return true;
    }
    return Answer(faults, table, setsAllowed, own, out);
  }
  // The community of the request just read.
  std::string_view RequestCommunity() const {
    return std::string_view(request_->community,
                            strnlen(request_->community, sizeof request_->community));
  }

 private:
  void CopyRequest();
  bool NeedsOwnEncoding() const;
  void EncodeOwn(std::vector<uint8_t>* out) const;
  bool BuildResponse(const Faults& faults, MibTable* table, bool setsAllowed,
                     const MibEntry* own);
  void FillValue(SnmpVarBind* vb, const MibEntry& e) const;
  bool Encode(SnmpPdu* pdu, std::vector<uint8_t>* out, int32_t* status);
  bool EncodeAnswer(std::vector<uint8_t>* out, int32_t* status, int limit);

  bool AnswerV2c(const Faults& faults, MibTable* table, bool setsAllowed,
                 const MibEntry* own, Datagrams* out);

  std::unique_ptr<SnmpPdu> request_;
  bool v2c_ = false;  // the request just read is SNMPv2c, in v2cRequest_
  V2cRequest v2cRequest_;
  V2cResponder v2cResponder_;
  std::unique_ptr<SnmpPdu> response_;
  Clock::time_point started_ = Clock::now();
  int32_t status_ = SNMP_ERR_BADPACKET;  // of the last Read
  std::vector<uint8_t> requestIdElement_;  // the request's, as it came
  // Names in full, wide arcs included, for the answer the agent encodes
  // itself; a binding's value identifier likewise when it is wide.
  Arcs requestKeys_[SNMP_MAX_VARBINDS];
  Arcs answerKeys_[SNMP_MAX_VARBINDS];
  Arcs answerWideValue_[SNMP_MAX_VARBINDS];
};

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_RESPONDER_H
