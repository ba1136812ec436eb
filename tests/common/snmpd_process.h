// Debian's net-snmp agent (snmpd) as an independent peer: started in the
// foreground on a free port of 127.0.0.1 with a configuration of the
// test's own, in a fresh directory.
#ifndef VANTSNMP_TESTS_COMMON_SNMPD_PROCESS_H
#define VANTSNMP_TESTS_COMMON_SNMPD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace vsnmp::testkit {

// The snmpd program, or "" when it is not installed.
std::string FindSnmpd();

// A port of 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort();

// True when the suite runs under CI, where a missing peer is a failure
// rather than a reason to skip.
bool UnderCi();

// snmpd on 127.0.0.1:port (or on the endpoint given, such as
// "udp6:[::1]:PORT") with config as its whole configuration file; stopped
// and cleaned away by the destructor, and killed by the kernel should this
// process die first.
class SnmpdProcess {
 public:
  SnmpdProcess(const std::string& program, uint16_t port, const std::string& config,
               const std::string& endpoint = std::string());
  ~SnmpdProcess();
  SnmpdProcess(const SnmpdProcess&) = delete;
  SnmpdProcess& operator=(const SnmpdProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  // False once the process has ended (a port taken, a bad configuration).
  bool Running();
  std::string Log() const;

 private:
  bool WaitExit(std::chrono::milliseconds limit);

  uint16_t port_;
  pid_t pid_ = -1;
  std::string dir_;
};

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_SNMPD_PROCESS_H
