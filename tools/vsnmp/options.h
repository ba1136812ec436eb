// The command line of vsnmp: a command word, options and arguments in any
// order, with the option spellings of net-snmp's tools where they mean the
// same (-v1, -cCOMMUNITY, -t SECONDS, -r RETRIES, -On).
#ifndef VANTSNMP_TOOLS_VSNMP_OPTIONS_H
#define VANTSNMP_TOOLS_VSNMP_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/mib_names.h"

namespace vsnmp::tool {

enum class Command { kNone, kGet, kGetNext, kSet, kWalk, kTable, kBulkGet, kBulkWalk };

constexpr int32_t kDefaultTries = 6;
constexpr int32_t kDefaultRetries = 10;
constexpr int32_t kDefaultShortMs = 50;
constexpr int32_t kDefaultLongMs = 600;

struct Options {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  bool listNames = false;  // every built-in name, one per line (for completion)
  std::vector<std::string> args;  // AGENT first, then the command's own

  bool v2c = false;  // -v2c; SNMPv1 otherwise
  // bulkget and bulkwalk: -Cn non-repeaters and -Cr max-repetitions, with
  // net-snmp's defaults.
  uint32_t nonRepeaters = 0;
  uint32_t maxRepetitions = 10;

  bool communityGiven = false;
  std::string community;
  bool instanceGiven = false;
  int32_t instance = 0;
  // The tool's own defaults, not the library's (1 + 1 sends, 100 and
  // 1000 ms): enough sends for a walk to finish when 30 % of datagrams are
  // lost each way, and a silent agent still given up after 6.3 s.
  int32_t tries = kDefaultTries;
  int32_t retries = kDefaultRetries;
  int32_t shortMs = kDefaultShortMs;
  int32_t longMs = kDefaultLongMs;
  int32_t multiMode = -1;  // -1: the library's
  // Fixed waits: under loss on a fast link they cost least (waits that
  // follow the round trip lengthen after each loss). --adaptive lengthens
  // them for a slow agent, never below the waits set.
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

// Seconds as net-snmp's -t takes them, with fractions down to the
// millisecond (5, 0.5, .25), into milliseconds: at most maxMs. False for
// anything else.
bool OptionsSeconds(const std::string& text, uint32_t maxMs, uint32_t* ms);

// The longest first line a community file may hold: the poller's limit.
// Each command then checks the community against what it can send.
constexpr size_t kCommunityFileLine = 255;

// Overwrites the last valueLength bytes of arg (a community typed on the
// command line, alone or joined to its option as -cTEXT or
// --community=TEXT) with zero bytes, so that the process list no longer
// shows it: every command that takes a community calls this once read.
void OptionsScrub(char* arg, size_t valueLength);

// The community of --community-file: the file's first line without its
// line end ("\n" or "\r\n"), at most kCommunityFileLine bytes. False with
// a message for a file that cannot be read, an empty or a longer line.
bool CommunityFileRead(const std::string& path, std::string* community, std::string* why);

// The help text of one command, or the general one for Command::kNone.
std::string OptionsHelp(Command command);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OPTIONS_H
