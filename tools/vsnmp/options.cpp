#include "vsnmp/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/mib_names.h"

namespace vsnmp::tool {

namespace {

bool ParseCount(const std::string& text, long min, long max, int32_t* out) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  if (text.size() > 9) return false;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n < min || n > max) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

// The command words, and net-snmp's program names for the same commands.
Command CommandOf(const std::string& word) {
  const std::string w = word.rfind("snmp", 0) == 0 ? word.substr(4) : word;
  if (w == "get") return Command::kGet;
  if (w == "getnext") return Command::kGetNext;
  if (w == "set") return Command::kSet;
  if (w == "walk") return Command::kWalk;
  if (w == "table") return Command::kTable;
  if (w == "bulkget") return Command::kBulkGet;
  if (w == "bulkwalk") return Command::kBulkWalk;
  return Command::kNone;
}

const char kCommonOptions[] =
    "Options (before or after the command word):\n"
    "  -v 1, -v1        SNMP version 1 (the default), or 2c (-v2c)\n"
    "  -c COMMUNITY     community (also -cCOMMUNITY), sent exactly as typed\n"
    "                   (default: the environment's VANTSNMP_INET_COMMUNITY,\n"
    "                   for set VANTSNMP_WRITE_COMMUNITY, else the library's\n"
    "                   built-in default, which stock agents do not know)\n"
    "  --community-file FILE\n"
    "                   the community as FILE's first line (without its line\n"
    "                   end): out of the process list and the shell's history\n"
    "  -i INSTANCE      agent instance 0-7: a community ending in a digit 1-9\n"
    "                   then has it replaced by the instance's (removed for 0\n"
    "                   and 1), any other gains the digit of instances 2-7\n"
    "  -t SECONDS       wait after each send, as net-snmp's -t (fractions\n"
    "                   allowed): sets both the short and the long wait\n"
    "  -r RETRIES       sends after the first, as net-snmp's -r: the same as\n"
    "                   --tries 1 --retries RETRIES\n"
    "  --tries N        sends followed by the short wait (default 6)\n"
    "  --retries N      further sends followed by the long wait (default 10)\n"
    "  --short-ms MS    short wait in milliseconds (default 50)\n"
    "  --long-ms MS     long wait in milliseconds (default 600): a silent\n"
    "                   agent costs 6.3 s by default\n"
    "  --adaptive       waits lengthen for a slow agent: the short one to the\n"
    "                   round trip + 1 ms (at most twice itself after resends),\n"
    "                   the long one to three times that, never below the\n"
    "                   waits set; costs more under loss on a fast link\n"
    "  --fixed          the waits stay as set (the default)\n"
    "  -m, --multi MODE whole, fallback (default) or split: accepted for\n"
    "                   scripts; a request goes whole, and one the agent\n"
    "                   answers tooBig is asked again object by object\n"
    "  -Cn N, -Cr N     bulkget's non-repeaters and max-repetitions (bulkwalk\n"
    "                   and -v2c table take -Cr)\n"
    "  -On              names numeric (.1.3.6.1.2.1.1.5.0)\n"
    "  -Os              names bare (sysName.0); the default is SNMPv2-MIB::sysName.0\n"
    "  -Oe              enumerated values as numbers (1, not up(1))\n"
    "  --json           JSON Lines: one JSON object per line, per binding\n"
    "  --stats          statistics on standard error after the run\n"
    "  --verbose        every skipped object listed, not only a summary\n"
    "  -h, --help       this help\n"
    "  --               the rest are arguments (a set value may begin with -)\n";

}  // namespace

bool OptionsSeconds(const std::string& text, uint32_t maxMs, uint32_t* ms) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
  if ((whole.empty() && part.empty()) || whole.size() > 7 || part.size() > 3) return false;
  if (dot != std::string::npos && part.empty()) return false;
  for (char c : whole + part) {
    if (c < '0' || c > '9') return false;
  }
  uint64_t value = whole.empty() ? 0 : std::strtoull(whole.c_str(), nullptr, 10) * 1000;
  std::string thousandths = part;
  thousandths.resize(3, '0');
  value += std::strtoull(thousandths.c_str(), nullptr, 10);
  if (value > maxMs) return false;
  *ms = static_cast<uint32_t>(value);
  return true;
}

