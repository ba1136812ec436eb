// vsnmp: SNMPv1 get, getnext, set, walk and table from the command line,
// through the vantsnmp library's exported interface.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vantsnmp.h>
#include "common/mib_names.h"
#include "common/oid_text.h"
#include "common/set_value.h"
#include "vsnmp/client.h"
#include "vsnmp/commands.h"
#include "vsnmp/options.h"
#include "vsnmp/output.h"
#include "vsnmp/poll.h"
#include "vsnmp/walk.h"

#ifndef VANTSNMP_VERSION
#define VANTSNMP_VERSION "unknown"
#endif

namespace {

using namespace vsnmp::tool;

const char* CommandWord(Command command) {
  switch (command) {
    case Command::kGet: return "get ";
    case Command::kGetNext: return "getnext ";
    case Command::kSet: return "set ";
    case Command::kWalk: return "walk ";
    case Command::kTable: return "table ";
    case Command::kPoll: return "poll ";
    case Command::kNone: break;
  }
  return "";
}

int Usage(const std::string& why, Command command) {
  return OptionsUsage(why, CommandWord(command), kExitUsage);
}

bool ParseNames(const std::vector<std::string>& texts, std::vector<SnmpOid>* out,
                std::string* why) {
  for (const std::string& text : texts) {
    SnmpOid oid{};
    std::string reason;
    if (!OidParse(text, &oid, &reason)) {
      *why = "bad identifier \"" + text + "\": " + reason;
      return false;
    }
    out->push_back(oid);
  }
  return true;
}

// OID TYPE VALUE triples into the record's bindings, all checked before
// anything is sent.
bool ParseSets(const std::vector<std::string>& args, SnmpPdu* pdu, std::string* why) {
  if (args.empty() || args.size() % 3 != 0) {
    *why = "set takes OID TYPE VALUE, once or more";
    return false;
  }
  if (args.size() / 3 > SNMP_MAX_VARBINDS) {
    *why = "at most 20 objects in one set";
    return false;
  }
  for (size_t i = 0; i < args.size(); i += 3) {
    SnmpVarBind& vb = pdu->varBinds[i / 3];
    std::string reason;
    if (!OidParse(args[i], &vb.name, &reason)) {
      *why = "bad identifier \"" + args[i] + "\": " + reason;
      return false;
    }
    if (!SetTypeKnown(args[i + 1])) {
      *why = "bad type \"" + args[i + 1] + "\" for " + args[i] + " (one of i s x d b o a c u g t)";
      return false;
    }
    if (!SetValueParse(args[i + 1], args[i + 2], &vb, &reason)) {
      *why = "bad value \"" + args[i + 2] + "\" for " + args[i] + ": " + reason;
      return false;
    }
  }
  pdu->varBindCount = static_cast<uint8_t>(args.size() / 3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Run as snmpget, snmpwalk, ... (a link of that name): that command, as
  // if its word came first. The arguments stay where they are, so that a
  // community typed can be scrubbed from the process list.
  std::vector<char*> words(argv, argv + argc);
  std::string linked = LinkedCommand(argc > 0 ? argv[0] : nullptr);
  if (!linked.empty()) words.insert(words.begin() + 1, linked.data());
  words.push_back(nullptr);
  argc = static_cast<int>(words.size()) - 1;
  argv = words.data();
  // Many agents at once: a command of its own, on the poller's interface,
  // whose options may come before its word as the others' do.
  const int at = OptionsCommandIndex(argc, argv);
  if (at < argc && std::strcmp(argv[at], "poll") == 0) {
    words.erase(words.begin() + at);
    return PollMain(argc - 1, words.data());
  }
  Options options;
  std::string why;
  if (!OptionsParse(argc, argv, &options, &why)) return Usage(why, Command::kNone);
  if (options.version) {
    std::printf("vsnmp %s\n", VANTSNMP_VERSION);
    return kExitOk;
  }
  if (options.listNames) {
    for (const MibObject& o : MibObjects()) std::printf("%s\n", o.name.c_str());
    return kExitOk;
  }
  if (options.help) {
    std::fputs(OptionsHelp(options.command).c_str(), stdout);
    return kExitOk;
  }
  const std::vector<std::string>& args = options.args;
  const Command command = options.command;
  if (args.empty()) return Usage("no AGENT given", command);
  const std::vector<std::string> rest(args.begin() + 1, args.end());

  // Every argument is checked before the first request goes out.
  std::unique_ptr<SnmpPdu> pdu(new SnmpPdu);
  std::memset(pdu.get(), 0, sizeof *pdu);
  std::vector<SnmpOid> names;
  switch (command) {
    case Command::kGet:
    case Command::kGetNext:
      if (rest.empty()) return Usage("no OID given", command);
      if (!ParseNames(rest, &names, &why)) return Usage(why, command);
      break;
    case Command::kSet:
      if (!ParseSets(rest, pdu.get(), &why)) return Usage(why, command);
      break;
    case Command::kWalk:
      if (rest.size() > 1) return Usage("walk takes one OID", command);
      // As snmpwalk: mib-2 when no OID is given; 1, .1 and iso are the
      // whole tree (an empty root for the walker: the record holds no
      // identifier of one arc).
      if (!rest.empty() && (rest[0] == "1" || rest[0] == ".1" || rest[0] == "iso")) {
        names.push_back(SnmpOid{});
      } else if (!ParseNames(rest.empty() ? std::vector<std::string>{"1.3.6.1.2.1"} : rest,
                             &names, &why)) {
        return Usage(why, command);
      }
      break;
    case Command::kTable:
      if (rest.size() != 1) return Usage("table takes one OID", command);
      if (!ParseNames(rest, &names, &why)) return Usage(why, command);
      break;
    case Command::kPoll:
    case Command::kNone:
      return Usage("no command given", command);
  }

  Client client;
  bool usage = false;
  if (!client.Open(args[0], options, command == Command::kSet, &why, &usage)) {
    if (usage) return Usage(why, command);
    Printer::Message(why);
    return kExitNoResponse;
  }
  // Each binding shows up as it arrives, even through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Printer printer(options.json, options.names, options.numericEnums, options.verbose);
  const auto start = std::chrono::steady_clock::now();
  int status = kExitOk;
  long skipped = 0;
  switch (command) {
    case Command::kGet:
    case Command::kGetNext:
      status = CommandGet(client, printer, names, command == Command::kGetNext, pdu.get());
      break;
    case Command::kSet:
      status = CommandSet(client, printer, pdu.get());
      break;
    case Command::kWalk: {
      printer.JsonSkips(true);
      Walker walker(client, printer, pdu.get());
      status = walker.Run(names[0]);
      skipped = walker.skipped();
      break;
    }
    case Command::kTable:
      status = CommandTable(client, printer, names[0], pdu.get());
      break;
    case Command::kPoll:
    case Command::kNone:
      break;
  }
  printer.Finish();
  if (options.stats) {
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    const SnmpSession* s = client.session();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "vsnmp: %ld objects, %ld requests, %d datagrams sent, %d answered, "
                 "%ld too large to receive, %ld resent or unanswered, %d splits, %ld skipped, "
                 "%ld ms\n",
                 printer.printed(), client.requests(), s->sentCount, s->answeredCount,
                 client.oversized(),
                 std::max(0L, static_cast<long>(s->sentCount) - s->answeredCount - client.oversized()),
                 s->splitCount, skipped, ms);
  }
  return status;
}
