/*
 * Defines the shared seam pointer, null until the setter swaps it atomically.
 */
#include "transport/socket_seam.h"

namespace vsnmp {

std::atomic<const SocketSeam*> socketSeam{nullptr};

void SOCKSetSeamForTest(const SocketSeam* seam) {
  socketSeam.store(seam, std::memory_order_release);
}

}  // namespace vsnmp
