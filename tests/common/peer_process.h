// An independent peer program (an agent written on another SNMP stack)
// run in the background for the length of a test: its output goes to a
// log the test can show, and it is stopped by the destructor, or killed by
// the kernel should this process die first.
#ifndef VANTSNMP_TESTS_COMMON_PEER_PROCESS_H
#define VANTSNMP_TESTS_COMMON_PEER_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace vsnmp::testkit {

class PeerProcess {
 public:
  // argv[0] is the program's path; no shell is involved.
  explicit PeerProcess(const std::vector<std::string>& argv);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // False once the program has ended (a port taken, a module missing).
  bool Running();
  // What the program printed so far, standard output and error together.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::string log_;
};

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_PEER_PROCESS_H
