#include "vsnmp/options.h"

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

Command CommandOf(const std::string& word) {
  if (word == "get") return Command::kGet;
  if (word == "getnext") return Command::kGetNext;
  if (word == "set") return Command::kSet;
  if (word == "walk") return Command::kWalk;
  if (word == "table") return Command::kTable;
  return Command::kNone;
}

const char kCommonOptions[] =
    "Options (anywhere after the command word):\n"
    "  -c COMMUNITY     community, sent exactly as typed (default: the\n"
    "                   environment's VANTSNMP_INET_COMMUNITY, for set\n"
    "                   VANTSNMP_WRITE_COMMUNITY, else the library's default)\n"
    "  -i INSTANCE      agent instance 0-7: a community ending in a digit\n"
    "                   then takes the instance digit, as the library does\n"
    "  -t, --tries N    sends with the short wait (library default 1)\n"
    "  -r, --retries N  further sends with the long wait (default 1)\n"
    "  --short-ms MS    short wait in milliseconds (default 100)\n"
    "  --long-ms MS     long wait in milliseconds (default 1000)\n"
    "  -m, --multi MODE whole, fallback (default) or split: how a request of\n"
    "                   several objects is sent when it is too big or unanswered\n"
    "  --adaptive       waits follow the measured response time\n"
    "  --json           one JSON object per binding on standard output\n"
    "  -v               statistics on standard error after the run\n"
    "  -h, --help       this help\n"
    "  --               the rest are arguments (a set value may begin with -)\n";

}  // namespace

bool OptionsParse(int argc, char** argv, Options* out, std::string* why) {
  Options o;
  int i = 1;
  if (argc < 2) {
    *why = "no command given";
    return false;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    o.help = true;
    *out = o;
    return true;
  }
  if (first == "--version") {
    o.version = true;
    *out = o;
    return true;
  }
  o.command = CommandOf(first);
  if (o.command == Command::kNone) {
    *why = "unknown command \"" + first + "\" (get, getnext, set, walk, table)";
    return false;
  }
  bool optionsEnd = false;
  for (i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // After "--" everything is an argument, so a set value may begin
    // with "-".
    if (optionsEnd || arg == "--") {
      if (optionsEnd) o.args.push_back(arg);
      optionsEnd = true;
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
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "-c" || arg == "--community") {
      if (!take("a community")) return false;
      o.communityGiven = true;
      o.community = value;
      // Out of the process list, as the common tools do: the value is
      // overwritten where the system shows it (after "=" when inline).
      char* shown = argv[i];
      if (inlineValue) shown += std::strlen(shown) - value.size();
      std::memset(shown, 0, std::strlen(shown));
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == 'c') {
      // -cCOMMUNITY, the value joined to the option.
      o.communityGiven = true;
      o.community = arg.substr(2);
      std::memset(argv[i] + 2, 0, std::strlen(argv[i] + 2));
    } else if (arg == "-i" || arg == "--instance") {
      if (!take("an instance")) return false;
      if (!ParseCount(value, 0, 7, &o.instance)) return bad("an instance is 0 to 7");
      o.instanceGiven = true;
    } else if (arg == "-t" || arg == "--tries") {
      if (!take("a number")) return false;
      if (!ParseCount(value, 1, 100, &o.tries)) return bad("1 to 100");
    } else if (arg == "-r" || arg == "--retries") {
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
    } else if (arg == "--adaptive") {
      o.adaptive = true;
    } else if (arg == "-v" || arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      *why = "unknown option " + arg;
      return false;
    } else {
      // A set value may itself begin with "-" followed by a digit (i -5).
      o.args.push_back(argv[i]);
    }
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
                         "  i INTEGER  s STRING  x hex STRING  o OBJECT IDENTIFIER\n"
                         "  a IpAddress  c Counter  g Gauge  t TimeTicks\n"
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
             "usage: vsnmp COMMAND AGENT ... [options]\n"
             "       vsnmp COMMAND --help | vsnmp --help | vsnmp --version\n"
             "SNMPv1 requests through the vantsnmp library.\n\n"
             "Commands:\n"
             "  get AGENT OID...                       get objects\n"
             "  getnext AGENT OID...                   the objects after these\n"
             "  set AGENT OID TYPE VALUE [...]         set objects\n"
             "  walk AGENT [OID]                       walk a subtree\n"
             "  table AGENT OID                        a table, row by row\n\n"
             "AGENT is host[:port], port 161 by default; names resolve to IPv4.\n"
             "OID is dotted decimal (arcs up to 65535, leading dot optional) or a\n"
             "name below, optionally followed by more arcs (sysDescr.0):\n") +
         MibNameList() + "\n" + kCommonOptions +
         "\nExit status: 0 success, 1 agent error or incomplete walk, 2 no\n"
         "response, 3 bad usage.\n";
}

}  // namespace vsnmp::tool
