// Writes seed corpora for the fuzz targets from the encoder's own output:
//   <dir>/decode/   a flags byte, then a message
//   <dir>/ber2oid/  contents octets of identifiers
//   <dir>/soid2oid/ a length byte, then a byte-arc identifier
//   <dir>/answer_judge/ a flags and mode byte, the request identifier expected
//                   (two bytes, the one the messages carry), then a message
// Usage: fuzz_seeds <dir> (the subdirectories must exist).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/vantsnmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

int written = 0;

void Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ++written;
}

SnmpPdu Record(uint32_t pduType, const char* community) {
  SnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = pduType;
  pdu.requestId = 0x1234;
  std::snprintf(pdu.community, sizeof pdu.community, "%s", community);
  return pdu;
}

SnmpVarBind& Add(SnmpPdu& pdu, uint8_t type, uint16_t leaf) {
  SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
  const uint16_t name[] = {43, 6, 1, 2, 1, 1, leaf, 0};
  vb.name.count = 8;
  std::memcpy(vb.name.subIds, name, sizeof name);
  vb.valueType = type;
  return vb;
}

Bytes Encode(const SnmpPdu& pdu) {
  static uint8_t buffer[65535];
  uint8_t* start = nullptr;
  uint16_t length = 0;
  if (SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length) != SNMP_OK) return {};
  return Bytes(start, start + length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <dir>\n");
    return 2;
  }
  const std::string dir = argv[1];

  std::vector<SnmpPdu> records;
  SnmpPdu get = Record(SNMP_PDU_GET, "");
  Add(get, SNMP_TYPE_NULL, 1);
  records.push_back(get);

  const uint8_t types[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                           SNMP_TYPE_OID,     SNMP_TYPE_IPADDRESS,   SNMP_TYPE_COUNTER,
                           SNMP_TYPE_GAUGE,   SNMP_TYPE_TIMETICKS};
  for (uint8_t type : types) {
    SnmpPdu one = Record(SNMP_PDU_RESPONSE, "public");
    SnmpVarBind& vb = Add(one, type, 5);
    vb.intValue = type == SNMP_TYPE_INTEGER ? 0xFFFFFF80u : 0x80000000u;
    vb.valueLen = 6;
    std::memcpy(vb.valueText, "router", 6);
    const uint8_t ip[4] = {10, 0, 0, 1};
    std::memcpy(vb.ipAddr, ip, 4);
    vb.oidValue.count = 3;
    vb.oidValue.subIds[0] = 43;
    vb.oidValue.subIds[1] = 6;
    vb.oidValue.subIds[2] = 65535;
    records.push_back(one);
  }

  SnmpPdu twenty = Record(SNMP_PDU_RESPONSE, "public");
  twenty.errorStatus = 2;
  twenty.errorIndex = 4;
  for (uint16_t i = 0; i < 20; ++i) {
    SnmpVarBind& vb = Add(twenty, types[i % 8], i);
    vb.intValue = 1000u * i;
    vb.valueLen = i;
    std::memset(vb.valueText, 'a' + i, i);
    vb.oidValue.count = 2;
    vb.oidValue.subIds[0] = 43;
    vb.oidValue.subIds[1] = i;
  }
  records.push_back(twenty);

  int n = 0;
  for (const SnmpPdu& pdu : records) {
    const Bytes m = Encode(pdu);
    if (m.empty()) continue;
    Bytes seed{0x00};
    seed.insert(seed.end(), m.begin(), m.end());
    Write(dir + "/decode", "msg" + std::to_string(n), seed);
    // Awaited as sent, and by a GetNext of names one arc shorter.
    for (uint8_t mode : {0, 3}) {
      Bytes judged{uint8_t(mode << 5), 0x12, 0x34};
      judged.insert(judged.end(), m.begin(), m.end());
      Write(dir + "/answer_judge", "msg" + std::to_string(n) + "-" + std::to_string(mode),
            judged);
    }
    // The same message for the implied-SEQUENCE rule: tag octet dropped.
    Bytes headless{SNMP_DEC_LENIENTSEQ};
    headless.insert(headless.end(), m.begin() + 1, m.end());
    Write(dir + "/decode", "headless" + std::to_string(n), headless);
    // The flags that stop early or skip a byte, on the first messages.
    if (n < 2) {
      Bytes stray{SNMP_DEC_SKIPSTRAY | SNMP_DEC_COMMUNITYONLY};
      stray.insert(stray.end(), m.begin(), m.end());
      Write(dir + "/decode", "flags" + std::to_string(n), stray);
    }
    ++n;
  }
  // A Trap, which the encoder does not write: built by hand.
  Write(dir + "/decode", "trap",
        Bytes{0x00, 0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',
              'i',  'c',  0xA4, 0x19, 0x06, 0x06, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x09,
              0x40, 0x04, 0x0A, 0x01, 0x02, 0x03, 0x02, 0x01, 0x06, 0x02, 0x01, 0x03,
              0x43, 0x01, 0x64, 0x30, 0x00});

  const Bytes oids[] = {{0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00},
                        {0x83, 0xFF, 0x7F, 0x81, 0x00, 0x7F},
                        {0x80, 0x80, 0x01},
                        Bytes(64, 0x01)};
  for (size_t i = 0; i < sizeof oids / sizeof oids[0]; ++i) {
    Write(dir + "/ber2oid", "oid" + std::to_string(i), oids[i]);
  }
  const Bytes arcs[] = {{0x00, 1, 3, 6, 1, 2, 1, 1, 1, 0},
                        {0x00, 43, 6, 1, 4, 1, 9},
                        {0x00, 2, 200, 1},
                        {0x01, 0, 39, 5}};
  for (size_t i = 0; i < sizeof arcs / sizeof arcs[0]; ++i) {
    Write(dir + "/soid2oid", "arcs" + std::to_string(i), arcs[i]);
  }
  // A GetResponse that lacks its request-id, awaited under id 0: its
  // error-status would be read in the id's place.
  Write(dir + "/answer_judge", "no-request-id",
        Bytes{0x00, 0x00, 0x00, 0x30, 0x28, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62,
              0x6C, 0x69, 0x63, 0xA2, 0x1B, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x13,
              0x30, 0x11, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x04,
              0x05, 0x68, 0x65, 0x6C, 0x6C, 0x6F});
  std::printf("%d seeds written\n", written);
  return 0;
}
