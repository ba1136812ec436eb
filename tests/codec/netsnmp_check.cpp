// An independent writer for the decoder: Debian's net-snmp command-line
// tools (snmpget, snmpgetnext, snmpset, snmptrap) send their version-1
// messages to a UDP socket on 127.0.0.1 that this program holds, and every
// datagram is decoded with SnmpDecode and compared with what the command
// line asked for. Nothing is answered; the tools give up after their own
// short timeout.
//
// Usage: codec_netsnmp_check <directory holding the net-snmp tools>
// Exits 0 when every message agrees, 1 on any disagreement, 77 (skipped)
// when the tools are missing and the CI variable is not set.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/vantsnmp.h"

namespace {

struct Value {
  uint8_t type;
  std::string tool;    // the type letter and value on the command line
  std::string arg;
  uint32_t number;     // INTEGER-class types
  std::string bytes;   // OCTET STRING contents, or the dotted OID / address
};

struct Binding {
  std::string name;
  Value value;
};

struct Case {
  const char* what;
  std::string command;  // tool and options before the agent address
  std::string trapArgs;  // snmptrap's enterprise, agent, generic, specific, uptime
  uint32_t pduType;
  int32_t expect;
  std::vector<Binding> bindings;
};

// Dotted text to the library's identifier form (first two arcs combined).
SnmpOid Parse(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  size_t at = 0;
  while (at < dotted.size()) {
    size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    arcs.push_back(uint32_t(std::strtoul(dotted.substr(at, dot - at).c_str(), nullptr, 10)));
    at = dot + 1;
  }
  SnmpOid oid{};
  oid.subIds[oid.count++] = uint16_t(40 * arcs[0] + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) oid.subIds[oid.count++] = uint16_t(arcs[i]);
  return oid;
}

bool SameOid(const SnmpOid& a, const SnmpOid& b) {
  return a.count == b.count && std::memcmp(a.subIds, b.subIds, 2u * a.count) == 0;
}

Value Integer(int32_t v) { return {SNMP_TYPE_INTEGER, "i", std::to_string(v), uint32_t(v), ""}; }
Value Gauge(uint32_t v) { return {SNMP_TYPE_GAUGE, "u", std::to_string(v), v, ""}; }
Value Ticks(uint32_t v) { return {SNMP_TYPE_TIMETICKS, "t", std::to_string(v), v, ""}; }
Value Counter(uint32_t v) { return {SNMP_TYPE_COUNTER, "c", std::to_string(v), v, ""}; }
Value Text(const std::string& s) { return {SNMP_TYPE_OCTETSTRING, "s", s, 0, s}; }
Value HexText(const std::string& hex, const std::string& bytes) {
  return {SNMP_TYPE_OCTETSTRING, "x", hex, 0, bytes};
}
Value Address(const std::string& a) { return {SNMP_TYPE_IPADDRESS, "a", a, 0, a}; }
Value Identifier(const std::string& o) { return {SNMP_TYPE_OID, "o", o, 0, o}; }
Value Null() { return {SNMP_TYPE_NULL, "", "", 0, ""}; }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::vector<Case> Cases() {
  std::vector<Case> out;
  const std::string set = "snmpset -v1 -c private -r0 -t0.5";
  out.push_back({"set of every settable type", set, "", SNMP_PDU_SET, SNMP_OK,
                 {{"1.3.6.1.2.1.1.5.0", Integer(-1)},
                  {"1.3.6.1.2.1.1.6.0", Integer(2147483647)},
                  {"1.3.6.1.2.1.1.7.0", Integer(-2147483647 - 1)},
                  {"1.3.6.1.2.1.1.8.0", Integer(128)},
                  {"1.3.6.1.4.1.65535.1", Gauge(4294967295u)},
                  {"1.3.6.1.4.1.65535.2", Gauge(2147483648u)},
                  {"1.3.6.1.4.1.65535.3", Ticks(4294967295u)},
                  {"1.3.6.1.4.1.65535.4", Address("192.168.0.255")},
                  {"1.3.6.1.4.1.65535.5", Identifier("1.3.6.1.4.1.65535.16384.127")},
                  {"1.3.6.1.4.1.65535.6", Text("hello, world")},
                  {"1.3.6.1.4.1.65535.7", HexText("00FF7F80", std::string("\x00\xff\x7f\x80", 4))},
                  {"1.3.6.1.4.1.65535.8", Text("")}}});
  std::vector<Binding> twenty;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back({"1.3.6.1.2.1.2.2.1." + std::to_string(1 + i % 10) + "." + std::to_string(i + 1),
                      i % 2 ? Text(std::string(size_t(10 * i), char('a' + i))) : Gauge(1000003u * i)});
  }
  out.push_back({"twenty bindings", set, "", SNMP_PDU_SET, SNMP_OK, twenty});
  std::vector<Binding> gets;
  for (int i = 0; i < 20; ++i) {
    gets.push_back({"1.3.6.1.2.1.1." + std::to_string(1 + i % 9) + "." + std::to_string(i), Null()});
  }
  out.push_back({"get of twenty", "snmpget -v1 -c public -r0 -t0.5", "", SNMP_PDU_GET, SNMP_OK, gets});
  out.push_back({"getnext with a 29-character community",
                 "snmpgetnext -v1 -c abcdefghijklmnopqrstuvwxyz012 -r0 -t0.5", "", SNMP_PDU_GETNEXT,
                 SNMP_OK, {{"1.3.6.1.4.1.65535.65534.0", Null()}}});
  // A Trap goes through the same walk: the enterprise opens binding 0,
  // generic and specific land in request-id and error-status, and the
  // specific-trap then reads as an agent error on binding 0.
  out.push_back({"v1 trap", "snmptrap -v1 -c public", "1.3.6.1.4.1.9 10.1.2.3 6 3 100",
                 SNMP_PDU_TRAP, 0x1003,
                 {{"1.3.6.1.2.1.1.3.0", Counter(4294967295u)},
                  {"1.3.6.1.2.1.1.5.0", Text("trap text")}}});
  return out;
}

