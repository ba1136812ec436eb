// Send and receive over real loopback sockets.
#include "transport/transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "transport/socket_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A UDP socket bound to an ephemeral port of 127.0.0.1.
class UdpSocket {
 public:
  UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0) {
      bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
      socklen_t size = sizeof(address_);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size);
    }
  }
  ~UdpSocket() {
    if (fd_ >= 0) close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  int fd() const { return fd_; }
  const sockaddr_in& address() const { return address_; }
  void Adopt(int fd) {
    close(fd_);
    fd_ = fd;
  }

  void SendTo(const UdpSocket& to, const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to.address_),
                     sizeof(to.address_)),
              static_cast<ssize_t>(bytes.size()));
  }
  // Returns the size of the datagram that waited, or -1 when none did.
  ssize_t TakeWaiting(std::vector<uint8_t>* into = nullptr) const {
    uint8_t buffer[2048];
    const ssize_t got = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got >= 0 && into != nullptr) into->assign(buffer, buffer + got);
    return got;
  }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// An address record for the agent at `agent`, reached through `through`.
XportAddr RecordFor(const UdpSocket& through, const sockaddr_in& agent) {
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0,
                   static_cast<uint32_t>(through.fd()), 0, XPORT_FAMILY_IP);
  std::memcpy(addr.sockAddr, &agent, sizeof(agent));
  return addr;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(TransportSend, SendsUpTo1024BytesAndRefusesMoreWithoutSending) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  int32_t cell = 77;

  const std::vector<uint8_t> full = Pattern(1024);
  EXPECT_EQ(vsnmp::XPORTSend(&cell, &addr, full.data(), 1024), SNMP_OK);
  EXPECT_EQ(cell, SNMP_OK);
  std::vector<uint8_t> arrived;
  EXPECT_EQ(agent.TakeWaiting(&arrived), 1024);
  EXPECT_EQ(arrived, full);

  const std::vector<uint8_t> over = Pattern(1025);
  EXPECT_EQ(vsnmp::XPORTSend(&cell, &addr, over.data(), 1025), SNMP_ERR_TOOBIG);
  EXPECT_EQ(cell, SNMP_ERR_TOOBIG);
  EXPECT_EQ(agent.TakeWaiting(), -1) << "nothing may go out above 1024 bytes";
}

TEST(TransportSend, FailedSendsGiveBadArg) {
  UdpSocket client, agent;
  struct Case {
    const char* what;
    bool closedSocket;
    bool zeroDestination;
  } cases[] = {
      {"socket that is not open", true, false},
      {"destination left zero", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XportAddr addr = RecordFor(client, agent.address());
    if (c.closedSocket) addr.socket = 1999;  // not open in this process
    if (c.zeroDestination) std::memset(addr.sockAddr, 0, sizeof(addr.sockAddr));
    const uint8_t byte = 1;
    int32_t cell = 0;
    EXPECT_EQ(vsnmp::XPORTSend(&cell, &addr, &byte, 1), SNMP_ERR_BADARG);
    EXPECT_EQ(cell, SNMP_ERR_BADARG);
  }
}

// A stream socket handed to a request by mistake, connected to a peer that
// has reset the connection: the send fails with EPIPE, and SIGPIPE, whose
// default action ends the process, must not be raised for it. Run in a
// child, so that the signal, if raised, is reported rather than ending the
// whole test binary. The child's exit code names the step that went wrong.
// A TCP connection whose peer has gone, either reset or closed cleanly,
// passed where a UDP socket belongs.
int RequestOverGoneStreamSocket(bool reset) {
  if (signal(SIGPIPE, SIG_DFL) == SIG_ERR) return 10;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(at);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&at),
                           sizeof(at)) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    return 11;
  }
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (client < 0 ||
      connect(client, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0) {
    return 12;
  }
  const int peer = accept(listener, nullptr, nullptr);
  if (peer < 0) return 13;
  if (reset) {
    // A close with a zero linger resets the connection at once.
    const linger zero{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &zero, sizeof(zero));
  }
  close(peer);
  pollfd entry{client, POLLIN, 0};
  if (poll(&entry, 1, 2000) != 1) return 14;

  SnmpSession* session = nullptr;
  if (SNMPInit(&session) != SNMP_OK) return 15;
  XportAddr addr;
  XPORTFillAddrPts(0, &addr, "agent", nullptr, 0,
                   static_cast<uint32_t>(client), 0, XPORT_FAMILY_IP);
  std::memcpy(addr.sockAddr, &at, sizeof(at));
  auto pdu = std::make_unique<SnmpPdu>();
  const uint8_t sysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  // Twice: whatever the first request leaves on the socket, the second
  // sends into the closed connection.
  const uint64_t waitsBefore = vsnmp::SOCKWaitCallsForTest();
  for (int i = 0; i < 2; ++i) {
    const int32_t result =
        SNMPGet(session, &addr, sysDescr, sizeof sysDescr, pdu.get());
    if (result != SNMP_ERR_BADARG) return 20 + i;
  }
  // A closed stream reads 0 bytes on every look; taken for empty
  // datagrams, those kept the wait polling until its deadline.
  if (vsnmp::SOCKWaitCallsForTest() - waitsBefore > 10) return 30;
  SNMPExit(session);
  return 0;
}

