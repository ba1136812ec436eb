// The command line of vsnmp: a command word, options and arguments in any
// order, with the option spellings of net-snmp's tools where they mean the
// same (-v1, -cCOMMUNITY, -t SECONDS, -r RETRIES, -On).
#ifndef VANTSNMP_TOOLS_VSNMP_OPTIONS_H
#define VANTSNMP_TOOLS_VSNMP_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/mib_names.h"

namespace vsnmp::tool {

enum class Command { kNone, kGet, kGetNext, kSet, kWalk, kTable };

struct Options {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  bool listNames = false;  // every built-in name, one per line (for completion)
  std::vector<std::string> args;  // AGENT first, then the command's own

  bool communityGiven = false;
  std::string community;
  bool instanceGiven = false;
  int32_t instance = 0;
  // -1 leaves the library's setting as a new session has it.
  int32_t tries = -1;
  int32_t retries = -1;
  int32_t shortMs = -1;
  int32_t longMs = -1;
  int32_t multiMode = -1;
  bool adaptive = false;
  bool stats = false;    // statistics on standard error after the run
  bool verbose = false;  // every skipped object listed
  bool json = false;
  NameStyle names = NameStyle::kSymbolic;
  bool numericEnums = false;  // -Oe: 1, not up(1)
};

// Fills *out from argv[1..argc). False with a message in *why for bad
// usage (an unknown option, a missing or bad option value).
bool OptionsParse(int argc, char** argv, Options* out, std::string* why);

// The help text of one command, or the general one for Command::kNone.
std::string OptionsHelp(Command command);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OPTIONS_H
