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
#include "vsnmp/output.h"
#include "vsnmp/table_layout.h"

namespace vsnmp::tool {

enum class Command { kNone, kGet, kGetNext, kSet, kWalk, kTable, kBulkGet, kBulkWalk, kPoll };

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
  // table: snmptable's layout letters (-Cb, -Cf, -CH, -Ci, -Cl, -Cw), and
  // -CB, GetNext in SNMPv2c too.
  TableLayoutOptions table;
  bool tableGetNext = false;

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
  OutputFlags output;         // the other -O flags, and -m
  // -m MODULES and -M DIRS, or the MIBS and MIBDIRS variables: MIB files
  // to read; empty for none.
  std::string mibModules;
  std::string mibDirs;
};

// Reads the MIB files the options name into the names data, before any
// name is looked up; a module not found is told on standard error, as
// net-snmp's tools tell it, and the run goes on.
void OptionsLoadMibs(const Options& options);

// Fills *out from argv[1..argc). False with a message in *why for bad
// usage (an unknown option, a missing or bad option value).
bool OptionsParse(int argc, char** argv, Options* out, std::string* why);

// A command line one argument at a time, as every command of vsnmp reads
// it: "--name=value", and "-xVALUE" for the short options in joined
// ("-cpublic", "-v2c"), carry their value; any other option takes the next
// argument as its value when it needs one. After "--" every argument is a
// word, so that a set value may begin with "-".
class OptionScanner {
 public:
  OptionScanner(int argc, char** argv, const char* joined)
      : argc_(argc), argv_(argv), joined_(joined) {}

  // To the next argument; false after the last.
  bool Next();
  // The option's name ("-c", "--community"), without a value joined to it,
  // or the word.
  const std::string& arg() const { return arg_; }
  // An option rather than a word: "-" and a letter, or "--" and more; "-1"
  // and "-.5" are words (a set value, an identifier).
  bool option() const { return option_; }
  // The option's value, joined to it or the next argument; false when
  // there is none.
  bool Value(std::string* value);
  // The next argument, as a second value of the option ("-Cr 5", whose
  // first is the letter joined to it); false when there is none.
  bool Following(std::string* value) {
    if (at_ + 1 >= argc_) return false;
    valueArgument_ = argv_[++at_];
    *value = valueArgument_;
    return true;
  }
  // The argument the last value was read from, for OptionsScrub.
  char* valueArgument() const { return valueArgument_; }
  // Whether the option came with a value joined to it.
  bool joined() const { return joinedValue_; }
  // The index in argv of the argument read last.
  int index() const { return at_; }

 private:
  int argc_;
  char** argv_;
  const char* joined_;
  int at_ = 0;
  bool ended_ = false;  // "--" seen
  std::string arg_;
  bool option_ = false;
  bool joinedValue_ = false;
  std::string value_;
  char* valueArgument_ = nullptr;
};

// The community options every command takes: -c TEXT (also -cTEXT,
// --community TEXT, --community=TEXT), overwritten in the process's
// arguments once read, and --community-file FILE; not both.
struct CommunityOption {
  bool given = false;
  bool fromFile = false;
  std::string text;
};
// When scan's option is one of them: *taken true, and false with *why for
// a missing value, both given, or a file that cannot be read.
bool OptionsCommunity(OptionScanner& scan, CommunityOption* community, bool* taken,
                      std::string* why);

// The index in argv of the command word: the first argument that is
// neither an option nor the value of one (of any command's options), or
// argc when there is none. vsnmp's options may come before the word.
int OptionsCommandIndex(int argc, char** argv);

// The command a program named as one of net-snmp's tools stands for, by
// the base name of argv0 ("/usr/local/bin/snmpwalk": "snmpwalk"), or ""
// for any other name: snmpget, snmpgetnext, snmpset, snmpwalk,
// snmpbulkget, snmpbulkwalk, snmptable.
std::string LinkedCommand(const char* argv0);

// Bad usage on standard error, "vsnmp: why" (escaped as every message is)
// and "Try \"vsnmp WORD--help\".", where word is the command's with its
// space ("walk ", "poll ") or empty; returns status.
int OptionsUsage(const std::string& why, const std::string& word, int status);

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
