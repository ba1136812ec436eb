// vsnmp: SNMPv1 and SNMPv2c get, getnext, set, walk, table, bulkget and
// bulkwalk from the command line, on the fleet poller's exported interface.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>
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
    case Command::kBulkGet: return "bulkget ";
    case Command::kBulkWalk: return "bulkwalk ";
    case Command::kPoll: return "poll ";
    case Command::kNone: break;
  }
  return "";
}

int Usage(const std::string& why, Command command) {
  return OptionsUsage(why, CommandWord(command), kExitUsage);
}

bool ParseNames(const std::vector<std::string>& texts, std::vector<Oid>* out,
                std::string* why) {
  for (const std::string& text : texts) {
    Oid oid;
    std::string reason;
    if (!OidParse(text, &oid, &reason)) {
      *why = "bad identifier \"" + text + "\": " + reason;
      return false;
    }
    out->push_back(std::move(oid));
  }
  return true;
}

// OID TYPE VALUE triples, all checked before anything is sent. The
// values' bytes live in *records and *arcs.
bool ParseSets(const std::vector<std::string>& args, std::vector<Oid>* names,
               std::vector<VsnmpPollValue>* values, std::vector<SnmpVarBind>* records,
               std::vector<Oid>* arcs, std::string* why) {
  if (args.empty() || args.size() % 3 != 0) {
    *why = "set takes OID TYPE VALUE, once or more";
    return false;
  }
  if (args.size() / 3 > VSNMP_POLL_MAX_NAMES) {
    *why = "at most 20 objects in one set";
    return false;
  }
  // Reserved: the values point into them.
  records->assign(args.size() / 3, SnmpVarBind{});
  arcs->assign(args.size() / 3, Oid{});
  for (size_t i = 0; i < args.size(); i += 3) {
    SnmpVarBind& vb = (*records)[i / 3];
    Oid name;
    std::string reason;
    if (!OidParse(args[i], &name, &reason)) {
      *why = "bad identifier \"" + args[i] + "\": " + reason;
      return false;
    }
    if (!SetTypeKnown(args[i + 1])) {
      *why = "bad type \"" + args[i + 1] + "\" for " + args[i] + " (one of i s x d b o a c u g t)";
      return false;
    }
    // The object the names data knows by this name, whose syntax gives
    // labels to the value and a type to check it against.
    // An instance that a module names as a node of its own (sysUpTime.0
    // is sysUpTimeInstance) is still its scalar's.
    const MibObject* object = MibValueObject(name.data(), name.size());
    if (object == nullptr && name.size() > 2) object = MibValueObject(name.data(), name.size() - 1);
    std::string mismatch;
    const bool fits = SetTypeFits(object, args[i + 1], &mismatch);
    VsnmpPollValue value{};
    if (args[i + 1] == "o") {
      // An identifier value of 32-bit arcs, which the record cannot hold.
      Oid& oid = (*arcs)[i / 3];
      if (!OidParse(args[i + 2], &oid, &reason)) {
        *why = "bad value \"" + args[i + 2] + "\" for " + args[i] + ": " + reason;
        return false;
      }
      if (!fits) {
        *why = args[i] + ": Bad variable type (" + mismatch + ")";
        return false;
      }
      value.type = SNMP_TYPE_OID;
      value.arcs = oid.data();
      value.arcCount = static_cast<uint32_t>(oid.size());
      names->push_back(std::move(name));
      values->push_back(value);
      continue;
    }
    if (!SetValueParse(args[i + 1], args[i + 2], object, &vb, &reason)) {
      *why = "bad value \"" + args[i + 2] + "\" for " + args[i] + ": " + reason;
      return false;
    }
    // After the value's own check, so that a value that reads as no value
    // of its type is told of first.
    if (!fits) {
      *why = args[i] + ": Bad variable type (" + mismatch + ")";
      return false;
    }
    if (!SetValueToPoll(vb, &value, &(*arcs)[i / 3])) {
      *why = "bad type \"" + args[i + 1] + "\" for " + args[i] + ": a set cannot send it";
      return false;
    }
    names->push_back(std::move(name));
    values->push_back(value);
  }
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
  OptionsLoadMibs(options);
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
  std::vector<Oid> names;
  std::vector<VsnmpPollValue> values;
  std::vector<SnmpVarBind> records;
  std::vector<Oid> valueArcs;
  switch (command) {
    case Command::kGet:
    case Command::kGetNext:
      if (rest.empty()) return Usage("no OID given", command);
      if (!ParseNames(rest, &names, &why)) return Usage(why, command);
      break;
    case Command::kBulkGet:
      if (rest.empty()) return Usage("no OID given", command);
      if (rest.size() > VSNMP_POLL_MAX_NAMES) return Usage("at most 20 OIDs in one bulkget", command);
      if (!ParseNames(rest, &names, &why)) return Usage(why, command);
      break;
    case Command::kSet:
      if (!ParseSets(rest, &names, &values, &records, &valueArcs, &why)) {
        return Usage(why, command);
      }
      break;
    case Command::kWalk:
    case Command::kBulkWalk:
      if (rest.size() > 1) return Usage(std::string(CommandWord(command)) + "takes one OID", command);
      // As snmpwalk: mib-2 when no OID is given; 1, .1 and iso are the
      // whole tree, the root 1.
      if (!rest.empty() && (rest[0] == "1" || rest[0] == ".1" || rest[0] == "iso")) {
        names.push_back(Oid{1});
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
  // GetBulk is SNMPv2c's, as net-snmp's snmpbulkget and snmpbulkwalk say.
  if ((command == Command::kBulkGet || command == Command::kBulkWalk) && !options.v2c) {
    return Usage(std::string(CommandWord(command)) + "needs -v2c: GetBulk is an SNMPv2c request",
                 command);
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
  printer.Flags(options.output);
  const auto start = std::chrono::steady_clock::now();
  int status = kExitOk;
  long skipped = 0;
  switch (command) {
    case Command::kGet:
    case Command::kGetNext:
      status = CommandGet(client, printer, names, command == Command::kGetNext);
      break;
    case Command::kSet:
      status = CommandSet(client, printer, names, values);
      break;
    case Command::kBulkGet:
      status = CommandBulkGet(client, printer, names, options.nonRepeaters,
                              options.maxRepetitions);
      break;
    case Command::kWalk:
    case Command::kBulkWalk: {
      printer.JsonSkips(true);
      // snmpwalk asks by GetNext in either version; snmpbulkwalk by GetBulk.
      Walker walker(client, printer,
                    command == Command::kBulkWalk ? options.maxRepetitions : 0u);
      status = walker.Run(names[0]);
      skipped = walker.skipped();
      break;
    }
    case Command::kTable:
      // snmptable asks by GetBulk in SNMPv2c.
      status = CommandTable(client, printer, names[0],
                            options.v2c && !options.tableGetNext ? options.maxRepetitions : 0u,
                            options.table);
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
    const VsnmpPollStats s = client.Stats();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "vsnmp: %ld objects, %ld requests, %llu datagrams sent, %llu answered, "
                 "%llu too large to receive, %llu resent or unanswered, %ld skipped, %ld ms\n",
                 printer.printed(), client.requests(),
                 static_cast<unsigned long long>(s.sent),
                 static_cast<unsigned long long>(s.answers),
                 static_cast<unsigned long long>(s.oversized),
                 static_cast<unsigned long long>(s.sent > s.answers ? s.sent - s.answers : 0),
                 skipped, ms);
  }
  return status;
}
