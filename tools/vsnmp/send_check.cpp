#include "vsnmp/send_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsnmp::tool {

bool SendCheck(const sockaddr* to, socklen_t size, const std::string& agent, std::string* why) {
  const int fd = socket(to->sa_family, SOCK_DGRAM, 0);
  // Without a socket of our own the request's send says what is wrong.
  if (fd < 0) return true;
  int failure = 0;
  if (connect(fd, to, size) != 0) failure = errno;
  close(fd);
  // Only the refusals a send would meet; anything else (an interrupted
  // call, a family the system lacks) is left to the send itself.
  switch (failure) {
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EACCES:
    case EPERM:
    case EADDRNOTAVAIL:
      break;
    default:
      return true;
  }
  *why = "cannot send to ";
  *why += agent;
  *why += ": ";
  *why += std::strerror(failure);
  if (failure == EACCES) *why += " (is it a broadcast address?)";
  return false;
}

}  // namespace vsnmp::tool
