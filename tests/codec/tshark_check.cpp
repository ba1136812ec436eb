// An independent reader of the encoder's output: a set of encoded messages
// goes into a capture file as UDP datagrams to port 161 (text2pcap), Debian's
// packet dissector reads it back (tshark -T pdml), and every field it shows
// is compared with the record that was encoded. Any packet it marks
// malformed or annotates with an expert note fails the check.
//
// Usage: codec_tshark_check <tshark> <text2pcap> <work-dir>
// Exits 0 when every packet agrees, 1 on any disagreement, 77 (skipped) when
// a tool is missing and the CI variable is not set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/vantsnmp.h"

namespace {

// One PDML element as read, or the wanted value built by ExpectedValue. There, show or value stays
// empty when Compare does not look at it.
struct Field {
  std::string name, show, value;
};

// The fields keep the order of the PDML output, which Compare needs to pair names with values.
struct Packet {
  std::vector<Field> fields;
};

// Lower case without separators, because the result is compared as a string with the dissector's
// value attribute.
std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Dotted text of an identifier, written here rather than taken from the
// library so the check stays independent.
std::string Dotted(const SnmpOid& oid) {
  // The first sub-identifier packs two arcs as 40 * x + y, where x is 0 or 1 below 80 and 2 from
  // there on. So 43 gives 1.3, 79 gives 1.39 and 100 gives 2.20.
  const unsigned first = oid.subIds[0];
  const unsigned x = first < 80 ? first / 40 : 2;
  // Appended piece by piece: GCC 12 at -O3 warns falsely about the
  // temporaries of chained string additions.
  std::string s = std::to_string(x);
  s += '.';
  s += std::to_string(first - 40 * x);
  for (int i = 1; i < oid.count; ++i) {
    s += '.';
    s += std::to_string(oid.subIds[i]);
  }
  return s;
}

// What the dissector must show for one binding's value: its field name and
// either its shown text or its raw contents in hex.
Field ExpectedValue(const SnmpVarBind& vb) {
  switch (vb.valueType) {
    case SNMP_TYPE_INTEGER:
      // Only this type is signed: 0x80000000 is wanted as -2147483648 here and as 2147483648 for
      // the other integer types.
      return {"snmp.value.int", std::to_string(int32_t(vb.intValue)), ""};
    case SNMP_TYPE_COUNTER:
      return {"snmp.value.counter", std::to_string(vb.intValue), ""};
    case SNMP_TYPE_GAUGE:
      return {"snmp.value.g32", std::to_string(vb.intValue), ""};
    case SNMP_TYPE_TIMETICKS:
      return {"snmp.value.timeticks", std::to_string(vb.intValue), ""};
    case SNMP_TYPE_OCTETSTRING:
      // Compared by raw bytes, since the contents may hold zeros and unprintable characters that
      // shown text would not carry faithfully.
      return {"snmp.value.octets", "",
              Hex(reinterpret_cast<const uint8_t*>(vb.valueText), vb.valueLen)};
    case SNMP_TYPE_NULL:
      return {"snmp.value.null", "", ""};
    case SNMP_TYPE_OID:
      return {"snmp.value.oid", Dotted(vb.oidValue), ""};
    case SNMP_TYPE_IPADDRESS:
      return {"snmp.value.ipv4",
              std::to_string(vb.ipAddr[0]) + "." + std::to_string(vb.ipAddr[1]) + "." +
                  std::to_string(vb.ipAddr[2]) + "." + std::to_string(vb.ipAddr[3]),
              ""};
  }
  // No dissector field has this name, so a type without a case above is reported as a disagreement
  // instead of passing.
  return {"?", "", ""};
}

SnmpPdu NewRecord(uint32_t pduType, uint16_t requestId, const char* community) {
  SnmpPdu pdu;
  // The zeroed record matters to the callers: Add counts up from varBindCount 0, and fields they
  // leave alone, such as errorStatus, are compared as 0.
  std::memset(&pdu, 0, sizeof pdu);
  pdu.pduType = pduType;
  pdu.requestId = requestId;
  std::snprintf(pdu.community, sizeof pdu.community, "%s", community);
  return pdu;
}

// The returned reference points into the record's own array, so it stays good while further
// bindings are added. Callers must keep within the array's size; Messages adds at most twenty.
SnmpVarBind& Add(SnmpPdu& pdu, std::vector<uint16_t> name, uint8_t type) {
  SnmpVarBind& vb = pdu.varBinds[pdu.varBindCount++];
  vb.name.count = uint16_t(name.size());
  for (size_t i = 0; i < name.size(); ++i) vb.name.subIds[i] = name[i];
  vb.valueType = type;
  return vb;
}

// Messages uses the count 14 as a literal in several places, so an entry added here is not tried
// until those change too.
const uint32_t kEdges[] = {0,          1,          0x7F,       0x80,      0xFF,
                           0x7FFF,     0x8000,     0x7FFFFF,   0x800000,  0x7FFFFFFF,
                           0x80000000, 0x80000001, 0xFFFFFF80, 0xFFFFFFFF};

std::vector<SnmpPdu> Messages() {
  std::vector<SnmpPdu> out;

  SnmpPdu get = NewRecord(SNMP_PDU_GET, 1, "");
  Add(get, {43, 6, 1, 2, 1, 1, 1, 0}, SNMP_TYPE_NULL);
  out.push_back(get);

  // The largest request id with its top bit clear in 16 bits, and a community of 29 characters.
  SnmpPdu next = NewRecord(SNMP_PDU_GETNEXT, 32767, "abcdefghijklmnopqrstuvwxyz012");
  // These sub-identifiers straddle the base-128 lengths: 127 takes one byte, 128 takes two, and
  // 16384 and 65535 take three.
  Add(next, {43, 6, 1, 4, 1, 65535, 16384, 128, 127, 0}, SNMP_TYPE_NULL);
  out.push_back(next);

  // Every value type the encoder accepts, in one SetRequest.
  SnmpPdu set = NewRecord(SNMP_PDU_SET, 0, "private");
  Add(set, {43, 6, 1, 1}, SNMP_TYPE_INTEGER).intValue = uint32_t(-1);
  SnmpVarBind& text = Add(set, {43, 6, 1, 2}, SNMP_TYPE_OCTETSTRING);
  // The zero in the middle and the 0xFF at the end show that the length, not a terminator, bounds
  // the string.
  std::memcpy(text.valueText, "a\0b\xff", 4);
  text.valueLen = 4;
  Add(set, {43, 6, 1, 3}, SNMP_TYPE_OCTETSTRING).valueLen = 0;
  SnmpVarBind& oid = Add(set, {43, 6, 1, 4}, SNMP_TYPE_OID);
  oid.oidValue.count = 3;
  oid.oidValue.subIds[0] = 43;
  oid.oidValue.subIds[1] = 6;
  oid.oidValue.subIds[2] = 65535;
  SnmpVarBind& ip = Add(set, {43, 6, 1, 5}, SNMP_TYPE_IPADDRESS);
  const uint8_t addr[4] = {192, 168, 0, 255};
  std::memcpy(ip.ipAddr, addr, 4);
  Add(set, {43, 6, 1, 6}, SNMP_TYPE_COUNTER).intValue = 0xFFFFFFFF;
  Add(set, {43, 6, 1, 7}, SNMP_TYPE_GAUGE).intValue = 0x80000000;
  Add(set, {43, 6, 1, 8}, SNMP_TYPE_TIMETICKS).intValue = 0xFFFFFFFF;
  Add(set, {43, 6, 1, 9}, SNMP_TYPE_NULL);
  SnmpVarBind& big = Add(set, {43, 6, 1, 10}, SNMP_TYPE_OCTETSTRING);
  // Contents over 127 bytes need the long form of a BER length; 1000 is 0x3E8 and takes two length
  // bytes. Since 7 is odd, the fill below passes through all 256 byte values.
  big.valueLen = 1000;
  for (int i = 0; i < 1000; ++i) big.valueText[i] = char(i * 7);
  out.push_back(set);

  // Twenty bindings of mixed values, with an agent error.
  SnmpPdu twenty = NewRecord(SNMP_PDU_RESPONSE, 4242, "public");
  twenty.errorStatus = 2;
  twenty.errorIndex = 17;
  const uint8_t types[] = {SNMP_TYPE_INTEGER,   SNMP_TYPE_OCTETSTRING, SNMP_TYPE_OID,
                           SNMP_TYPE_IPADDRESS, SNMP_TYPE_COUNTER,     SNMP_TYPE_GAUGE,
                           SNMP_TYPE_TIMETICKS, SNMP_TYPE_NULL};
  for (uint16_t i = 0; i < 20; ++i) {
    SnmpVarBind& vb = Add(twenty, {43, 6, 1, 2, 1, 2, 2, 1, uint16_t(1 + i % 10), i}, types[i % 8]);
    // All the value fields are filled whatever the type, and ExpectedValue reads the one that
    // belongs to it. For i = 9 the type is an octet string, with 27 letters, A to Z and A again.
    vb.intValue = kEdges[i % 14];
    vb.valueLen = uint16_t(3 * i);
    for (int k = 0; k < vb.valueLen; ++k) vb.valueText[k] = char('A' + k % 26);
    vb.ipAddr[0] = uint8_t(i);
    vb.ipAddr[3] = uint8_t(255 - i);
    vb.oidValue.count = uint16_t(1 + i);
    for (int k = 0; k <= i; ++k) vb.oidValue.subIds[k] = uint16_t(k == 0 ? 43 : k * 1000);
  }
  out.push_back(twenty);

  // Large integers: every edge of the integer rule in every integer type.
  for (uint8_t type : {SNMP_TYPE_INTEGER, SNMP_TYPE_COUNTER, SNMP_TYPE_GAUGE, SNMP_TYPE_TIMETICKS}) {
    SnmpPdu ints = NewRecord(SNMP_PDU_RESPONSE, uint16_t(100 + type), "public");
    // The last sub-identifier is the index into kEdges, so a reported name tells which number went
    // wrong.
    for (uint16_t i = 0; i < 14; ++i) Add(ints, {43, 6, 1, 3, i}, type).intValue = kEdges[i];
    out.push_back(ints);
  }

  // The longest identifier a record holds.
  SnmpPdu longest = NewRecord(SNMP_PDU_GET, 9, "public");
  SnmpVarBind& vb = Add(longest, {}, SNMP_TYPE_NULL);
  vb.name.count = 64;
  vb.name.subIds[0] = 43;
  // Values from 65534 down to 65472 take three bytes each, so with one byte for 43 the name is 1 +
  // 63 * 3 = 190 bytes, enough for a long-form length.
  for (int i = 1; i < 64; ++i) vb.name.subIds[i] = uint16_t(65535 - i);
  out.push_back(longest);

  // Generated records with printable communities.
  std::mt19937 rng(1157);
  // n must not be zero, as it is the divisor; the callers pass constants.
  auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
  for (int r = 0; r < 40; ++r) {
    char community[30];
    // At most 28 letters, which leaves room for the terminator in the array of 30.
    const uint32_t n = below(29);
    for (uint32_t i = 0; i < n; ++i) community[i] = char('a' + below(26));
    community[n] = '\0';
    SnmpPdu pdu = NewRecord(SNMP_PDU_GET + below(4), uint16_t(below(32768)), community);
    const uint32_t count = 1 + below(20);
    for (uint32_t k = 0; k < count; ++k) {
      std::vector<uint16_t> name{43};
      const uint32_t len = below(20);
      for (uint32_t i = 0; i < len; ++i) name.push_back(uint16_t(below(65536)));
      SnmpVarBind& b = Add(pdu, name, types[below(8)]);
      b.intValue = below(2) ? kEdges[below(14)] : uint32_t(rng());
      b.valueLen = uint16_t(below(60));
      for (int i = 0; i < b.valueLen; ++i) b.valueText[i] = char(rng());
      for (auto& o : b.ipAddr) o = uint8_t(rng());
      b.oidValue.count = uint16_t(1 + below(30));
      // Staying below 80 keeps the first arc at 0 or 1; first values of 80 and up are not
      // generated here.
      b.oidValue.subIds[0] = uint16_t(below(80));
      for (int i = 1; i < b.oidValue.count; ++i) b.oidValue.subIds[i] = uint16_t(rng());
    }
    out.push_back(pdu);
  }
  return out;
}

// The attribute attr="..." of one PDML line, unescaped for the few entities
// the dissector writes.
std::string Attribute(const std::string& line, const char* attr) {
  // The leading space and the =" after the name make the match exact: looking for show must not
  // stop at showname.
  const std::string key = std::string(" ") + attr + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  const size_t to = line.find('"', from);
  std::string raw = line.substr(from, to - from);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&') {
      const size_t semi = raw.find(';', i);
      const std::string entity = raw.substr(i, semi - i + 1);
      // An entity outside these five is copied unchanged, so it turns up in the comparison as it
      // was written.
      out += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&"
             : entity == "&quot;" ? "\"" : entity == "&apos;" ? "'" : entity;
      // The loop's own increment then steps past the semicolon.
      i = semi;
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::vector<Packet> ReadPdml(FILE* in) {
  std::vector<Packet> packets;
  char buf[1 << 16];
  std::string line;
  while (std::fgets(buf, sizeof buf, in) != nullptr) {
    line += buf;
    // fgets returns a line longer than buf in pieces, so they are joined until the newline
    // arrives, and only whole lines are searched.
    if (line.empty() || line.back() != '\n') continue;
    if (line.find("<packet>") != std::string::npos) packets.emplace_back();
    const size_t f = line.find("<field ");
    const size_t p = line.find("<proto ");
    // Protocol elements are kept along with fields, so that Compare's search for malformed marks
    // covers their names too. Anything ahead of the first packet is passed over.
    if (!packets.empty() && (f != std::string::npos || p != std::string::npos)) {
      packets.back().fields.push_back(
          {Attribute(line, "name"), Attribute(line, "show"), Attribute(line, "value")});
      // Elements with no show text, or an empty one, fall back to their longer description, which
      // gives the fault messages something to print.
      if (packets.back().fields.back().show.empty()) {
        packets.back().fields.back().show = Attribute(line, "showname");
      }
    }
    line.clear();
  }
  return packets;
}

// Gives the text of the first field with this name and, if asked, how many there are, so a caller
// can tell a missing field from an empty one and notice repeats.
std::string Show(const Packet& p, const std::string& name, int* count = nullptr) {
  std::string found;
  int n = 0;
  for (const Field& f : p.fields) {
    if (f.name == name) {
      if (n++ == 0) found = f.show;
    }
  }
  if (count) *count = n;
  return found;
}

// Returns the number of disagreements and prints each. It carries on after a mismatch, so one run
// lists them all, and gives up early only when names and values cannot be paired.
int Compare(const SnmpPdu& in, const Packet& p, int number) {
  int faults = 0;
  auto fault = [&](const std::string& what) {
    std::fprintf(stderr, "packet %d: %s\n", number, what.c_str());
    ++faults;
  };
  for (const Field& f : p.fields) {
    // rfind with position 0 tests for a prefix, so longer names that begin this way count as well.
    if (f.name.rfind("_ws.malformed", 0) == 0 || f.name.rfind("_ws.expert", 0) == 0) {
      fault("dissector reports " + f.name + ": " + f.show);
    }
  }
  auto expect = [&](const char* field, const std::string& want) {
    int n = 0;
    const std::string got = Show(p, field, &n);
    // The field must occur exactly once; a right value shown twice is still a fault.
    if (n != 1 || got != want) {
      fault(std::string(field) + " is \"" + got + "\" (" + std::to_string(n) + " times), want \"" +
            want + "\"");
    }
  };
  expect("snmp.version", "0");
  // The dissector shows the PDU as its position among the choices, counted from 0 for GetRequest.
  expect("snmp.data", std::to_string(in.pduType - SNMP_PDU_GET));
  expect("snmp.request_id", std::to_string(in.requestId));
  expect("snmp.error_status", std::to_string(in.errorStatus));
  expect("snmp.error_index", std::to_string(in.errorIndex));
  std::string community;
  for (const Field& f : p.fields) {
    if (f.name == "snmp.community") community = f.value;
  }
  // Compared as hex from the value attribute, so the result does not depend on how the text is
  // displayed.
  if (community != Hex(reinterpret_cast<const uint8_t*>(in.community), std::strlen(in.community))) {
    fault("community bytes " + community);
  }

  // Names and values in the order the dissector met them.
  std::vector<const Field*> bindings;
  for (const Field& f : p.fields) {
    if (f.name == "snmp.name" || f.name.rfind("snmp.value.", 0) == 0) bindings.push_back(&f);
  }
  // Each binding must give one name and one value. This has to hold before the loop below, which
  // reads entries 2 * k and 2 * k + 1 without a further check.
  if (bindings.size() != 2u * in.varBindCount) {
    fault("shows " + std::to_string(bindings.size()) + " names and values for " +
          std::to_string(in.varBindCount) + " bindings");
    return faults;
  }
  for (int k = 0; k < in.varBindCount; ++k) {
    const SnmpVarBind& vb = in.varBinds[k];
    const Field& name = *bindings[2 * k];
    const Field& value = *bindings[2 * k + 1];
    if (name.name != "snmp.name" || name.show != Dotted(vb.name)) {
      fault("binding " + std::to_string(k) + " name " + name.name + " " + name.show + ", want " +
            Dotted(vb.name));
    }
    const Field want = ExpectedValue(vb);
    // The field name settles the type. Octet strings then compare raw bytes, a null has nothing
    // more to compare, and the rest compare shown text.
    const bool same = value.name == want.name &&
                      (want.name == "snmp.value.octets" ? value.value == want.value
                       : want.name == "snmp.value.null" ? true
                                                         : value.show == want.show);
    if (!same) {
      fault("binding " + std::to_string(k) + " value " + value.name + " \"" + value.show + "\" " +
            value.value + ", want " + want.name + " \"" + want.show + "\" " + want.value);
    }
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  // A CI variable that is set but empty counts as not set.
  const bool ci = std::getenv("CI") != nullptr && std::getenv("CI")[0] != '\0';
  // An empty tool path means the tool was not found, and is treated like a wrong number of
  // arguments.
  if (argc != 4 || argv[1][0] == '\0' || argv[2][0] == '\0') {
    std::fprintf(stderr, "tshark or text2pcap not found%s\n",
                 ci ? ": required in CI" : ", check skipped");
    return ci ? 1 : 77;
  }
  const std::string tshark = argv[1], text2pcap = argv[2], dir = argv[3];
  const std::string textFile = dir + "/codec_messages.txt";
  const std::string pcapFile = dir + "/codec_messages.pcap";

  const std::vector<SnmpPdu> records = Messages();
  FILE* text = std::fopen(textFile.c_str(), "w");
  if (text == nullptr) {
    std::perror(textFile.c_str());
    return 1;
  }
  // Static, to keep 64 KB off the stack; the size is the largest a 16-bit length can state.
  static uint8_t buffer[65535];
  for (const SnmpPdu& pdu : records) {
    uint8_t* start = nullptr;
    uint16_t length = 0;
    const int32_t status = SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length);
    if (status != SNMP_OK) {
      std::fprintf(stderr, "encoding failed with 0x%X\n", unsigned(status));
      return 1;
    }
    // text2pcap's input: offset, then bytes; a blank line ends a packet.
    for (uint16_t at = 0; at < length; at += 16) {
      std::fprintf(text, "%06x", at);
      // The bytes are read from start, where the encoder says the message begins, not from the
      // front of buffer. A 40-byte message gives lines at offsets 000000, 000010 and 000020, the
      // last with 8 bytes.
      for (uint16_t i = at; i < length && i < at + 16; ++i) std::fprintf(text, " %02x", start[i]);
      std::fprintf(text, "\n");
    }
    std::fprintf(text, "\n");
  }
  // Closing flushes the buffered text, which must be in the file before text2pcap opens it.
  std::fclose(text);

  // text2pcap wraps each message in made-up headers with source port 40161 and destination port
  // 161, the port by which tshark recognises SNMP. The quotes let paths contain spaces.
  const std::string make = "'" + text2pcap + "' -q -u 40161,161 '" + textFile + "' '" + pcapFile + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", make.c_str());
    return 1;
  }
  // -n turns off name lookups, so addresses stay numeric. Error output is dropped, so a failed run
  // shows only in the status from pclose.
  const std::string read = "'" + tshark + "' -n -r '" + pcapFile + "' -T pdml 2>/dev/null";
  FILE* pdml = popen(read.c_str(), "r");
  if (pdml == nullptr) {
    std::perror("tshark");
    return 1;
  }
  const std::vector<Packet> packets = ReadPdml(pdml);
  if (pclose(pdml) != 0) {
    std::fprintf(stderr, "failed: %s\n", read.c_str());
    return 1;
  }
  // Records and packets are matched by position, so the counts must agree before the loop below
  // indexes both.
  if (packets.size() != records.size()) {
    std::fprintf(stderr, "tshark read %zu packets, %zu were written\n", packets.size(),
                 records.size());
    return 1;
  }
  int faults = 0;
  for (size_t i = 0; i < records.size(); ++i) faults += Compare(records[i], packets[i], int(i + 1));
  std::printf("%zu messages read back by tshark, %d disagreements\n", records.size(), faults);
  return faults == 0 ? 0 : 1;
}
