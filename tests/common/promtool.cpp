#include "tests/common/promtool.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace vsnmp::testkit {

bool PromtoolFound() {
  return RunProgram({"/bin/sh", "-c", "command -v promtool"}).exitCode == 0;
}

ProgramResult PromtoolCheck(const std::string& text) {
  // promtool reads the document from standard input; RunProgram gives the
  // child none, so a file of this process's own holds it.
  char path[] = "/tmp/vsnmp_promtool_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return ProgramResult{};
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  ProgramResult r =
      RunProgram({"/bin/sh", "-c", "exec promtool check metrics < \"$0\" 2>&1", path});
  std::remove(path);
  return r;
}

}  // namespace vsnmp::testkit
