// A test seam under the socket layer: a process-wide table of functions
// that, while installed, stands in for the system's wait, receive and send
// in SOCKWaitReadable, SOCKReceiveFrom and SOCKSendTo (same contracts as in
// socket_layer.h). A fuzzer or a test scripts what arrives during a
// request, and when, without a network and without sleeping.
//
// Internal to the library: neither the header nor the setter is exported,
// so the shared library's calls always go to the system. Not installed
// while requests run on other threads.
#ifndef VANTSNMP_TRANSPORT_SOCKET_SEAM_H
#define VANTSNMP_TRANSPORT_SOCKET_SEAM_H

#include <atomic>
#include <cstdint>

namespace vsnmp {

struct SocketSeam {
  void* context;
  int32_t (*waitReadable)(void* context, uint32_t socket, uint64_t timeoutUs);
  int32_t (*receiveFrom)(void* context, uint32_t socket, uint8_t* buffer,
                         uint16_t capacity, uint16_t* received, uint8_t* sender);
  int32_t (*sendTo)(void* context, uint32_t socket, const uint8_t* data,
                    uint16_t length, const uint8_t* destination, int32_t flags);
};

// Installs seam (null: the system's calls again). The table must outlive
// its installation.
void SOCKSetSeamForTest(const SocketSeam* seam);

// The installed table, or null. One relaxed load: the only cost the seam
// puts on a socket call.
extern std::atomic<const SocketSeam*> socketSeam;
inline const SocketSeam* SOCKSeam() {
  return socketSeam.load(std::memory_order_relaxed);
}

}  // namespace vsnmp

#endif  // VANTSNMP_TRANSPORT_SOCKET_SEAM_H
