#include "support/random.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cstdint>

namespace vsnmp {
namespace {

int FromDevice(uint8_t* p, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (size != 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
  return 0;
}

}  // namespace

int OSRandomBytes(void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
#if defined(__linux__)
  while (size != 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // A kernel without the call (ENOSYS) or a sandbox that forbids it.
    if (n <= 0) return FromDevice(p, size);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
#else
  return FromDevice(p, size);
#endif
}

}  // namespace vsnmp
