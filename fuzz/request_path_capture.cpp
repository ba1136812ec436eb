// Captures seeds for fuzz_request_path from a live agent on 127.0.0.1:port:
// each of the target's requests is made through the library, whose socket
// calls go through the seam to the system while every datagram received is
// kept; the agent's answer becomes a seed in the target's input format,
// alone and behind a stranger's copy with the answer held into the retry.
// Usage: fuzz_request_path_capture <port> <dir>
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

#include "engine/request_counter.h"
#include "frame/vantsnmp.h"
#include "transport/socket_layer.h"
#include "transport/socket_seam.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the non-empty datagrams of the current request in arrival order; main clears it before
// each call and takes the last one as the answer.
std::vector<Bytes> received;

// poll counts in whole milliseconds, so the microseconds are rounded up: 1500 becomes 2 ms, and
// 200 becomes 1 ms rather than a poll of 0 that returns at once.
int32_t Wait(void*, uint32_t socket, uint64_t timeoutUs) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  const int ready = poll(&entry, 1, static_cast<int>((timeoutUs + 999) / 1000));
  return ready > 0 ? SNMP_OK : ready == 0 ? SNMP_ERR_NODATA : SNMP_ERR_BADARG;
}

int32_t Receive(void*, uint32_t socket, uint8_t* buffer, uint16_t capacity,
                uint16_t* length, uint8_t* sender) {
  sockaddr_in from{};
  socklen_t size = sizeof from;
  // MSG_DONTWAIT keeps the waiting in Wait alone: with nothing queued this returns at once.
  const ssize_t got = recvfrom(static_cast<int>(socket), buffer, capacity, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 0) return vsnmp::SOCK_WOULDBLOCK;
  std::memset(sender, 0, XPORT_SOCKADDR_SIZE);
  std::memcpy(sender, &from, sizeof from);
  // Returns before the datagram is kept, so an empty one never becomes a seed.
  if (got == 0) return vsnmp::SOCK_EMPTY_DATAGRAM;
  received.emplace_back(buffer, buffer + got);
  *length = static_cast<uint16_t>(got);
  return SNMP_OK;
}