TEST(TransportSend, StreamSocketFailsTheRequestWithoutASignal) {
  EXPECT_EXIT(std::exit(RequestOverGoneStreamSocket(true)),
              ::testing::ExitedWithCode(0), "");
}

TEST(TransportRecv, ClosedStreamSocketEndsTheRequestWithoutSpinning) {
  EXPECT_EXIT(std::exit(RequestOverGoneStreamSocket(false)),
              ::testing::ExitedWithCode(0), "");
}

TEST(TransportRecv, CapacityZeroRefusesAtOnceAndLeavesTheDatagram) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  agent.SendTo(client, Pattern(20));

  uint8_t buffer[64];
  uint16_t length = 0;
  int32_t cell = 0;
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 5, 0),
            SNMP_ERR_BADCOUNT);
  EXPECT_EQ(cell, SNMP_ERR_BADCOUNT);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(client.TakeWaiting(), 20) << "the queued datagram is untouched";
}

TEST(TransportRecv, LookWithoutWaiting) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  uint8_t buffer[1024];
  int32_t cell = 0;

  uint16_t length = sizeof(buffer);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 0),
            SNMP_ERR_NODATA);
  EXPECT_EQ(cell, SNMP_ERR_NODATA);
  EXPECT_EQ(length, sizeof(buffer)) << "length is left alone when nothing came";
  EXPECT_LT(SecondsSince(start), 0.5);

  const std::vector<uint8_t> sent = Pattern(300);
  agent.SendTo(client, sent);
  length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 0), SNMP_OK);
  EXPECT_EQ(cell, SNMP_OK);
  ASSERT_EQ(length, 300);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), sent);
}

TEST(TransportRecv, WaitsTheWholeSecondsAndMicroseconds) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  uint8_t buffer[64];
  uint16_t length = sizeof(buffer);
  int32_t cell = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 1, 500000),
            SNMP_ERR_NODATA);
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 1.5);
  EXPECT_LT(waited, 3.0);
  EXPECT_EQ(cell, SNMP_ERR_NODATA);
}

TEST(TransportRecv, DatagramArrivingDuringTheWaitIsTaken) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    agent.SendTo(client, Pattern(5));
  });
  uint8_t buffer[64];
  uint16_t length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 5, 0), SNMP_OK);
  EXPECT_EQ(length, 5);
  late.join();
}

// Datagram size against receive capacity, at the edges.
TEST(TransportRecv, SizeAgainstCapacity) {
  struct Case {
    size_t size;
    uint16_t capacity;
    int32_t expected;
    int32_t cell;  // what callers outside see
  } cases[] = {
      {1, 1, SNMP_OK, SNMP_OK},
      {2, 1, SNMP_ERR_TOOBIG, SNMP_ERR_TOOBIG},
      {99, 100, SNMP_OK, SNMP_OK},
      {100, 100, SNMP_OK, SNMP_OK},
      {101, 100, SNMP_ERR_TOOBIG, SNMP_ERR_TOOBIG},
      {1024, 1024, SNMP_OK, SNMP_OK},
      {1025, 1024, SNMP_ERR_TOOBIG, SNMP_ERR_TOOBIG},
      {1500, 1024, SNMP_ERR_TOOBIG, SNMP_ERR_TOOBIG},
      // An empty datagram carries nothing.
      {0, 1024, vsnmp::XPORT_EMPTY_DATAGRAM, SNMP_ERR_NODATA},
  };
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes into " << c.capacity);
    agent.SendTo(client, Pattern(c.size));
    std::vector<uint8_t> buffer(c.capacity + 16u, 0xEE);
    uint16_t length = c.capacity;
    int32_t cell = 0;
    EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer.data(), &length, 1, 0),
              c.expected);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(length, c.expected == SNMP_OK ? c.size : c.capacity);
    EXPECT_EQ(buffer[c.capacity], 0xEE) << "written past the capacity";
    EXPECT_EQ(client.TakeWaiting(), -1) << "the datagram must be gone";
  }
}

