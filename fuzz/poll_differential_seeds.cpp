// Writes seeds for fuzz_poll_differential: for every operation of
// poll_differential_ops.h, answers an agent would send to its first
// request (the operation's byte, a byte that has the request-id put in,
// the message). The poller's own writer gives each its names with NULL
// values; the library's encoder gives those whose names fit its record
// every value type, and an agent error.
// Usage: fuzz_poll_differential_seeds <dir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/vantsnmp.h"
#include "fuzz/poll_differential_ops.h"
#include "poll/request_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using poll_differential::Arcs;

int written = 0;

void Write(const std::string& dir, uint32_t op, const std::string& what, const Bytes& message) {
  if (message.empty()) return;
  const std::string path = dir + "/op" + std::to_string(op) + "-" + what;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  const uint8_t head[2] = {static_cast<uint8_t>(op), 0};
  std::fwrite(head, 1, 2, f);
  std::fwrite(message.data(), 1, message.size(), f);
  std::fclose(f);
  ++written;
}

// The name an agent answers with: the one asked for a Get, the next one
// inside its subtree for a GetNext or a walk (its last arc one up where
// the name has no room for another).
Arcs Answered(const Arcs& asked, uint32_t kind) {
  Arcs a = asked;
  if (kind == VSNMP_POLL_GET) return a;
  if (a.size() < VSNMP_POLL_MAX_ARCS) {
    a.push_back(1);
  } else {
    ++a.back();
  }
  return a;
}

Bytes PollWriter(const std::vector<Arcs>& names) {
  std::vector<std::vector<uint32_t>> subs;
  std::vector<vsnmp::poll::NameView> views;
  for (const Arcs& n : names) {
    std::vector<uint32_t> s{n[0] * 40 + n[1]};
    s.insert(s.end(), n.begin() + 2, n.end());
    subs.push_back(s);
  }
  for (const auto& s : subs) views.push_back({s.data(), static_cast<uint32_t>(s.size())});
  const uint8_t community[] = {'p', 'u', 'b', 'l', 'i', 'c'};
  const vsnmp::poll::RequestFields f{SNMP_PDU_RESPONSE, 0x7FFFFF00u,
                                     community,         6,
                                     views.data(),      static_cast<uint32_t>(views.size())};
  static uint8_t buffer[4096];
  uint8_t* start = nullptr;
  const uint32_t length = vsnmp::poll::RequestEncode(f, buffer, sizeof buffer, &start);
  return Bytes(start, start + length);
}

// The library's encoder, every binding with a value of type; empty when a
// name does not fit the record.
Bytes RecordWriter(const std::vector<Arcs>& names, uint8_t type, uint8_t errorStatus) {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = SNMP_PDU_RESPONSE;
  pdu.requestId = 0x1234;
  pdu.errorStatus = errorStatus;
  pdu.errorIndex = errorStatus != 0 ? 1 : 0;
  std::snprintf(pdu.community, sizeof pdu.community, "public");
  for (const Arcs& n : names) {
    if (n.size() - 1 > SNMP_MAX_SUBIDS) return {};
    SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
    vb.name.subIds[vb.name.count++] = static_cast<uint16_t>(n[0] * 40 + n[1]);
    for (size_t i = 2; i < n.size(); ++i) {
      if (n[i] > 0xFFFF) return {};
      vb.name.subIds[vb.name.count++] = static_cast<uint16_t>(n[i]);
    }
    vb.valueType = type;
    vb.intValue = type == SNMP_TYPE_INTEGER ? 0xFFFFFF80u : 0x80000000u;
    vb.valueLen = 6;
    std::memcpy(vb.valueText, "router", 6);
    const uint8_t ip[4] = {10, 0, 0, 1};
    std::memcpy(vb.ipAddr, ip, 4);
    vb.oidValue.count = 3;
    vb.oidValue.subIds[0] = 43;
    vb.oidValue.subIds[1] = 6;
    vb.oidValue.subIds[2] = 65535;
  }
  static uint8_t buffer[65535];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return Bytes(start, start + length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_poll_differential_seeds <dir>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const auto names = poll_differential::Names();
  const auto ops = poll_differential::Ops();
  const uint8_t types[] = {SNMP_TYPE_INTEGER,   SNMP_TYPE_OCTETSTRING, SNMP_TYPE_OID,
                           SNMP_TYPE_IPADDRESS, SNMP_TYPE_COUNTER,     SNMP_TYPE_GAUGE,
                           SNMP_TYPE_TIMETICKS};
  for (uint32_t i = 0; i < ops.size(); ++i) {
    std::vector<Arcs> answered;
    for (uint32_t n : ops[i].names) answered.push_back(Answered(names[n], ops[i].kind));
    Write(dir, i, "null", PollWriter(answered));
    for (uint8_t type : types)
      Write(dir, i, "type" + std::to_string(type), RecordWriter(answered, type, 0));
    Write(dir, i, "nosuchname", RecordWriter(answered, SNMP_TYPE_NULL, 2));
  }
  std::printf("%d seeds\n", written);
  return written != 0 ? 0 : 1;
}