void OptionsScrub(char* arg, size_t valueLength) {
  const size_t length = std::strlen(arg);
  const size_t n = valueLength < length ? valueLength : length;
  std::memset(arg + length - n, 0, n);
}

bool CommunityFileRead(const std::string& path, std::string* community, std::string* why) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *why = "cannot read the community file " + path + ": " + std::strerror(errno);
    return false;
  }
  // One line is read, and no more than a community and its line end can
  // take: the file may be anything, /dev/zero included.
  char buffer[kCommunityFileLine + 3];
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string line(buffer, got);
  const size_t end = line.find('\n');
  if (end == std::string::npos && got == sizeof buffer) {
    *why = "the community file " + path + ": its first line is longer than " +
           std::to_string(kCommunityFileLine) + " bytes";
    return false;
  }
  if (end != std::string::npos) line.erase(end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kCommunityFileLine) {
    *why = "the community file " + path + ": its first line is longer than " +
           std::to_string(kCommunityFileLine) + " bytes";
    return false;
  }
  if (line.empty()) {
    *why = "the community file " + path + " holds no community on its first line";
    return false;
  }
  *community = line;
  return true;
}

bool OptionsParse(int argc, char** argv, Options* out, std::string* why) {
  Options o;
  bool optionsEnd = false;
  bool commandSeen = false;
  bool communityFile = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // After "--" everything is an argument, so a set value may begin
    // with "-".
    if (optionsEnd || arg == "--") {
      if (optionsEnd) o.args.push_back(arg);
      optionsEnd = true;
      continue;
    }
    // The first word that is neither an option nor an option's value is
    // the command: options may come before it, as with net-snmp's tools.
    const bool option = arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
    if (!option) {
      if (!commandSeen) {
        commandSeen = true;
        if (arg == "help") {
          o.help = true;
          continue;
        }
        o.command = CommandOf(arg);
        if (o.command == Command::kNone) {
          *why = "unknown command \"" + arg +
                 "\" (get, getnext, set, walk, table, bulkget, bulkwalk)";
          return false;
        }
        continue;
      }
      o.args.push_back(arg);
      continue;
    }
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    } else if (arg.size() > 2 && std::string("cirtmvOC").find(arg[1]) != std::string::npos) {
      // -cpublic, -v1, -t5, -On: a short option with its value attached.
      value = arg.substr(2);
      arg = arg.substr(0, 2);
      inlineValue = true;
    }
    auto take = [&](const char* what) {
      if (inlineValue) return true;
      if (i + 1 >= argc) {
        *why = arg + " needs " + what;
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto bad = [&](const char* what) {
      *why = "bad value \"" + value + "\" for " + arg + ": " + what;
      return false;
    };
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version" || arg == "-V") {
      o.version = true;
    } else if (arg == "--list-names") {
      o.listNames = true;
    } else if (arg == "-v" || arg == "--snmp-version") {
      if (!take("a version")) return false;
      if (value == "3") {
        *why = "SNMP version 3 asked for: this tool speaks SNMPv1 and SNMPv2c (-v1, -v2c)";
        return false;
      }
      if (value != "1" && value != "2c" && value != "2") return bad("1 or 2c");
      o.v2c = value != "1";
    } else if (arg == "-c" || arg == "--community") {
      if (!take("a community")) return false;
      if (communityFile) return (*why = "-c and --community-file: give one"), false;
      o.communityGiven = true;
      o.community = value;
      OptionsScrub(argv[i], value.size());
    } else if (arg == "--community-file") {
      if (!take("a file name")) return false;
      if (o.communityGiven) return (*why = "-c and --community-file: give one"), false;
      if (!CommunityFileRead(value, &o.community, why)) return false;
      o.communityGiven = true;
      communityFile = true;
    } else if (arg == "-i" || arg == "--instance") {
      if (!take("an instance")) return false;
      if (!ParseCount(value, 0, 7, &o.instance)) return bad("an instance is 0 to 7");
      o.instanceGiven = true;
    } else if (arg == "-t" || arg == "--timeout") {
      if (!take("seconds")) return false;
      uint32_t ms = 0;
      if (!OptionsSeconds(value, 600000, &ms) || ms == 0) return bad("seconds, 0.001 to 600");
      o.shortMs = static_cast<int32_t>(ms);
      o.longMs = static_cast<int32_t>(ms);
    } else if (arg == "-r") {
      if (!take("a number")) return false;
      if (!ParseCount(value, 0, 100, &o.retries)) return bad("0 to 100");
      o.tries = 1;
    } else if (arg == "--tries") {
      if (!take("a number")) return false;
      if (!ParseCount(value, 1, 100, &o.tries)) return bad("1 to 100");
    } else if (arg == "--retries") {
      if (!take("a number")) return false;
      if (!ParseCount(value, 0, 100, &o.retries)) return bad("0 to 100");
    } else if (arg == "--short-ms") {
      if (!take("milliseconds")) return false;
      if (!ParseCount(value, 1, 600000, &o.shortMs)) return bad("1 to 600000 ms");
    } else if (arg == "--long-ms") {
      if (!take("milliseconds")) return false;
      if (!ParseCount(value, 1, 600000, &o.longMs)) return bad("1 to 600000 ms");
    } else if (arg == "-m" || arg == "--multi") {
      if (!take("a mode")) return false;
      if (value == "whole") {
        o.multiMode = 1;
      } else if (value == "fallback") {
        o.multiMode = 2;
      } else if (value == "split") {
        o.multiMode = 3;
      } else {
        return bad("whole, fallback or split");
      }
    } else if (arg == "-C") {
      // bulkget's and bulkwalk's -Cn N and -Cr N, the number attached or
      // the next argument.
      if (!take("a letter and a number")) return false;
      const char letter = value.empty() ? '\0' : value[0];
      if (letter != 'n' && letter != 'r') {
        *why = "unknown -C flag \"" + value + "\" (-Cn N non-repeaters, -Cr N max-repetitions)";
        return false;
      }
      std::string number = value.substr(1);
      if (number.empty()) {
        if (i + 1 >= argc) return (*why = "-C" + std::string(1, letter) + " needs a number"), false;
        number = argv[++i];
      }
      int32_t n = 0;
      value = number;
      if (!ParseCount(number, letter == 'n' ? 0 : 1, letter == 'n' ? 20 : 2048, &n)) {
        return bad(letter == 'n' ? "non-repeaters, 0 to 20" : "max-repetitions, 1 to 2048");
      }
      if (letter == 'n') {
        o.nonRepeaters = static_cast<uint32_t>(n);
      } else {
        o.maxRepetitions = static_cast<uint32_t>(n);
      }
    } else if (arg == "-O") {
      if (!take("output flags")) return false;
      for (char flag : value) {
        if (flag == 'n') {
          o.names = NameStyle::kNumeric;
        } else if (flag == 's') {
          o.names = NameStyle::kBare;
        } else if (flag == 'e') {
          o.numericEnums = true;
        } else {
          *why = std::string("unknown output flag -O") + flag + " (n, s or e)";
          return false;
        }
      }
    } else if (arg == "--adaptive") {
      o.adaptive = true;
    } else if (arg == "--fixed") {
      o.adaptive = false;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--json") {
      o.json = true;
    } else {
      *why = "unknown option " + arg;
      return false;
    }
  }
  if (!commandSeen && !o.help && !o.version && !o.listNames) {
    *why = "no command given";
    return false;
  }
  *out = o;
  return true;
}