TEST(TransportRecv, OversizedDatagramIsGoneAndTheNextOneIsIntact) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  agent.SendTo(client, Pattern(1500));
  const std::vector<uint8_t> small = {0x30, 0x03, 0x02, 0x01, 0x00};
  agent.SendTo(client, small);

  uint8_t buffer[1024];
  uint8_t sender[16];
  uint16_t length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0, sender),
            SNMP_ERR_TOOBIG);
  EXPECT_EQ(length, sizeof(buffer));
  EXPECT_EQ(std::memcmp(sender, &agent.address(), sizeof(sockaddr_in)), 0)
      << "the sender of an oversized datagram is reported too";

  length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0), SNMP_OK);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), small);
}

TEST(TransportRecv, AnySenderIsReceivedAndReported) {
  UdpSocket client, agent, stranger;
  XportAddr addr = RecordFor(client, agent.address());
  stranger.SendTo(client, Pattern(8));

  uint8_t buffer[64];
  uint8_t sender[16];
  std::memset(sender, 0xAB, sizeof(sender));
  uint16_t length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0, sender),
            SNMP_OK);
  EXPECT_EQ(length, 8);
  uint8_t expected[16] = {};
  std::memcpy(expected, &stranger.address(), sizeof(sockaddr_in));
  EXPECT_EQ(std::memcmp(sender, expected, 16), 0);
  EXPECT_FALSE(vsnmp::XPORTSenderMatches(&addr, sender));
}

TEST(TransportRecv, SocketThatCannotBeWaitedOnFailsTheWait) {
  struct Case {
    const char* what;
    uint32_t socket;
  } cases[] = {
      {"not open in this process", 1999},
      // The invalid-socket handle; read as a descriptor it is negative.
      {"invalid handle", 0xFFFFFFFFu},
      {"negative as a descriptor", 0x80000000u},
  };
  UdpSocket client, agent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XportAddr addr = RecordFor(client, agent.address());
    addr.socket = c.socket;
    uint8_t buffer[64];
    uint16_t length = sizeof(buffer);
    int32_t cell = 0;
    EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 100000),
              SNMP_ERR_BADARG);
    EXPECT_EQ(cell, SNMP_ERR_BADARG);
    EXPECT_EQ(length, sizeof(buffer));
  }
}

// An empty datagram is a datagram: it has a sender, and its result is not
// the expiry's, although the status cell shows both as SNMP_ERR_NODATA.
TEST(TransportRecv, EmptyDatagramIsToldFromAnExpiredWait) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  uint8_t buffer[64];
  int32_t cell = 0;

  agent.SendTo(client, {});
  uint8_t sender[16];
  std::memset(sender, 0, sizeof(sender));
  uint16_t length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 1, 0, sender),
            vsnmp::XPORT_EMPTY_DATAGRAM);
  EXPECT_EQ(cell, SNMP_ERR_NODATA);
  EXPECT_EQ(length, sizeof(buffer));
  uint8_t expected[16] = {};
  std::memcpy(expected, &agent.address(), sizeof(sockaddr_in));
  EXPECT_EQ(std::memcmp(sender, expected, 16), 0);
  EXPECT_TRUE(vsnmp::XPORTSenderMatches(&addr, sender));

  uint8_t untouched[16];
  std::memset(untouched, 0xAB, sizeof(untouched));
  std::memcpy(sender, untouched, sizeof(sender));
  cell = 0;
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 20000, sender),
            SNMP_ERR_NODATA);
  EXPECT_EQ(cell, SNMP_ERR_NODATA);
  EXPECT_EQ(std::memcmp(sender, untouched, 16), 0);
}

void IgnoreSignal(int) {}

