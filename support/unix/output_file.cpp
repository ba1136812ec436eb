#include "support/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vsnmp {
namespace {

// The slot. -1 stands for "no file": 0 is a valid descriptor here, and there
// is nothing to tell apart between "never opened" and "last open failed",
// since a close does nothing in both.
int outputFile = -1;

}  // namespace

int32_t OSFileOpen(const char* path) {
  OSFileClose();
  if (path == nullptr) return EINVAL;
  // No O_TRUNC and no O_APPEND: existing content stays and the position
  // starts at the beginning. Others may open the file meanwhile; there is no
  // lock to refuse them.
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  outputFile = fd;
  return 0;
}

void OSFileClose() {
  if (outputFile < 0) return;
  close(outputFile);
  outputFile = -1;
}

}  // namespace vsnmp
