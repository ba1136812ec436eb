// Loopback sockets for the round-trip benchmarks, and their raw baseline: a
// thread on a loopback UDP port that answers every datagram with answerSize
// bytes, served the way the test agent serves (one poll, then everything
// queued), so a benchmark beside it differs only in the SNMP work done.
#ifndef VANTSNMP_BENCH_UDP_ECHO_H
#define VANTSNMP_BENCH_UDP_ECHO_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace vsnmp::bench {

// 127.0.0.1:port.
inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  return to;
}

// A UDP socket bound to an ephemeral loopback port, stored in *port.
inline int LoopbackSocket(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  *port = ntohs(local.sin_port);
  return fd;
}

class UdpEcho {
 public:
  explicit UdpEcho(size_t answerSize)
      : fd_(LoopbackSocket(&port_)), answer_(answerSize, 0x42) {
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpEcho() {
    stop_.store(true);
    thread_.join();
    close(fd_);
  }
  UdpEcho(const UdpEcho&) = delete;
  UdpEcho& operator=(const UdpEcho&) = delete;
  uint16_t port() const { return port_; }

 private:
  void Run() {
    uint8_t buffer[2048];
    while (!stop_.load(std::memory_order_relaxed)) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5) != 1) continue;
      for (int n = 0; n < 256; ++n) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        if (recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), &size) < 0) {
          break;
        }
        sendto(fd_, answer_.data(), answer_.size(), 0,
               reinterpret_cast<sockaddr*>(&from), size);
      }
    }
  }

  uint16_t port_ = 0;
  int fd_ = -1;
  std::vector<uint8_t> answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_UDP_ECHO_H