// A signal handler installed by the application, as profilers and run-time
// libraries do, must not turn a wait into a failed request.
TEST(TransportRecv, SignalDuringTheWaitDoesNotEndIt) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());

  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: poll is never restarted anyway
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 50000;
  timer.it_interval.tv_usec = 50000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  uint8_t buffer[64];
  uint16_t length = sizeof(buffer);
  const Clock::time_point start = Clock::now();
  const int32_t silent =
      vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 0, 400000);
  const double waited = SecondsSince(start);

  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    agent.SendTo(client, Pattern(3));
  });
  length = sizeof(buffer);
  const int32_t answered =
      vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 5, 0);
  late.join();

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);

  EXPECT_EQ(silent, SNMP_ERR_NODATA);
  EXPECT_GE(waited, 0.4);
  EXPECT_EQ(answered, SNMP_OK);
  EXPECT_EQ(length, 3);
}

// Descriptors at or above FD_SETSIZE are ordinary for a caller that holds
// thousands of sockets; a select-based wait would write past its fd_set.
TEST(TransportRecv, DescriptorAboveFdSetSize) {
  constexpr int kHigh = 2000;
  static_assert(kHigh >= FD_SETSIZE, "the descriptor must be out of select's reach");
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  if (limit.rlim_cur <= static_cast<rlim_t>(kHigh)) {
    limit.rlim_cur = kHigh + 1;
    if (limit.rlim_max < limit.rlim_cur) limit.rlim_max = limit.rlim_cur;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      GTEST_SKIP() << "cannot raise the descriptor limit above " << kHigh;
    }
  }
  UdpSocket client, agent;
  ASSERT_EQ(dup2(client.fd(), kHigh), kHigh);
  client.Adopt(kHigh);
  XportAddr addr = RecordFor(client, agent.address());
  ASSERT_EQ(addr.socket, static_cast<uint32_t>(kHigh));

  uint8_t buffer[64];
  uint16_t length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 0, 50000),
            SNMP_ERR_NODATA);

  const uint8_t request = 0x30;
  EXPECT_EQ(vsnmp::XPORTSend(nullptr, &addr, &request, 1), SNMP_OK);
  EXPECT_EQ(agent.TakeWaiting(), 1);
  agent.SendTo(client, Pattern(12));
  length = sizeof(buffer);
  EXPECT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0), SNMP_OK);
  EXPECT_EQ(length, 12);

  client.Adopt(-1);
  close(kHigh);
  setrlimit(RLIMIT_NOFILE, &saved);
}

// Several waiters on one blocking socket all wake for one datagram; only
// one can have it. The others must go on waiting out their time, not block
// in the receive for ever.
TEST(TransportRecv, WokenWaitersWithoutADatagramKeepToTheirWait) {
  UdpSocket client, agent;
  XportAddr addr = RecordFor(client, agent.address());
  constexpr int kWaiters = 8;
  int32_t results[kWaiters] = {};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      uint8_t buffer[64];
      uint16_t length = sizeof(buffer);
      results[i] = vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 0, 500000);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  agent.SendTo(client, Pattern(4));
  for (std::thread& t : waiters) t.join();
  int ok = 0, nodata = 0;
  for (int32_t r : results) {
    ok += r == SNMP_OK;
    nodata += r == SNMP_ERR_NODATA;
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(nodata, kWaiters - 1);
}

// The address of a UDP port on 127.0.0.1 that nothing listens on: a send
// there draws an ICMP port unreachable.
sockaddr_in ClosedPort() {
  UdpSocket gone;
  return gone.address();
}

// Sends to addr's closed port until the ICMP message about it has
// reached the socket (the system may drop one under its ICMP rate limit).
bool SendDrawsAnError(const XportAddr& addr) {
  const uint8_t request = 0x30;
  for (int i = 0; i < 5; ++i) {
    if (vsnmp::XPORTSend(nullptr, &addr, &request, 1) != SNMP_OK) return false;
    pollfd entry{static_cast<int>(addr.socket), POLLIN, 0};
    if (poll(&entry, 1, 400) == 1 && (entry.revents & POLLERR) != 0) {
      return true;
    }
  }
  return false;
}

