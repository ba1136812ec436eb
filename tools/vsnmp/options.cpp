#include "vsnmp/options.h"

#include "common/mib_files.h"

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
  return Command::kNone;
}

const char kCommonOptions[] =
    "Options (before or after the command word):\n"
    "  -v 1, -v1        SNMP version: 1 is the only one this tool speaks\n"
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
    "  --multi MODE     whole, fallback (default) or split: how a request of\n"
    "                   several objects is sent when it is too big or unanswered\n"
    "  -m MODULES       MIB modules read through libsmi as well as the built-in\n"
    "                   names (MOD1:MOD2, +MOD, ALL for every file of -M's\n"
    "                   directories; MIBS when not given); '' for no MIB data:\n"
    "                   numeric names, values by type alone (as net-snmp with none)\n"
    "  -M DIRS          where MIB files are looked for (+DIRS: before the default\n"
    "                   ~/.snmp/mibs:/usr/share/snmp/mibs...; MIBDIRS when not given)\n"
    "  -O FLAGS         output as net-snmp's tools print it, flags combined:\n"
    "                   n names numeric (.1.3.6.1.2.1.1.5.0), s bare (sysName.0),\n"
    "                   f full (.iso.org...); the default is SNMPv2-MIB::sysName.0;\n"
    "                   e enumerations as numbers; q no type words, Q the same\n"
    "                   with \" = \"; v the value alone; t Timeticks as a number;\n"
    "                   x strings in hex, a as text; U no units\n"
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

namespace {

// net-snmp's -O letters, each one as its tools take it: a later letter of
// names (n, s, f) wins over an earlier one, q and Q both drop the type
// words, Q keeps " = ".
bool OutputFlagsParse(const std::string& value, Options* o, std::string* why) {
  for (char flag : value) {
    switch (flag) {
      case 'n': o->names = NameStyle::kNumeric; break;
      case 's': o->names = NameStyle::kBare; break;
      case 'f': o->names = NameStyle::kFull; break;
      case 'e': o->numericEnums = true; break;
      case 'q': o->output.quick = true; break;
      case 'Q': o->output.quickEquals = true; break;
      case 'v': o->output.valueOnly = true; break;
      case 't': o->output.numericTicks = true; break;
      case 'x': o->output.hexStrings = true, o->output.asciiStrings = false; break;
      case 'a': o->output.asciiStrings = true, o->output.hexStrings = false; break;
      case 'U': o->output.units = false; break;
      default:
        *why = std::string("unknown output flag -O") + flag + " (a, e, f, n, q, Q, s, t, U, v or x)";
        return false;
    }
  }
  return true;
}

}  // namespace

bool OptionsParse(int argc, char** argv, Options* out, std::string* why) {
  Options o;
  bool optionsEnd = false;
  bool commandSeen = false;
  bool communityFile = false;
  bool mibsGiven = false, mibDirsGiven = false;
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
          *why = "unknown command \"" + arg + "\" (get, getnext, set, walk, table)";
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
    } else if (arg.size() > 2 && std::string("cirtmvOM").find(arg[1]) != std::string::npos) {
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
      if (value == "2c" || value == "2" || value == "3") {
        *why = "SNMP version " + value + " asked for: this tool speaks SNMPv1 only";
        return false;
      }
      if (value != "1") return bad("this tool speaks SNMPv1 only (-v1)");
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
    } else if (arg == "--multi") {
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
    } else if (arg == "-m") {
      // net-snmp's MIB list: empty loads none, which prints numbers and
      // values by their types alone; any other list keeps the built-in
      // data.
      if (!take("MIB modules")) return false;
      o.output.mibs = !value.empty();
      o.mibModules = value;
      mibsGiven = true;
    } else if (arg == "-M") {
      if (!take("MIB directories")) return false;
      o.mibDirs = value;
      mibDirsGiven = true;
    } else if (arg == "-O") {
      if (!take("output flags")) return false;
      if (!OutputFlagsParse(value, &o, why)) return false;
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
  // net-snmp's variables stand in for the options not given; an empty
  // MIBS loads no MIB data, as it does for net-snmp's tools.
  if (!mibsGiven) {
    if (const char* env = std::getenv("MIBS")) {
      o.mibModules = env;
      o.output.mibs = *env != '\0';
    }
  }
  if (!mibDirsGiven) {
    if (const char* env = std::getenv("MIBDIRS")) o.mibDirs = env;
  }
  *out = o;
  return true;
}

void OptionsLoadMibs(const Options& options) {
  if (!options.output.mibs || options.mibModules.empty()) return;
  std::vector<std::string> warnings;
  MibFilesLoad(options.mibModules, options.mibDirs, &warnings);
  for (const std::string& w : warnings) Printer::Message(w);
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
                         "Walks the subtree under OID (default 1.3.6.1) with GetNext.\n"
                         "Objects whose names have an arc above 65535, or whose\n"
                         "answers are larger than 1024 bytes, cannot be held by the\n"
                         "library: the walk skips them, says so on standard error\n"
                         "and exits with 1.\n\n") +
             kCommonOptions;
    case Command::kTable:
      return std::string("usage: vsnmp table AGENT OID\n"
                         "Walks a table's columns together, twenty per request, and\n"
                         "prints one row per index.\n\n") +
             kCommonOptions;
    case Command::kNone:
      break;
  }
  return std::string(
             "usage: vsnmp [options] COMMAND AGENT ... [options]\n"
             "       vsnmp COMMAND --help | vsnmp --help | vsnmp --version\n"
             "SNMPv1 requests through the vantsnmp library.\n\n"
             "Commands (also under net-snmp's names: vsnmp snmpget, snmpgetnext,\n"
             "snmpset, snmpwalk, snmptable):\n"
             "  get AGENT OID...                       get objects\n"
             "  getnext AGENT OID...                   the objects after these\n"
             "  set AGENT OID TYPE VALUE [...]         set objects\n"
             "  walk AGENT [OID]                       walk a subtree\n"
             "  table AGENT OID                        a table, row by row\n\n"
             "AGENT is HOST, HOST:PORT or udp:HOST:PORT, port 161 by default;\n"
             "names resolve to IPv4 (the library addresses IPv4 agents only).\n"
             "OID is numeric (1.3.6.1.2.1.1.5.0, .1.3.6.1..., iso.3.6.1...; arcs\n"
             "up to 65535) or a name, bare or as MODULE::name, followed by more\n"
             "arcs (sysDescr.0, IF-MIB::ifDescr.3). Names known, such as:\n") +
         MibNameList() + "\n" + kCommonOptions +
         "\nExit status: 0 success, 1 agent error or incomplete walk, 2 no\n"
         "response, 3 bad usage.\n";
}

}  // namespace vsnmp::tool
