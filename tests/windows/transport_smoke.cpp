// The transport over Windows Sockets, run under wine: a receive that never
// blocks on the caller's blocking socket, waits that last their whole
// time, empty and oversized datagrams, and an IPv4 agent answering a
// dual-stack socket. Linked to the static library, since none of these is
// exported. Prints one line per check; exits 0 only when all of them hold.
// A watchdog ends the run as failed when a call blocks.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "transport/socket_layer.h"
#include "transport/transport.h"

namespace {

// Checks receiving, waiting and sender reporting with real loopback sockets. Each test function
// opens its own sockets, builds an address record that ties the client socket to an agent address,
// and compares both the status and the time taken. main starts Windows Sockets, then the watchdog,
// then runs the four tests in turn. The counters are touched only by the main thread; the helper
// thread in WaitsLastTheirTime just sends.
int failures = 0;
int checks = 0;

void Check(bool ok, const char* what) {
  ++checks;
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  // Flushed line by line so that the results so far are visible if a later call blocks.
  std::fflush(stdout);
  if (!ok) ++failures;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A blocking UDP socket on an ephemeral port of 127.0.0.1.
struct Udp {
  // The zeroed address leaves the port at 0, so bind picks a free one. getsockname then writes it
  // back, which makes address usable as a destination for the other socket.
  Udp() {
    handle = socket(AF_INET, SOCK_DGRAM, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size);
  }
  ~Udp() { closesocket(handle); }
  // A copy would close the same handle a second time in its destructor.
  Udp(const Udp&) = delete;
  Udp& operator=(const Udp&) = delete;

  // Size 0 sends a real, empty datagram. The size must not exceed the 2048 bytes of the local
  // array.
  void SendTo(const sockaddr_in& to, size_t size) const {
    char bytes[2048] = {};
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    sendto(handle, bytes, static_cast<int>(size), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }

  SOCKET handle = INVALID_SOCKET;
  sockaddr_in address{};
};

// The first argument is the socket the library sends and receives on; the second is the peer it
// talks to.
XportAddr RecordFor(SOCKET through, const sockaddr_in& agent) {
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0,
                   static_cast<uint32_t>(through), 0, XPORT_FAMILY_IP);
  std::memcpy(addr.sockAddr, &agent, sizeof(agent));
  return addr;
}

// Compares the whole sender field, so the bytes after the IPv4 address must be zero as well, not
// just left over.
bool SameSender(const uint8_t* sender, const sockaddr_in& from) {
  uint8_t expected[XPORT_SOCKADDR_SIZE] = {};
  std::memcpy(expected, &from, sizeof(from));
  return std::memcmp(sender, expected, XPORT_SOCKADDR_SIZE) == 0;
}

// Sleeps in its own thread, so it still runs when main is stuck in a socket call; ExitProcess then
// ends the whole process with status 1.
DWORD WINAPI Watchdog(void*) {
  Sleep(30000);
  std::printf("FAIL a call blocked: the run did not end within 30 s\n");
  std::fflush(stdout);
  ExitProcess(1);
}

void ReceiveNeverBlocks() {
  Udp client, agent;
  uint8_t buffer[64];
  uint16_t received = 0;
  Clock::time_point start = Clock::now();
  Check(vsnmp::SOCKReceiveFrom(static_cast<uint32_t>(client.handle), buffer,
                               sizeof(buffer), &received, nullptr) ==
                vsnmp::SOCK_WOULDBLOCK &&
            SecondsSince(start) < 1.0,
        "a receive on an empty blocking socket returns at once");

  // The wait reports the datagram, then another reader takes it.
  agent.SendTo(client.address, 5);
  // The wait must not consume the datagram, since the plain recv below has to get all 5 bytes.
  // That leaves a socket that was just reported readable but is now empty, where a blocking
  // receive would hang.
  const bool reported =
      vsnmp::SOCKWaitReadable(static_cast<uint32_t>(client.handle), 1000000) ==
      SNMP_OK;
  char stolen[64];
  const bool taken = recv(client.handle, stolen, sizeof(stolen), 0) == 5;
  start = Clock::now();
  Check(reported && taken &&
            vsnmp::SOCKReceiveFrom(static_cast<uint32_t>(client.handle),
                                   buffer, sizeof(buffer), &received,
                                   nullptr) == vsnmp::SOCK_WOULDBLOCK &&
            SecondsSince(start) < 1.0,
        "a datagram taken by another reader leaves the receive empty-handed");
}

void WaitsLastTheirTime() {
  Udp client, agent;
  XportAddr addr = RecordFor(client.handle, agent.address);
  uint8_t buffer[64];
  // The two short waits are not whole milliseconds: 1500 microseconds cut down to 1 ms would end
  // early, and 700 would become no wait at all.
  struct Case {
    uint32_t microseconds;
    const char* what;
  } cases[] = {
      {300000, "a wait of 300 ms on a silent socket lasts 300 ms"},
      {1500, "a wait of 1.5 ms lasts 1.5 ms"},
      {700, "a wait of 0.7 ms lasts 0.7 ms"},
  };
  for (const Case& c : cases) {
    // Holds the buffer's capacity on entry and the datagram's size on success, so it is set again
    // before each receive.
    uint16_t length = sizeof(buffer);
    int32_t cell = 0;
    const uint64_t before = vsnmp::SOCKWaitCallsForTest();
    const Clock::time_point start = Clock::now();
    const int32_t status =
        vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, c.microseconds);
    const double waited = SecondsSince(start);
    const uint64_t calls = vsnmp::SOCKWaitCallsForTest() - before;
    // For 1500 microseconds the elapsed time must reach 0.0015 s. The limit of 3 wait calls rules
    // out passing by polling in a tight loop.
    Check(status == SNMP_ERR_NODATA && cell == SNMP_ERR_NODATA &&
              waited >= c.microseconds / 1e6 && calls <= 3,
          c.what);
  }

  uint16_t length = sizeof(buffer);
  const Clock::time_point start = Clock::now();
  Check(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 0, 0) ==
                SNMP_ERR_NODATA &&
            SecondsSince(start) < 0.5,
        "a look without waiting returns at once");

