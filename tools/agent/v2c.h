// SNMPv2c for the test agent: reading a request and making its answer,
// both by hand, since the library's records hold SNMPv1 only (16-bit
// arcs, 20 bindings, no GetBulk, Counter64 or exception values). Get,
// GetNext, GetBulk and Set are answered as RFC 3416 has them.
#ifndef VANTSNMP_TOOLS_AGENT_V2C_H
#define VANTSNMP_TOOLS_AGENT_V2C_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent/mib_data.h"

namespace vsnmp::agent {

constexpr uint8_t kPduGetBulk = 0xA5;
// The largest UDP payload over IPv4: no answer is made larger.
constexpr size_t kMaxDatagram = 65507;

// A binding's value as it came: its tag and contents.
struct V2cValue {
  uint8_t tag = 0;
  std::vector<uint8_t> contents;
};

// An SNMPv2c request as read from its message. Vectors keep their storage
// from one request to the next.
struct V2cRequest {
  std::vector<uint8_t> community;
  uint8_t pduType = 0;
  std::vector<uint8_t> requestId;  // the whole element, as it came
  int64_t nonRepeaters = 0;        // error-status, in a GetBulk
  int64_t maxRepetitions = 0;      // error-index, in a GetBulk
  size_t count = 0;                // bindings in names and values
  std::vector<Arcs> names;
  std::vector<V2cValue> values;
};

// Reads a message of version 1 (SNMPv2c) with any PDU tag. False when the
// version is another or the message is not laid out as a request; then
// *out is unspecified.
bool V2cRead(const uint8_t* data, size_t size, V2cRequest* out);

// What an answer may hold beyond the table itself.
struct V2cContext {
  MibTable* table = nullptr;
  bool setsAllowed = false;   // false: every Set is refused notWritable
  const MibEntry* own = nullptr;  // stands in for the table's entry of its name
  uint32_t uptime = 0;        // sysUpTime's value, in hundredths
  size_t limit = kMaxDatagram;  // the largest answer to send, in bytes
  int tooBigAboveBindings = 0;  // tooBig for more bindings than this; 0: off
};

// Makes the GetResponse of one request, reusing its buffers. One per
// serving thread.
class V2cResponder {
 public:
  // The answer to `request`, or false when none fits even as tooBig.
  bool Answer(const V2cRequest& request, const V2cContext& context, std::vector<uint8_t>* out);
  // The last answer again, with another request-id element.
  bool Reencode(const V2cRequest& request, const std::vector<uint8_t>& requestId,
                std::vector<uint8_t>* out) const;

 private:
  void Get(const V2cRequest& request, const V2cContext& context);
  void GetNext(const V2cRequest& request, const V2cContext& context);
  bool GetBulk(const V2cRequest& request, const V2cContext& context);
  void Set(const V2cRequest& request, const V2cContext& context);
  void AddBinding(const Arcs& name, const MibEntry* entry, uint8_t exception,
                  const V2cContext& context);
  void AddValueAsCame(const Arcs& name, const V2cValue& value);
  size_t MessageSize(const V2cRequest& request, size_t listSize) const;

  size_t limit_ = kMaxDatagram;  // the context's, within a datagram
  int64_t errorStatus_ = 0;
  int64_t errorIndex_ = 0;
  std::vector<uint8_t> list_;     // the bindings' elements, back to back
  std::vector<uint8_t> binding_;  // one binding's contents
  std::vector<uint8_t> scratch_;  // one element's contents
  std::vector<Arcs> cursors_;     // a GetBulk's repeated names
};

}  // namespace vsnmp::agent

#endif  // VANTSNMP_TOOLS_AGENT_V2C_H
