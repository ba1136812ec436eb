// Runs a program of the build as a child process and collects what it
// prints, for end-to-end tests of the command-line tools.
#ifndef VANTSNMP_TESTS_COMMON_RUN_PROGRAM_H
#define VANTSNMP_TESTS_COMMON_RUN_PROGRAM_H

#include <map>
#include <string>
#include <vector>

namespace vsnmp::testkit {

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is the program's path; no shell is involved. The child gets this
// process's environment without any VANTSNMP_ variable, then env on top.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {});

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A table as vsnmp table -Ci -Cf " | " prints it, without its title and
// the blank line after it: "index | 1 | 2", then a line per row. Any
// other text, as Lines gives it.
std::vector<std::string> TableLines(const std::string& text);

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_RUN_PROGRAM_H