  // Sends from a second thread because the main thread is inside the receive by then. It uses the
  // sockets by reference, so it must be joined before they go out of scope.
  std::thread late([&] {
    Sleep(100);
    agent.SendTo(client.address, 7);
  });
  length = sizeof(buffer);
  const int32_t status = vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 5, 0);
  late.join();
  Check(status == SNMP_OK && length == 7,
        "a datagram arriving during the wait is taken");
}

void DatagramSizes() {
  Udp client, agent;
  XportAddr addr = RecordFor(client.handle, agent.address);
  uint8_t buffer[1024];
  uint8_t sender[XPORT_SOCKADDR_SIZE] = {};
  int32_t cell = 0;

  agent.SendTo(client.address, 0);
  uint16_t length = sizeof(buffer);
  // The return value tells an empty datagram from silence, while the status cell reports no data
  // in both cases. The length keeps the capacity it had on entry.
  Check(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 1, 0, sender) ==
                vsnmp::XPORT_EMPTY_DATAGRAM &&
            cell == SNMP_ERR_NODATA && length == sizeof(buffer) &&
            SameSender(sender, agent.address),
        "an empty datagram has its own result and its sender");

  agent.SendTo(client.address, 1500);
  // Queued behind the 1500-byte datagram, which does not fit the 1024-byte buffer. If the rest of
  // the large one were left in the socket, the second receive would not give 12 bytes.
  agent.SendTo(client.address, 12);
  length = sizeof(buffer);
  const int32_t oversized =
      vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 1, 0, sender);
  length = sizeof(buffer);
  const int32_t next = vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0);
  Check(oversized == SNMP_ERR_TOOBIG && cell == SNMP_ERR_TOOBIG &&
            next == SNMP_OK && length == 12,
        "an oversized datagram is gone and the next one is intact");
}

void DualStackSocket() {
  SOCKET dual = socket(AF_INET6, SOCK_DGRAM, 0);
  DWORD off = 0;
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  // IPV6_V6ONLY has to be turned off before bind, and Windows has it on by default. A machine
  // without IPv6 skips the test, which then counts as neither passed nor failed.
  if (dual == INVALID_SOCKET ||
      setsockopt(dual, IPPROTO_IPV6, IPV6_V6ONLY,
                 reinterpret_cast<const char*>(&off), sizeof(off)) != 0 ||
      bind(dual, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
    std::printf("skip no dual-stack IPv6 socket here\n");
    if (dual != INVALID_SOCKET) closesocket(dual);
    return;
  }
  Udp agent;
  // The record holds a plain IPv4 address while the socket is IPv6, so the send only works if the
  // transport converts the address to the mapped form.
  XportAddr addr = RecordFor(dual, agent.address);
  const uint8_t request = 0x30;
  const bool sent = vsnmp::XPORTSend(nullptr, &addr, &request, 1) == SNMP_OK;
  // Used only as storage large enough for the sender's address; the size recvfrom returns is
  // passed back unchanged when answering.
  sockaddr_in6 back{};
  int size = sizeof(back);
  char byte = 0;
  const bool arrived =
      recvfrom(agent.handle, &byte, 1, 0, reinterpret_cast<sockaddr*>(&back),
               &size) == 1;
  sendto(agent.handle, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&back),
         size);
  uint8_t buffer[16];
  uint16_t length = sizeof(buffer);
  uint8_t sender[XPORT_SOCKADDR_SIZE] = {};
  const int32_t status =
      vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0, sender);
  // The IPv6 socket sees the answer come from a mapped address, yet the sender must be reported in
  // the agent's IPv4 form, byte for byte, to match the record.
  Check(sent && arrived && status == SNMP_OK &&
            SameSender(sender, agent.address) &&
            vsnmp::XPORTSenderMatches(&addr, sender),
        "an IPv4 agent's answer to a dual-stack socket is the agent's");
  closesocket(dual);
}

}  // namespace

int main() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    std::printf("FAIL WSAStartup\n");
    return 1;
  }
  // Started before the first test so that it covers them all. Closing the handle does not stop the
  // thread; it ends with the process when main returns.
  CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  ReceiveNeverBlocks();
  WaitsLastTheirTime();
  DatagramSizes();
  DualStackSocket();
  WSACleanup();
  std::printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