std::string OptionsHelp(Command command) {
  switch (command) {
    case Command::kGet:
      return std::string("usage: vsnmp get AGENT OID...\n"
                         "Gets each OID, twenty per request.\n\n") + kCommonOptions;
    case Command::kGetNext:
      return std::string("usage: vsnmp getnext AGENT OID...\n"
                         "Gets the object after each OID, twenty per request.\n\n") +
             kCommonOptions;
    case Command::kSet:
      return std::string("usage: vsnmp set AGENT OID TYPE VALUE [OID TYPE VALUE]...\n"
                         "Sets up to twenty objects in one request. TYPE is one of\n"
                         "  i INTEGER  s STRING  x hex STRING  d decimal bytes (1.2.3)\n"
                         "  b BITS by bit number (0 3)  o OBJECT IDENTIFIER  a IpAddress\n"
                         "  c Counter  g Gauge  u Unsigned32 (a Gauge in SNMPv1)  t TimeTicks\n"
                         "Every value is checked before anything is sent.\n\n") +
             kCommonOptions;
    case Command::kWalk:
      return std::string("usage: vsnmp walk AGENT [OID]\n"
                         "Walks the subtree under OID (default 1.3.6.1) with GetNext,\n"
                         "in SNMPv1 and SNMPv2c as snmpwalk does. An object the agent\n"
                         "answers tooBig for even asked alone is skipped: the walk\n"
                         "finds its name, goes on after it, says so on standard error\n"
                         "and exits with 1.\n\n") +
             kCommonOptions;
    case Command::kTable:
      return std::string("usage: vsnmp table AGENT OID\n"
                         "Walks a table's columns together, twenty per request (GetNext,\n"
                         "or with -v2c GetBulk of -Cr N rows, default 10, as snmptable),\n"
                         "and prints one row per index.\n\n") +
             kCommonOptions;
    case Command::kBulkGet:
      return std::string("usage: vsnmp bulkget -v2c AGENT OID...\n"
                         "One GetBulk of up to twenty OIDs, as snmpbulkget: the first\n"
                         "-Cn N of them (default 0) answered once, the rest up to -Cr N\n"
                         "times each (default 10).\n\n") +
             kCommonOptions;
    case Command::kBulkWalk:
      return std::string("usage: vsnmp bulkwalk -v2c AGENT [OID]\n"
                         "Walks the subtree under OID (default 1.3.6.1) with GetBulk, as\n"
                         "snmpbulkwalk: -Cr N rows per request (default 10).\n\n") +
             kCommonOptions;
    case Command::kNone:
      break;
  }
  return std::string(
             "usage: vsnmp [options] COMMAND AGENT ... [options]\n"
             "       vsnmp COMMAND --help | vsnmp --help | vsnmp --version\n"
             "SNMPv1 and SNMPv2c requests through the vantsnmp poller.\n\n"
             "Commands (also under net-snmp's names: vsnmp snmpget, snmpgetnext,\n"
             "snmpset, snmpwalk, snmptable, snmpbulkget, snmpbulkwalk):\n"
             "  get AGENT OID...                       get objects\n"
             "  getnext AGENT OID...                   the objects after these\n"
             "  set AGENT OID TYPE VALUE [...]         set objects\n"
             "  walk AGENT [OID]                       walk a subtree\n"
             "  table AGENT OID                        a table, row by row\n"
             "  bulkget -v2c AGENT OID...              one GetBulk (-Cn N, -Cr N)\n"
             "  bulkwalk -v2c AGENT [OID]              walk a subtree by GetBulk\n\n"
             "AGENT is HOST, HOST:PORT, udp:HOST:PORT, udp6:[IPv6]:PORT or\n"
             "[IPv6]:PORT, port 161 by default; a name resolves to IPv4, or to\n"
             "IPv6 when it has no IPv4 address (udp: and udp6: ask for one).\n"
             "OID is numeric (1.3.6.1.2.1.1.5.0, .1.3.6.1..., iso.3.6.1...; arcs\n"
             "up to 4294967295) or a name, bare or as MODULE::name, followed by more\n"
             "arcs (sysDescr.0, IF-MIB::ifDescr.3). Names known, such as:\n") +
         MibNameList() + "\n" + kCommonOptions +
         "\nExit status: 0 success, 1 agent error or incomplete walk, 2 no\n"
         "response, 3 bad usage.\n";
}

}  // namespace vsnmp::tool