// A socket that a network error keeps readable must be slept on, not
// spun on: the error is read and cleared and the wait goes on to its end,
// or to the datagram that comes within it. The wait asks the system only
// a few times; a spin asks thousands of times.
TEST(TransportRecv, NetworkErrorIsClearedAndTheWaitSleeps) {
  struct Case {
    const char* what;
    bool recvErr;       // IP_RECVERR: errors also queue on the socket
    bool connected;     // a connected socket gets errors without it
    bool readFirst;     // the caller's own receive took the pending error
    bool answerLater;   // a datagram comes during the wait
    int32_t expected;
  } cases[] = {
      {"IP_RECVERR", true, false, false, false, SNMP_ERR_NODATA},
      {"IP_RECVERR, error read before", true, false, true, false, SNMP_ERR_NODATA},
      {"IP_RECVERR, answer follows", true, false, false, true, SNMP_OK},
      {"connected socket", false, true, false, false, SNMP_ERR_NODATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UdpSocket client, agent;
    const int on = 1;
    if (c.recvErr) {
      ASSERT_EQ(setsockopt(client.fd(), IPPROTO_IP, IP_RECVERR, &on, sizeof(on)), 0);
    }
    const sockaddr_in closed = ClosedPort();
    if (c.connected) {
      ASSERT_EQ(connect(client.fd(), reinterpret_cast<const sockaddr*>(&closed),
                        sizeof(closed)),
                0);
    }
    XportAddr addr = RecordFor(client, closed);
    ASSERT_TRUE(SendDrawsAnError(addr));
    if (c.readFirst) {
      uint8_t byte;
      EXPECT_EQ(recv(client.fd(), &byte, 1, MSG_DONTWAIT), -1);
      EXPECT_EQ(errno, ECONNREFUSED);
    }
    std::thread late;
    if (c.answerLater) {
      late = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        agent.SendTo(client, Pattern(6));
      });
    }
    uint8_t buffer[64];
    uint16_t length = sizeof(buffer);
    const uint64_t callsBefore = vsnmp::SOCKWaitCallsForTest();
    const Clock::time_point start = Clock::now();
    const int32_t status = vsnmp::XPORTRecv(&addr, nullptr, buffer, &length,
                                            0, c.answerLater ? 900000 : 300000);
    const double waited = SecondsSince(start);
    const uint64_t calls = vsnmp::SOCKWaitCallsForTest() - callsBefore;
    if (late.joinable()) late.join();
    EXPECT_EQ(status, c.expected);
    if (c.expected == SNMP_ERR_NODATA) {
      EXPECT_GE(waited, 0.3);
    } else {
      EXPECT_EQ(length, 6);
    }
    EXPECT_LE(calls, 4u) << "the wait spun on the socket";
  }
}

// Shut for reading, a socket is reported readable at once whether or not
// anything is queued. What is queued is still delivered; after that the
// wait ends with a failure rather than spin to its end.
TEST(TransportRecv, SocketShutForReadingEndsTheWait) {
  struct Case {
    const char* what;
    int how;
    bool queued;
  } cases[] = {
      {"SHUT_RD", SHUT_RD, false},
      {"SHUT_RD, datagram queued", SHUT_RD, true},
      {"SHUT_RDWR", SHUT_RDWR, false},
      {"SHUT_RDWR, datagram queued", SHUT_RDWR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UdpSocket client, agent;
    XportAddr addr = RecordFor(client, agent.address());
    if (c.queued) agent.SendTo(client, Pattern(9));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shutdown(client.fd(), c.how);  // ENOTCONN on UDP, and it still applies

    uint8_t buffer[64];
    uint16_t length = sizeof(buffer);
    int32_t cell = 0;
    const uint64_t callsBefore = vsnmp::SOCKWaitCallsForTest();
    if (c.queued) {
      EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 500000),
                SNMP_OK);
      EXPECT_EQ(length, 9);
      length = sizeof(buffer);
    }
    EXPECT_EQ(vsnmp::XPORTRecv(&addr, &cell, buffer, &length, 0, 500000),
              SNMP_ERR_BADARG);
    EXPECT_EQ(cell, SNMP_ERR_BADARG);
    EXPECT_LE(vsnmp::SOCKWaitCallsForTest() - callsBefore, 2u);
  }
}

