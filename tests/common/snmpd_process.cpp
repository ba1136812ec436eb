#include "tests/common/snmpd_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vsnmp::testkit {

std::string FindSnmpd() {
  for (const char* path : {"/usr/sbin/snmpd", "/usr/bin/snmpd", "/usr/local/sbin/snmpd"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint16_t port = 0;
  socklen_t size = sizeof local;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    port = ntohs(local.sin_port);
  }
  close(fd);
  return port;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

SnmpdProcess::SnmpdProcess(const std::string& program, uint16_t port,
                           const std::string& config, const std::string& given)
    : port_(port) {
  char pattern[] = "/tmp/vantsnmp-snmpd-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  dir_ = pattern;
  const std::string conf = dir_ + "/snmpd.conf";
  {
    std::ofstream out(conf);
    out << config;
  }
  const std::string pidFile = dir_ + "/snmpd.pid";
  const std::string log = dir_ + "/snmpd.log";
  const std::string endpoint = given.empty() ? "udp:127.0.0.1:" + std::to_string(port) : given;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    setenv("SNMP_PERSISTENT_DIR", dir_.c_str(), 1);
    setenv("MIBS", "", 1);
    execl(program.c_str(), program.c_str(), "-f", "-Lo", "-C", "-c", conf.c_str(), "-p",
          pidFile.c_str(), endpoint.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

SnmpdProcess::~SnmpdProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // A child that outlasts the three seconds is killed, and the blocking waitpid then reaps it.
    if (!WaitExit(std::chrono::seconds(3))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (!dir_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool SnmpdProcess::Running() {
  if (pid_ <= 0) return false;
  // This call also reaps the child. Its pid may then be reused, so pid_ is reset to keep the
  // destructor from signalling another process.
  if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

std::string SnmpdProcess::Log() const {
  std::ifstream in(dir_ + "/snmpd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SnmpdProcess::WaitExit(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // waitpid has no timeout of its own, so the child is polled every 20 ms until the limit.
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace vsnmp::testkit
