#include "vsnmp/options.h"

#include "common/mib_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/message_text.h"
#include "common/mib_names.h"

namespace vsnmp::tool {

namespace {

// Takes decimal digits alone: a sign, a blank or a unit fails like a number out of range. *out is
// written only on success, so callers can pass a field of Options directly.
bool ParseCount(const std::string& text, long min, long max, int32_t* out) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Nine digits end at 999999999, which fits a 32-bit long, so neither strtol nor the cast to
  // int32_t can overflow. Leading zeros count toward the nine.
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
  if (word == "poll") return Command::kPoll;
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
    "  --multi MODE     whole, fallback (default) or split: accepted for\n"
    "                   scripts; a request goes whole, and one the agent\n"
    "                   answers tooBig is asked again object by object\n"
    "  -Cn N, -Cr N     bulkget's non-repeaters and max-repetitions (bulkwalk\n"
    "                   and -v2c table take -Cr)\n"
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

// vsnmp poll's, whose options are its own.
const char kPollHelp[] =
    "Usage: vsnmp poll [OPTIONS] OID...\n"
    "       (options may come before the word poll too: vsnmp -c TEXT poll ...)\n"
    "Asks many agents at once: a Get of the OIDs (at most 20) from every\n"
    "target, or with --walk a walk of each OID's subtree (table columns side\n"
    "by side). Targets come from --file or standard input, one per line:\n"
    "  host[:port] [community [v1|v2c]]  (numeric IPv4, IPv6, [IPv6]:port or a\n"
    "                       host name, all resolved at once before the poll\n"
    "                       and, with --interval, again as their answers'\n"
    "                       time to live ends;\n"
    "                       the version word overrides -v for that target)\n"
    "\"#\" at the start of a line or after a space begins a comment; a line\n"
    "is at most 4096 bytes, a run at most 1048576 targets. One JSON line per\n"
    "target on standard output as each completes.\n"
    "\n"
    "  -f, --file FILE      targets (default: standard input)\n"
    "  -c, --community TEXT community for targets that name none (also\n"
    "                       -cTEXT; overwritten in the process list)\n"
    "  --community-file FILE  that community as FILE's first line\n"
    "                       (default: VANTSNMP_INET_COMMUNITY, else public)\n"
    "  -p, --port N         port for targets that name none (161)\n"
    "  -v 1, -v 2c          SNMP version of targets that name none (also -v1,\n"
    "                       -v2c; default 1). A v2c walk asks with GetBulk.\n"
    "  --repetitions N      a v2c walk's GetBulk max-repetitions, asked of\n"
    "                       every column (25)\n"
    "  --walk               walk the OIDs' subtrees; a table or entry by name\n"
    "                       (ifTable) walks its columns side by side, and a\n"
    "                       subtree the names do not know walks the columns\n"
    "                       an SNMPv1 agent shows it has (one GetNext each)\n"
    "  --next               a GetNext of the OIDs\n"
    "  --max-requests N     a walk ends after N requests (100000)\n"
    "  --max-bindings N     a walk ends after N bindings (1000000)\n"
    "  --walk-timeout SECONDS  a walk ends after this long (600)\n"
    "                       A walk that reaches a limit ends with the status\n"
    "                       \"walk limit reached\"; 0 is no limit.\n"
    "  --pollers N          threads, each with a poller and one socket\n"
    "                       (4, or the processors when fewer)\n"
    "  --in-flight N        requests in flight at once, all pollers (4096)\n"
    "  --rate N             sends per second, all pollers (no limit)\n"
    "                       Both are split among the pollers exactly; when\n"
    "                       either is below --pollers, fewer pollers run,\n"
    "                       and the first line on standard error says so.\n"
    "  --tries N            sends with the short wait (1)\n"
    "  --retries N          sends with the long wait after those (1)\n"
    "  --short-wait MS      (100)\n"
    "  --long-wait MS       (1000)\n"
    "  --text               text lines instead of JSON: a walk's bindings are\n"
    "                       printed as they arrive, each after its target,\n"
    "                       and the target's status line comes last\n"
    "  --format WORD        json (the default), text (as --text) or prometheus:\n"
    "                       the exposition format, a document per cycle, a\n"
    "                       metric per object named in snake_case after the\n"
    "                       names data (ifHCInOctets: if_hc_in_octets_total,\n"
    "                       counters with _total, as promtool's lint asks),\n"
    "                       labels target and the index objects (if_index);\n"
    "                       a string is a label of <name>_info; per target\n"
    "                       vsnmp_up and vsnmp_poll_duration_seconds\n"
    "  --output FILE        prometheus: FILE, replaced whole each cycle (by a\n"
    "                       rename of FILE.tmp), for a textfile collector\n"
    "  --interval SECONDS   poll again every SECONDS (fractions to the ms),\n"
    "                       each line marked with its cycle and the cycle's\n"
    "                       start (\"cycle\":N,\"time\":Unix seconds.ms; in text\n"
    "                       \", cycle N\"); a cycle that takes longer is\n"
    "                       reported and the next starts when it ends\n"
    "  --count N            cycles of --interval (default: until Ctrl-C)\n"
    "  -q, --quiet          no progress line\n"
    "Values are printed whole. A Counter64 is a number in JSON as in text\n"
    "(\"Counter64: 5000000000\"). An SNMPv2c exception value has its name as\n"
    "its JSON type (\"noSuchObject\", \"noSuchInstance\", \"endOfMibView\") and\n"
    "null as its value; in text it reads as net-snmp prints it (\"No Such\n"
    "Object available on this agent at this OID\").\n"
    "Memory: a JSON line is built whole, so a walking target holds its\n"
    "bindings until it ends: at most --max-bindings of them, each as long\n"
    "as its value printed (up to 200 KiB for a value that fills a datagram,\n"
    "in hex; about 100 bytes in practice); --max-bindings 0 needs --text,\n"
    "which holds none.\n"
    "Ctrl-C cancels what is running: every target still gets its line\n"
    "(\"cancelled\" for those cut short); a second Ctrl-C ends at once.\n"
    "Exit status: 0 when every target answered without error; 1 when some\n"
    "did not answer or could not be polled (a walk limit, Ctrl-C, a poller\n"
    "that could not start); else 2 when some answered with an agent's error\n"
    "(noSuchName, genErr, ...; a walk that ends on one too); 3 for bad\n"
    "usage. An SNMPv2c exception value in a binding is an answer, not an\n"
    "error, as net-snmp's tools count it.\n";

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

bool OptionScanner::Next() {
  joinedValue_ = false;
  valueArgument_ = nullptr;
  for (;;) {
    if (++at_ >= argc_) return false;
    arg_ = argv_[at_];
    if (!ended_ && arg_ == "--") {
      ended_ = true;
      continue;
    }
    break;
  }
  option_ = !ended_ && arg_.size() > 1 && arg_[0] == '-' && !(arg_[1] >= '0' && arg_[1] <= '9') &&
            arg_[1] != '.';
  if (!option_) return true;
  if (arg_.rfind("--", 0) == 0) {
    const size_t eq = arg_.find('=');
    if (eq != std::string::npos) {
      value_.assign(arg_, eq + 1, std::string::npos);
      arg_.erase(eq);
      joinedValue_ = true;
    }
  } else if (arg_.size() > 2 && std::strchr(joined_, arg_[1]) != nullptr) {
    value_.assign(arg_, 2, std::string::npos);
    arg_.erase(2);
    joinedValue_ = true;
  }
  return true;
}

bool OptionScanner::Value(std::string* value) {
  if (joinedValue_) {
    *value = value_;
    valueArgument_ = argv_[at_];
    return true;
  }
  if (at_ + 1 >= argc_) return false;
  valueArgument_ = argv_[++at_];
  *value = valueArgument_;
  return true;
}

bool OptionsCommunity(OptionScanner& scan, CommunityOption* community, bool* taken,
                      std::string* why) {
  const std::string& arg = scan.arg();
  *taken = arg == "-c" || arg == "--community" || arg == "--community-file";
  if (!*taken) return true;
  std::string value;
  if (!scan.Value(&value)) {
    *why = arg + (arg == "--community-file" ? " needs a file name" : " needs a community");
    return false;
  }
  if (community->given) return (*why = "-c and --community-file: give one"), false;
  if (arg == "--community-file") {
    if (!CommunityFileRead(value, &community->text, why)) return false;
    community->fromFile = true;
  } else {
    community->text = value;
    OptionsScrub(scan.valueArgument(), value.size());
  }
  community->given = true;
  return true;
}

int OptionsCommandIndex(int argc, char** argv) {
  // Every option of any command that takes the next argument as its
  // value: that argument is never the command word.
  static const char* const kValued[] = {
      "-c", "-i", "-t", "-r", "-m", "-v", "-O", "-M", "-C", "-f", "-p",
      "--community", "--community-file", "--instance", "--timeout", "--tries", "--retries",
      "--short-ms", "--long-ms", "--multi", "--snmp-version", "--file", "--port",
      "--repetitions", "--max-requests", "--max-bindings", "--walk-timeout", "--pollers",
      "--in-flight", "--rate", "--short-wait", "--long-wait", "--format", "--output",
      "--interval", "--count"};
  OptionScanner scan(argc, argv, "cirtmvOMC");
  while (scan.Next()) {
    if (!scan.option()) return scan.index();
    if (scan.joined()) continue;
    for (const char* valued : kValued) {
      if (scan.arg() == valued) {
        std::string unused;
        scan.Value(&unused);
        break;
      }
    }
  }
  return argc;
}

std::string LinkedCommand(const char* argv0) {
  if (argv0 == nullptr) return std::string();
  const char* base = std::strrchr(argv0, '/');
  base = base == nullptr ? argv0 : base + 1;
  static const char* const kTools[] = {"snmpget",     "snmpgetnext",  "snmpset",  "snmpwalk",
                                       "snmpbulkget", "snmpbulkwalk", "snmptable"};
  for (const char* tool : kTools) {
    if (std::strcmp(base, tool) == 0) return tool;
  }
  return std::string();
}

int OptionsUsage(const std::string& why, const std::string& word, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "vsnmp: %s\nTry \"vsnmp %s--help\".\n", MessageEscaped(why).c_str(),
               word.c_str());
  return status;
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
  bool commandSeen = false;
  bool mibsGiven = false, mibDirsGiven = false;
  CommunityOption community;
  OptionScanner scan(argc, argv, "cirtmvOMC");
  while (scan.Next()) {
    std::string arg = scan.arg();
    // The first word that is neither an option nor an option's value is
    // the command: options may come before it, as with net-snmp's tools.
    if (!scan.option()) {
      if (!commandSeen) {
        commandSeen = true;
        if (arg == "help") {
          o.help = true;
          continue;
        }
        o.command = CommandOf(arg);
        if (o.command == Command::kNone) {
          *why = "unknown command \"" + arg +
                 "\" (get, getnext, set, walk, table, bulkget, bulkwalk, poll)";
          return false;
        }
        continue;
      }
      // "vsnmp help walk": that command's help.
      if (o.help && o.command == Command::kNone && o.args.empty() &&
          CommandOf(arg) != Command::kNone) {
        o.command = CommandOf(arg);
        continue;
      }
      o.args.push_back(arg);
      continue;
    }
    std::string value;
    auto take = [&](const char* what) {
      if (scan.Value(&value)) return true;
      *why = arg + " needs " + what;
      return false;
    };
    auto bad = [&](const char* what) {
      *why = "bad value \"" + value + "\" for " + arg + ": " + what;
      return false;
    };
    bool taken = false;
    if (!OptionsCommunity(scan, &community, &taken, why)) return false;
    if (taken) {
      o.communityGiven = true;
      o.community = community.text;
    } else if (arg == "-h" || arg == "--help") {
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
    } else if (arg == "-C") {
      // snmptable's and the bulk commands' -C letters, several in one
      // argument as net-snmp's tools take them ("-Cib"); f, w, r and n take
      // the rest of it, or the next argument, as their value.
      if (!take("a letter")) return false;
      const std::string letters = value;
      for (size_t k = 0; k < letters.size(); ++k) {
        const char letter = letters[k];
        if (letter == 'i' || letter == 'b' || letter == 'H' || letter == 'l' || letter == 'B') {
          if (letter == 'i') o.table.index = true;
          if (letter == 'b') o.table.brief = true;
          if (letter == 'H') o.table.headers = false;
          if (letter == 'l') o.table.left = true;
          if (letter == 'B') o.tableGetNext = true;
          continue;
        }
        if (letter != 'f' && letter != 'w' && letter != 'r' && letter != 'n') {
          *why = "unknown -C flag \"" + std::string(1, letter) +
                 "\" (table: -Cb, -CB, -Cf SEP, -CH, -Ci, -Cl, -Cw N; -Cn N, -Cr N)";
          return false;
        }
        std::string rest = letters.substr(k + 1);
        if (rest.empty() && !scan.Following(&rest)) {
          return (*why = "-C" + std::string(1, letter) + " needs a value"), false;
        }
        value = rest;
        if (letter == 'f') {
          o.table.separated = true;
          o.table.separator = rest;
          break;
        }
        int32_t n = 0;
        if (letter == 'w') {
          if (!ParseCount(rest, 1, 100000, &n)) return bad("a width, 1 to 100000");
          o.table.width = static_cast<uint32_t>(n);
        } else if (!ParseCount(rest, letter == 'n' ? 0 : 1, letter == 'n' ? 20 : 2048, &n)) {
          return bad(letter == 'n' ? "non-repeaters, 0 to 20" : "max-repetitions, 1 to 2048");
        } else if (letter == 'n') {
          o.nonRepeaters = static_cast<uint32_t>(n);
        } else {
          o.maxRepetitions = static_cast<uint32_t>(n);
        }
        break;
      }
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
  // As Printer::Message words them; this file stands without the printer.
  for (const std::string& w : warnings) std::fprintf(stderr, "vsnmp: %s\n", MessageEscaped(w).c_str());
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
                         "  i INTEGER (a number, or a label: ifAdminStatus.1 i down)\n"
                         "  s STRING  x hex STRING  d decimal bytes (1.2.3)\n"
                         "  b BITS by bit numbers or names (0 3)  o OBJECT IDENTIFIER  a IpAddress\n"
                         "  c Counter  g Gauge  u Unsigned32 (a Gauge in SNMPv1)  t TimeTicks\n"
                         "Every value, and its type against the object's syntax, is checked\n"
                         "before anything is sent.\n\n") +
             kCommonOptions;
    case Command::kWalk:
      return std::string("usage: vsnmp walk AGENT [OID]\n"
                         "Walks the subtree under OID with GetNext: mib-2 (1.3.6.1.2.1)\n"
                         "when no OID is given, the whole tree for 1, .1 or iso, as\n"
                         "snmpwalk does, in SNMPv1 and SNMPv2c. An object the agent\n"
                         "answers tooBig for even asked alone is skipped: the walk\n"
                         "finds its name, goes on after it, says so on standard error\n"
                         "and exits with 2.\n\n") +
             kCommonOptions;
    case Command::kTable:
      return std::string("usage: vsnmp table AGENT OID\n"
                         "Walks a table's columns together, twenty per request (GetNext,\n"
                         "or with -v2c GetBulk of -Cr N rows, default 10, as snmptable;\n"
                         "-CB for GetNext), and prints it as snmptable does: the title,\n"
                         "a blank line, the names of every column of the entry, a row\n"
                         "per index, columns right-aligned and \"?\" for a missing cell.\n"
                         "  -Cf SEP  cells joined by SEP, no padding  -Ci  the index first\n"
                         "  -Cb      names without their common prefix  -CH  no title, names\n"
                         "  -Cl      left-aligned  -Cw N  parts of at most N characters\n"
                         "\"Was that a table?\" (exit 1) for what is not one; --json gives\n"
                         "each cell as a JSON line.\n\n") +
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
    case Command::kPoll:
      return kPollHelp;
    case Command::kNone:
      break;
  }
  return std::string(
             "usage: vsnmp [options] COMMAND AGENT ... [options]\n"
             "       vsnmp [options] poll [options] OID...\n"
             "       vsnmp COMMAND --help | vsnmp --help | vsnmp --version\n"
             "SNMPv1 and SNMPv2c requests through the vantsnmp poller.\n\n"
             "Commands:\n"
             "  get AGENT OID...                       get objects\n"
             "  getnext AGENT OID...                   the objects after these\n"
             "  set AGENT OID TYPE VALUE [...]         set objects\n"
             "  walk AGENT [OID]                       walk a subtree (default mib-2)\n"
             "  table AGENT OID                        a table, row by row\n"
             "  bulkget -v2c AGENT OID...              one GetBulk (-Cn N, -Cr N)\n"
             "  bulkwalk -v2c AGENT [OID]              walk a subtree by GetBulk\n"
             "  poll [options] OID...                  many agents at once, targets from\n"
             "                                         a file (vsnmp poll --help)\n"
             "Each also answers to net-snmp's name (vsnmp snmpget, snmpgetnext,\n"
             "snmpset, snmpwalk, snmpbulkget, snmpbulkwalk, snmptable), and a link\n"
             "to vsnmp under that name runs it: snmpwalk -v1 -c public HOST system.\n\n"
             "AGENT is HOST, HOST:PORT, udp:HOST:PORT, udp6:[IPv6]:PORT or\n"
             "[IPv6]:PORT, port 161 by default; a name resolves to IPv4, or to\n"
             "IPv6 when it has no IPv4 address (udp: and udp6: ask for one).\n"
             "OID is numeric (1.3.6.1.2.1.1.5.0, .1.3.6.1..., iso.3.6.1...; arcs\n"
             "up to 4294967295) or a name, bare or as MODULE::name, followed by more\n"
             "arcs (sysDescr.0, IF-MIB::ifDescr.3). Names known, such as:\n") +
         MibNameList() + "\n" + kCommonOptions +
         "\nExit status, as net-snmp's tools: 0 success; 1 no response (\"Timeout:\n"
         "No Response from HOST.\"), a send the system refused, or bad usage; 2\n"
         "an agent's error (\"Error in packet\") or an incomplete walk or table.\n"
         "poll counts a fleet: 1 some target did not answer, 2 all did, some with\n"
         "an agent's error, 3 bad usage.\n";
}

}  // namespace vsnmp::tool