sockaddr_in Ipv4(const char* dotted, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

TEST(TransportSenderMatches, OnlyTheUnicastAgentItself) {
  UdpSocket client;
  const int on = 1;
  UdpSocket broadcasting;
  ASSERT_EQ(setsockopt(broadcasting.fd(), SOL_SOCKET, SO_BROADCAST, &on,
                       sizeof(on)),
            0);
  struct Case {
    const char* what;
    sockaddr_in agent;
    sockaddr_in sender;
    bool broadcastSocket;
    bool matches;
  } cases[] = {
      {"the agent itself", Ipv4("127.0.0.1", 161), Ipv4("127.0.0.1", 161), false, true},
      {"other port", Ipv4("127.0.0.1", 161), Ipv4("127.0.0.1", 162), false, false},
      {"other address", Ipv4("127.0.0.1", 161), Ipv4("127.0.0.2", 161), false, false},
      {"limited broadcast", Ipv4("255.255.255.255", 161), Ipv4("127.0.0.9", 161), false, true},
      {"multicast", Ipv4("239.1.2.3", 161), Ipv4("127.0.0.9", 5000), false, true},
      {"any host", Ipv4("0.0.0.0", 161), Ipv4("127.0.0.1", 161), false, true},
      {"subnet broadcast, agent port", Ipv4("127.255.255.255", 161), Ipv4("127.0.0.9", 161), true, true},
      {"subnet broadcast, other port", Ipv4("127.255.255.255", 161), Ipv4("127.0.0.9", 4000), true, false},
      {"same address, broadcast socket", Ipv4("127.0.0.1", 161), Ipv4("127.0.0.2", 4000), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XportAddr addr = RecordFor(c.broadcastSocket ? broadcasting : client, c.agent);
    uint8_t sender[16] = {};
    std::memcpy(sender, &c.sender, sizeof(c.sender));
    EXPECT_EQ(vsnmp::XPORTSenderMatches(&addr, sender), c.matches);
  }
}

// An IPv6 socket with IPV6_V6ONLY off, bound to the IPv6 any address.
int DualStackSocket() {
  const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  const int off = 0;
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A dual-stack socket sends to the IPv4 address the caller wrote and gets
// the answer from ::ffff:a.b.c.d. The sender must come back as that IPv4
// address and port, or every answer looks like a stranger's.
TEST(TransportSenderMatches, IPv4MappedSenderIsTheIPv4Agent) {
  const int fd = DualStackSocket();
  if (fd < 0) GTEST_SKIP() << "no dual-stack IPv6 socket here";
  UdpSocket client, agent, stranger;
  client.Adopt(fd);
  XportAddr addr = RecordFor(client, agent.address());

  const uint8_t request = 0x30;
  ASSERT_EQ(vsnmp::XPORTSend(nullptr, &addr, &request, 1), SNMP_OK);
  sockaddr_in6 back{};
  socklen_t size = sizeof(back);
  uint8_t byte = 0;
  ASSERT_EQ(recvfrom(agent.fd(), &byte, 1, 0,
                     reinterpret_cast<sockaddr*>(&back), &size),
            1);
  struct Case {
    const char* what;
    const UdpSocket* from;
    bool matches;
  } cases[] = {{"the agent", &agent, true}, {"a stranger", &stranger, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sendto(c.from->fd(), &byte, 1, 0,
                     reinterpret_cast<const sockaddr*>(&back), size),
              1);
    uint8_t buffer[16];
    uint16_t length = sizeof(buffer);
    uint8_t sender[16];
    std::memset(sender, 0xAB, sizeof(sender));
    ASSERT_EQ(vsnmp::XPORTRecv(&addr, nullptr, buffer, &length, 1, 0, sender),
              SNMP_OK);
    uint8_t expected[16] = {};
    std::memcpy(expected, &c.from->address(), sizeof(sockaddr_in));
    EXPECT_EQ(std::memcmp(sender, expected, 16), 0);
    EXPECT_EQ(vsnmp::XPORTSenderMatches(&addr, sender), c.matches);
  }
}

TEST(TransportSenderMatches, OtherFamiliesAcceptAnySender) {
  UdpSocket client;
  XportAddr addr = RecordFor(client, Ipv4("127.0.0.1", 161));
  std::memset(addr.sockAddr, 0, sizeof(addr.sockAddr));
  addr.sockAddr[0] = XPORT_FAMILY_IPX;  // an IPX address in the record
  addr.family = XPORT_FAMILY_IPX;
  const sockaddr_in someone = Ipv4("127.0.0.5", 999);
  uint8_t sender[16] = {};
  std::memcpy(sender, &someone, sizeof(someone));
  EXPECT_TRUE(vsnmp::XPORTSenderMatches(&addr, sender));
  EXPECT_FALSE(vsnmp::XPORTSenderMatches(&addr, nullptr));
}

}  // namespace