int Check(const Case& c, const uint8_t* data, uint16_t length) {
  int faults = 0;
  auto fault = [&](const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", c.what, what.c_str());
    ++faults;
  };
  SnmpPdu pdu;
  const int32_t status = SnmpDecode(data, length, &pdu, 1, 0);
  if (status != c.expect) {
    char b[64];
    std::snprintf(b, sizeof b, "decoded with 0x%X, want 0x%X", unsigned(status), unsigned(c.expect));
    fault(b);
    return faults;
  }
  if (pdu.version != 0) fault("version " + std::to_string(pdu.version));
  if (pdu.pduType != c.pduType) fault("pduType " + std::to_string(pdu.pduType));
  const size_t at = c.command.find("-c ") + 3;
  const std::string community = c.command.substr(at, c.command.find(' ', at) - at);
  if (community != pdu.community) fault(std::string("community ") + pdu.community);

  // A Trap's enterprise is binding 0; the listed bindings follow it.
  const size_t first = c.pduType == SNMP_PDU_TRAP ? 1 : 0;
  if (pdu.varBindCount != first + c.bindings.size()) {
    fault("varBindCount " + std::to_string(pdu.varBindCount));
    return faults;
  }
  if (c.pduType == SNMP_PDU_TRAP) {
    const SnmpVarBind& e = pdu.varBinds[0];
    if (!SameOid(e.name, Parse("1.3.6.1.4.1.9"))) fault("enterprise");
    if (std::memcmp(e.ipAddr, "\x0A\x01\x02\x03", 4) != 0) fault("agent address");
    if (e.valueType != SNMP_TYPE_TIMETICKS || e.intValue != 100) fault("time-stamp");
    if (pdu.requestId != 6 || pdu.errorStatus != 3) fault("generic/specific");
  } else if (pdu.errorStatus != 0 || pdu.errorIndex != 0) {
    fault("error fields");
  }
  for (size_t k = 0; k < c.bindings.size(); ++k) {
    const Binding& want = c.bindings[k];
    const SnmpVarBind& vb = pdu.varBinds[first + k];
    const std::string where = "binding " + std::to_string(first + k) + " ";
    if (!SameOid(vb.name, Parse(want.name))) fault(where + "name");
    if (vb.valueType != want.value.type) {
      fault(where + "type " + std::to_string(vb.valueType));
      continue;
    }
    switch (want.value.type) {
      case SNMP_TYPE_INTEGER:
      case SNMP_TYPE_GAUGE:
      case SNMP_TYPE_COUNTER:
      case SNMP_TYPE_TIMETICKS:
        if (vb.intValue != want.value.number) fault(where + "value " + std::to_string(vb.intValue));
        break;
      case SNMP_TYPE_OCTETSTRING:
        if (std::string(vb.valueText, vb.valueLen) != want.value.bytes) fault(where + "bytes");
        break;
      case SNMP_TYPE_IPADDRESS:
        if (want.value.bytes != vb.valueText) fault(where + "address " + vb.valueText);
        break;
      case SNMP_TYPE_OID:
        if (!SameOid(vb.oidValue, Parse(want.value.bytes))) fault(where + "identifier");
        break;
      default:
        break;
    }
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  const char* ciVar = std::getenv("CI");
  const bool ci = ciVar != nullptr && ciVar[0] != '\0';
  const std::string dir = argc == 2 ? argv[1] : "";
  if (dir.empty() || access((dir + "/snmpset").c_str(), X_OK) != 0 ||
      access((dir + "/snmptrap").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "net-snmp tools not found%s\n", ci ? ": required in CI" : ", check skipped");
    return ci ? 1 : 77;
  }

  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t addrLen = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0) {
    std::perror("socket");
    return 1;
  }
  const std::string target = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  int faults = 0;
  for (const Case& c : Cases()) {
    std::string cmd = "MIBS= '" + dir + "/" + c.command.substr(0, c.command.find(' ')) + "'" +
                      c.command.substr(c.command.find(' ')) + " -On " + target;
    if (!c.trapArgs.empty()) cmd += " " + c.trapArgs;
    for (const Binding& b : c.bindings) {
      cmd += " " + b.name;
      if (!b.value.tool.empty()) cmd += " " + b.value.tool + " " + Quote(b.value.arg);
    }
    // In the background: the tool waits for an answer that never comes.
    cmd += " >/dev/null 2>&1 &";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "%s: could not run the tool\n", c.what);
      ++faults;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
      std::fprintf(stderr, "%s: nothing arrived: %s\n", c.what, cmd.c_str());
      ++faults;
      continue;
    }
    static uint8_t datagram[65535];
    const ssize_t n = recv(fd, datagram, sizeof datagram, 0);
    if (n <= 0) {
      std::perror("recv");
      return 1;
    }
    // An exactly-sized copy, as a receive buffer would be.
    std::vector<uint8_t> message(datagram, datagram + n);
    faults += Check(c, message.data(), uint16_t(message.size()));
  }
  close(fd);
  std::printf("%zu messages from net-snmp decoded, %d disagreements\n", Cases().size(), faults);
  return faults == 0 ? 0 : 1;
}