int32_t Send(void*, uint32_t socket, const uint8_t* data, uint16_t length,
             const uint8_t* destination, int32_t flags) {
  sockaddr_in to{};
  std::memcpy(&to, destination, sizeof to);
  const ssize_t sent = sendto(static_cast<int>(socket), data, length, flags,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent == length ? SNMP_OK : SNMP_ERR_BADARG;
}

const vsnmp::SocketSeam kSeam{nullptr, Wait, Receive, Send};

// Appends one event as the target parses it: kind, delay after the previous event, length with the
// high byte first, then the bytes. An answer of 300 bytes has the length octets 0x01, 0x2C.
void Event(Bytes* seed, uint8_t kind, uint8_t delayMs, const Bytes& bytes) {
  seed->push_back(kind);
  seed->push_back(delayMs);
  seed->push_back(static_cast<uint8_t>(bytes.size() >> 8));
  seed->push_back(static_cast<uint8_t>(bytes.size()));
  seed->insert(seed->end(), bytes.begin(), bytes.end());
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_request_path_capture <port> <dir>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string dir = argv[2];
  SnmpSession* session = nullptr;
  SNMPInit(&session);
  // One try and one retry, a 20 ms short and a 100 ms long wait, the
  // default decoder flags: the target's settings bytes 0x05, 19, 24.
  SNMPSetConfig(session, 1, 1, 1000, 1000, SNMP_MULTI_WHOLE, 11, 1, 0);
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  vsnmp::SOCKSetSeamForTest(&kSeam);

  struct Case {
    const char* name;
    // Must agree with pduType and count below. 0x1B is 27: 27 % 4 = 3 is a multi call, (27 >> 2) &
    // 3 = 2 picks Set, and 1 + ((27 >> 4) & 3) = 2 bindings.
    uint8_t op;  // the target's first input byte
    uint32_t pduType;
    int count;
  } cases[] = {
      {"get", 0x00, SNMP_PDU_GET, 1},         {"getnext", 0x01, SNMP_PDU_GETNEXT, 1},
      {"set", 0x02, SNMP_PDU_SET, 1},         {"getmulti3", 0x23, SNMP_PDU_GET, 3},
      {"getnextmulti3", 0x27, SNMP_PDU_GETNEXT, 3}, {"setmulti2", 0x1B, SNMP_PDU_SET, 2},
  };
  uint8_t names[3][9] = {{1, 3, 6, 1, 2, 1, 1, 1, 0}, {1, 3, 6, 1, 2, 1, 1, 2, 0},
                         {1, 3, 6, 1, 2, 1, 1, 3, 0}};
  const uint8_t* oids[3] = {names[0], names[1], names[2]};
  const uint8_t lengths[3] = {9, 9, 9};
  int written = 0;
  for (const Case& c : cases) {
    static SnmpPdu pdu;
    // The record is shared by the cases and each call may write its answer into it, so it is
    // cleared before the next request is built.
    std::memset(&pdu, 0, sizeof pdu);
    std::strcpy(pdu.community, "public");
    for (int i = 0; i < c.count; ++i) {
      pdu.varBinds[i].valueType = SNMP_TYPE_OCTETSTRING;
      std::memcpy(pdu.varBinds[i].valueText, "fuzz", 4);
      pdu.varBinds[i].valueLen = 4;
    }
    XportAddr addr{};
    // Each case has a name of its own, so that an agent remembered as unresponsive in one case
    // does not get the next one refused.
    XPORTFillAddrPts(0, &addr, c.name, nullptr, 0, static_cast<uint32_t>(fd), 0, XPORT_FAMILY_IP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(addr.sockAddr, &to, sizeof to);
    // The next request then carries 0x1234, the id the target sends; under another id the replayed
    // answer would be discarded as a stray.
    vsnmp::RequestCounterSetForTest(0x1233);
    received.clear();
    int32_t status = 0;
    if (c.count == 1) {
      status = c.pduType == SNMP_PDU_GET       ? SNMPGet(session, &addr, names[0], 9, &pdu)
               : c.pduType == SNMP_PDU_GETNEXT ? SNMPGetNext(session, &addr, names[0], 9, &pdu)
                                               : SNMPSet(session, &addr, names[0], 9, &pdu);
    } else {
      const uint16_t n = static_cast<uint16_t>(c.count);
      status = c.pduType == SNMP_PDU_GET ? SNMPGetMulti(session, &addr, oids, lengths, n, &pdu)
               : c.pduType == SNMP_PDU_GETNEXT
                   ? SNMPGetNextMulti(session, &addr, oids, lengths, n, &pdu)
                   : SNMPSetMulti(session, &addr, oids, lengths, n, &pdu);
    }
    // Only a lack of bytes skips the case. An answer that carries an agent's error is kept, since
    // it ends a call too.
    if (received.empty()) {
      std::fprintf(stderr, "%s: no answer (status 0x%X)\n", c.name, static_cast<unsigned>(status));
      continue;
    }
    const Bytes& answer = received.back();
    // 0x05 is one try, one retry and flags index 0, which is 11; 19 gives 1 + 19 = 20 ms and 24
    // gives 4 * 25 = 100 ms.
    const Bytes header{c.op, 0x05, 19, 24};
    Bytes alone = header;
    Event(&alone, 0, 2, answer);
    // A stranger's copy first, then the answer after the short wait.
    Bytes behind = header;
    // Kind 1 is the agent's address with another port. It comes at 1 ms and the answer at 41 ms:
    // past the retry sent at 20 ms, and within its wait, which ends at 120 ms.
    Event(&behind, 1, 1, answer);
    Event(&behind, 0, 40, answer);
    written += Write(dir + "/snmpd-" + c.name, alone);
    written += Write(dir + "/snmpd-" + c.name + "-behind-stranger", behind);
    std::printf("%s: status 0x%X, answer of %zu bytes\n", c.name, static_cast<unsigned>(status),
                answer.size());
  }
  vsnmp::SOCKSetSeamForTest(nullptr);
  close(fd);
  SNMPExit(session);
  // One seed written is enough for success, so an agent that leaves some cases unanswered does not
  // fail the run.
  return written > 0 ? 0 : 1;
}
