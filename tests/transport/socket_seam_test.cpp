// The socket layer's test seam: while installed it takes the wait, the
// receive and the send; removed, the system's calls are back.
#include "transport/socket_seam.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/loopback_peer.h"
#include "transport/transport.h"

namespace vsnmp {
namespace {

// Routes the socket layer's wait, receive and send to fakes and checks what reaches them. The seam
// carries a pointer to one Calls record, which the fakes get back as their context and count
// themselves in. XPORTSend leads to one Send, XPORTRecv to one Wait and one Receive. The seam is
// removed before the last receive, which has to reach the real socket.
struct Calls {
  int waits = 0, receives = 0, sends = 0;
  uint64_t lastTimeoutUs = 0;
  uint16_t sentLength = 0;
};

int32_t Wait(void* context, uint32_t, uint64_t timeoutUs) {
  auto* calls = static_cast<Calls*>(context);
  ++calls->waits;
  calls->lastTimeoutUs = timeoutUs;
  return SNMP_OK;
}

int32_t Receive(void* context, uint32_t, uint8_t* buffer, uint16_t capacity,
                uint16_t* received, uint8_t* sender) {
  ++static_cast<Calls*>(context)->receives;
  // Refused before the copy, which needs room for three bytes.
  if (capacity < 3) return SNMP_ERR_TOOBIG;
  std::memcpy(buffer, "abc", 3);
  *received = 3;
  if (sender != nullptr) std::memset(sender, 0x5A, XPORT_SOCKADDR_SIZE);
  return SNMP_OK;
}

int32_t Send(void* context, uint32_t, const uint8_t*, uint16_t length,
             const uint8_t*, int32_t) {
  auto* calls = static_cast<Calls*>(context);
  ++calls->sends;
  calls->sentLength = length;
  return SNMP_OK;
}

TEST(SocketSeam, TakesTheSocketCallsWhileInstalled) {
  testkit::ClientLink link(9);  // nothing listens there
  Calls calls;
  const SocketSeam seam{&calls, Wait, Receive, Send};
  // The seam points at a local, so it has to be removed before this test returns.
  SOCKSetSeamForTest(&seam);
  const uint8_t message[] = {1, 2, 3, 4};
  int32_t cell = 0;
  EXPECT_EQ(XPORTSend(&cell, &link.addr, message, sizeof message), SNMP_OK);
  uint8_t buffer[16];
  uint16_t length = sizeof buffer;
  uint8_t sender[XPORT_SOCKADDR_SIZE] = {};
  EXPECT_EQ(XPORTRecv(&link.addr, &cell, buffer, &length, 2, 500, sender), SNMP_OK);
  SOCKSetSeamForTest(nullptr);
  EXPECT_EQ(calls.sends, 1);
  EXPECT_EQ(calls.sentLength, sizeof message);
  EXPECT_EQ(calls.waits, 1);
  // Seconds and microseconds reach the wait as one figure: 2 * 1000000 + 500.
  EXPECT_EQ(calls.lastTimeoutUs, 2000500u);
  EXPECT_EQ(calls.receives, 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
  EXPECT_EQ(sender[0], 0x5A);

  // The system's calls again: the real socket has nothing queued.
  length = sizeof buffer;
  EXPECT_EQ(XPORTRecv(&link.addr, &cell, buffer, &length, 0, 0, sender), SNMP_ERR_NODATA);
  // Still 1 from the earlier receive, so this one bypassed the fake wait.
  EXPECT_EQ(calls.waits, 1);
}

}  // namespace
}  // namespace vsnmp
