// vsnmp end to end: the built program against the test agent on a thread of
// this process, and against a scripted peer for answers no agent should
// give. Where net-snmp's snmpget and snmpwalk are installed, the same
// objects are read with them too and the output compared.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/default_communities.h"
#include "tests/common/loopback_peer.h"
#include "tests/common/run_program.h"
#include "tools/agent/agent.h"
#include "tools/common/mib_files.h"
#include "tools/common/oid_text.h"

#ifdef VSNMP_PROGRAM

namespace {

using vsnmp::agent::Agent;
using vsnmp::testkit::Lines;
using vsnmp::testkit::TableLines;
using vsnmp::testkit::ProgramResult;
using vsnmp::testkit::RunProgram;
using Env = std::map<std::string, std::string>;

// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// file. The text is therefore on disk when the path is returned, and a reader may open it at once.
// A file of the same name is overwritten.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// Only the shell's exit status counts; the paths it finds are thrown away. Callers ask this after
// checking vsnmp against their own tables, so those checks run on machines without net-snmp too.
bool HaveNetSnmpTools() {
  return RunProgram({"/bin/sh", "-c", "command -v snmpget snmpwalk >/dev/null"}).exitCode == 0;
}

// net-snmp's output made comparable with ours: its hex strings run over
// several lines with a space after each byte.
std::vector<std::string> NetSnmpRecords(const std::string& text) {
  std::vector<std::string> records;
  for (const std::string& line : TableLines(text)) {
    if (line.empty() || line == "End of MIB") continue;
    if (line[0] != '.' && !records.empty()) {
      records.back() += " " + line;
    } else {
      records.push_back(line);
    }
  }
  for (std::string& r : records) {
    std::string squeezed;
    for (char c : r) {
      if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
      squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    r = squeezed;
  }
  return records;
}

// Reads the same agent with net-snmp's own tool. With -t 2 and -r 1 it sends at most twice and
// waits two seconds for each send, so a dead agent costs about four seconds. -On makes the names
// start with the dot that NetSnmpRecords splits on.
ProgramResult NetSnmp(const std::string& tool, const std::string& where,
                      const std::vector<std::string>& oids) {
  std::vector<std::string> argv = {"/usr/bin/" + tool, "-v1", "-On", "-c", "x", "-t", "2",
                                   "-r", "1", where};
  argv.insert(argv.end(), oids.begin(), oids.end());
  return RunProgram(argv, {{"MIBS", ""}});
}

// One object a line in ascending order: name, type, value, and "rw" where a Set is allowed.
// sysDescr.0 is left without "rw" on purpose of the refused Set in SetIsReadBack, and the last
// object lies outside the system subtree, so a walk of "system" ends by meeting a name beyond it
// and not by running out of objects.
const char kSystemMib[] =
    "1.3.6.1.2.1.1.1.0 string \"test agent\"\n"
    "1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.32473.1\n"
    "1.3.6.1.2.1.1.3.0 timeticks 49015\n"
    "1.3.6.1.2.1.1.4.0 string \"nobody\" rw\n"
    "1.3.6.1.2.1.1.5.0 string \"vsnmp-test\" rw\n"
    "1.3.6.1.2.1.1.6.0 string \"loopback\" rw\n"
    "1.3.6.1.2.1.1.7.0 integer 72\n"
    "1.3.6.1.4.1.32473.9.0 integer 9\n";

// These are the lines vsnmp prints under -On for the objects of kSystemMib, one constant for each
// object. A value changed there has to be changed here, and in the named forms that
// OperatorsCommandLinesAndNames lists for itself.
const char kDescr[] = ".1.3.6.1.2.1.1.1.0 = STRING: \"test agent\"";
const char kObjectId[] = ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.32473.1";
const char kUpTime[] = ".1.3.6.1.2.1.1.3.0 = Timeticks: (49015) 0:08:10.15";
const char kContact[] = ".1.3.6.1.2.1.1.4.0 = STRING: \"nobody\"";
const char kName[] = ".1.3.6.1.2.1.1.5.0 = STRING: \"vsnmp-test\"";
const char kLocation[] = ".1.3.6.1.2.1.1.6.0 = STRING: \"loopback\"";
const char kServices[] = ".1.3.6.1.2.1.1.7.0 = INTEGER: 72";
const char kLast[] = ".1.3.6.1.4.1.32473.9.0 = INTEGER: 9";

class VsnmpTest : public testing::Test {
 protected:
  void SetUp() override {
    Load(kSystemMib);
    // The objects are loaded before the agent starts, and the port is asked for only afterwards,
    // when there is one to ask for. A failed start ends SetUp here, and gtest then does not run
    // the test body.
    ASSERT_TRUE(agent.Start());
    where = "127.0.0.1:" + std::to_string(agent.Port());
  }

  // CTest runs the tests in parallel processes: each writes a file of its
  // own.
  void Load(const std::string& mib) {
    // The test's name and the process id together make the name, as in vsnmp_Commands_1234.mib.
    // Two loads within one test reuse the name, which is fine because the file is gone after the
    // first.
    const std::string name = std::string("vsnmp_") +
                             testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "_" + std::to_string(getpid()) + ".mib";
    const std::string path = WriteFile(name, mib);
    // An ASSERT in a helper leaves only the helper. When the text does not load, the failure is
    // recorded with the text itself, but the calling test goes on.
    ASSERT_TRUE(agent.LoadFile(path)) << mib;
    // The objects have been read by now, so the file can go at once and none are left behind in
    // the temporary directory.
    std::remove(path.c_str());
  }

  // Names numeric and values by their types alone, as the common tools
  // print them with -On and no MIB files, so that the output compares
  // with net-snmp's without them.
  ProgramResult Run(std::vector<std::string> args, const Env& env = {}) {
    args.insert(args.begin(), {VSNMP_PROGRAM, "-On", "-m", ""});
    return RunProgram(args, env);
  }

  // The agent shares this process with the test. Its faults can therefore be switched and its
  // receptions read while the program under test is still running, which several tests below
  // depend on.
  Agent agent;
  std::string where;
};

TEST_F(VsnmpTest, Commands) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the agent
    int exitCode;
    std::vector<std::string> out;
    const char* err;  // "" means nothing at all on standard error
  } const cases[] = {
      {"get", {"get", "@", "sysDescr.0", "1.3.6.1.2.1.1.5.0"}, 0, {kDescr, kName}, ""},
      {"get with a leading dot", {"get", "@", ".1.3.6.1.2.1.1.7.0"}, 0, {kServices}, ""},
      {"get by host name", {"get", "localhost:@", "sysServices.0"}, 0, {kServices}, ""},
      {"get, one name missing", {"get", "@", "sysDescr.0", "sysDescr.99", "sysName.0"}, 2,
       {kDescr, kName},
       "Error in packet\nReason: (noSuchName) There is no such variable name in this MIB.\n"
       "Failed object: .1.3.6.1.2.1.1.1.99\n"},
      {"getnext", {"getnext", "@", "system", "sysUpTime.0"}, 0, {kDescr, kContact}, ""},
      {"getnext past the end", {"getnext", "@", "1.3.6.1.4.1.32473.9.0"}, 2, {},
       "Error in packet.\nReason: (noSuchName)"},
      {"walk", {"walk", "@", "system"}, 0,
       {kDescr, kObjectId, kUpTime, kContact, kName, kLocation, kServices}, ""},
      {"walk of mib-2 by default", {"walk", "@"}, 0,
       {kDescr, kObjectId, kUpTime, kContact, kName, kLocation, kServices}, ""},
      {"walk of the whole tree", {"walk", "@", ".1"}, 0,
       {kDescr, kObjectId, kUpTime, kContact, kName, kLocation, kServices, kLast}, ""},
      {"walk of one object", {"walk", "@", "sysName.0"}, 0, {kName}, ""},
      {"walk of an empty subtree", {"walk", "@", "1.3.6.1.3"}, 0, {}, ""},
      {"options among the arguments",
       {"get", "-t", "2", "@", "-c", "x", "sysName.0", "--short-ms", "300", "--multi", "split"}, 0,
       {kName}, ""},
      {"json", {"get", "@", "sysServices.0", "sysDescr.0", "--json"}, 0,
       {"{\"oid\":\".1.3.6.1.2.1.1.7.0\",\"type\":\"INTEGER\",\"value\":72,\"status\":\"ok\"}",
        "{\"oid\":\".1.3.6.1.2.1.1.1.0\",\"type\":\"STRING\",\"value\":\"test agent\","
        "\"status\":\"ok\"}"},
       ""},
      {"json keeps the order asked, failures included",
       {"get", "--json", "@", "sysServices.0", "sysDescr.99", "sysName.0"}, 2,
       {"{\"oid\":\".1.3.6.1.2.1.1.7.0\",\"type\":\"INTEGER\",\"value\":72,\"status\":\"ok\"}",
        "{\"oid\":\".1.3.6.1.2.1.1.1.99\",\"type\":null,\"value\":null,"
        "\"status\":\"noSuchName\"}",
        "{\"oid\":\".1.3.6.1.2.1.1.5.0\",\"type\":\"STRING\",\"value\":\"vsnmp-test\","
        "\"status\":\"ok\"}"},
       "noSuchName"},
      {"json of a missing name", {"get", "--json", "@", "sysDescr.99"}, 2,
       {"{\"oid\":\".1.3.6.1.2.1.1.1.99\",\"type\":null,\"value\":null,"
        "\"status\":\"noSuchName\"}"},
       "noSuchName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "@") a = where;
      if (a == "localhost:@") a = "localhost:" + std::to_string(agent.Port());
    }
    const ProgramResult r = Run(args);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out));
    if (*c.err == '\0') {
      EXPECT_EQ("", r.err);
    } else {
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
    }
  }
}

// The lines operators type to net-snmp's tools, and the names those tools
// print with their MIB files.
TEST_F(VsnmpTest, OperatorsCommandLinesAndNames) {
  Load(std::string(kSystemMib) +
       "1.3.6.1.2.1.2.2.1.1.1 integer 1\n"
       "1.3.6.1.2.1.2.2.1.2.1 string \"eth0\"\n"
       "1.3.6.1.2.1.2.2.1.3.1 integer 6\n"
       "1.3.6.1.2.1.2.2.1.8.1 integer 1\n"
       "1.3.6.1.2.1.2.2.1.8.2 integer 99\n"
       "1.3.6.1.2.1.2.2.1.6.1 hex fe:fd:a8:0a:aa:28\n"
       "1.3.6.1.2.1.2.2.1.6.2 string \"\"\n"
       "1.3.6.1.2.1.25.1.2.0 hex 07:eb:01:04:01:3b:20:00:2b:00:00\n"
       "1.3.6.1.2.1.25.2.2.0 integer 15812\n"
       "1.3.6.1.2.1.88.1.4.2.1.3.1.97.98 hex 80\n"
       "1.3.6.1.4.1.8072.1.3.2.2.1.20.1.104 integer 4\n"
       "1.3.6.1.4.1.32473.9.1 string \"abc\"\n"
       "1.3.6.1.4.1.32473.9.2 string \"\"\n");
  const std::string port = std::to_string(agent.Port());
  const std::vector<std::string> system = {
      "SNMPv2-MIB::sysDescr.0 = STRING: test agent",
      "SNMPv2-MIB::sysObjectID.0 = OID: SNMPv2-SMI::enterprises.32473.1",
      "DISMAN-EVENT-MIB::sysUpTimeInstance = Timeticks: (49015) 0:08:10.15",
      "SNMPv2-MIB::sysContact.0 = STRING: nobody",
      "SNMPv2-MIB::sysName.0 = STRING: vsnmp-test",
      "SNMPv2-MIB::sysLocation.0 = STRING: loopback",
      "SNMPv2-MIB::sysServices.0 = INTEGER: 72",
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" stands for 127.0.0.1:port
    std::vector<std::string> out;
  } const cases[] = {
      {"options before the command", {"-v1", "-c", "public", "walk", "@", "system"}, system},
      {"-v 1, -cCOMMUNITY, udp:HOST:PORT",
       {"get", "-v", "1", "-cpublic", "udp:@", "sysName.0", "ifDescr.1"},
       {system[4], "IF-MIB::ifDescr.1 = STRING: eth0"}},
      {"net-snmp's command names", {"snmpget", "-v1", "@", "SNMPv2-MIB::sysName.0"}, {system[4]}},
      {"names in any case, iso.", {"get", "@", "sysname.0", "iso.3.6.1.2.1.1.7.0"},
       {system[4], system[6]}},
      {"enumerations", {"get", "@", "ifType.1", "ifOperStatus.1", "ifOperStatus.2"},
       {"IF-MIB::ifType.1 = INTEGER: ethernetCsmacd(6)", "IF-MIB::ifOperStatus.1 = INTEGER: up(1)",
        "IF-MIB::ifOperStatus.2 = INTEGER: 99"}},
      {"-Oe", {"get", "-Oe", "@", "ifOperStatus.1"}, {"IF-MIB::ifOperStatus.1 = INTEGER: 1"}},
      {"-Os", {"get", "-Os", "@", "sysObjectID.0", "ifOperStatus.1"},
       {"sysObjectID.0 = OID: enterprises.32473.1", "ifOperStatus.1 = INTEGER: up(1)"}},
      {"-On", {"-On", "get", "@", "sysObjectID.0"}, {kObjectId}},
      {"a name the data does not hold", {"get", "@", "1.3.6.1.4.1.32473.9.0"},
       {"SNMPv2-SMI::enterprises.32473.9.0 = INTEGER: 9"}},
      {"table headers", {"table", "-Ci", "-Cf", " | ", "-v1", "-c", "public", "@", "ifTable"},
       // Every column of the entry, as snmptable shows it: those the agent
       // has no cells for as "?".
       {"index | ifIndex | ifDescr | ifType | ifMtu | ifSpeed | ifPhysAddress | ifAdminStatus | "
        "ifOperStatus | ifLastChange | ifInOctets | ifInUcastPkts | ifInNUcastPkts | ifInDiscards "
        "| ifInErrors | ifInUnknownProtos | ifOutOctets | ifOutUcastPkts | ifOutNUcastPkts | "
        "ifOutDiscards | ifOutErrors | ifOutQLen | ifSpecific",
        "1 | 1 | eth0 | ethernetCsmacd | ? | ? | fe:fd:a8:a:aa:28 | ? | up | ? | ? | ? | ? | ? | ? "
        "| ? | ? | ? | ? | ? | ? | ? | ?",
        "2 | ? | ? | ? | ? | ? |  | ? | 99 | ? | ? | ? | ? | ? | ? | ? | ? | ? | ? | ? | ? | ? "
        "| ?"}},
      // Values as net-snmp prints them with its MIB files loaded.
      {"display hints, units, named bits, enumerations",
       {"get", "@", "ifPhysAddress.1", "ifPhysAddress.2", "hrSystemDate.0", "hrMemorySize.0",
        "1.3.6.1.2.1.88.1.4.2.1.3.1.97.98", "1.3.6.1.4.1.8072.1.3.2.2.1.20.1.104",
        "1.3.6.1.4.1.32473.9.1", "1.3.6.1.4.1.32473.9.2"},
       {"IF-MIB::ifPhysAddress.1 = STRING: fe:fd:a8:a:aa:28", "IF-MIB::ifPhysAddress.2 = STRING: ",
        "HOST-RESOURCES-MIB::hrSystemDate.0 = STRING: 2027-1-4,1:59:32.0,+0:0",
        "HOST-RESOURCES-MIB::hrMemorySize.0 = INTEGER: 15812 KBytes",
        "DISMAN-EVENT-MIB::mteEventActions.\"a\".'b' = BITS: 80 notification(0) ",
        "NET-SNMP-EXTEND-MIB::nsExtendStorage.\"h\" = INTEGER: permanent(4)",
        "SNMPv2-SMI::enterprises.32473.9.1 = STRING: \"abc\"",
        "SNMPv2-SMI::enterprises.32473.9.2 = \"\""}},
      // The -O flags, alone and combined as net-snmp's tools combine them.
      {"-Oq", {"get", "-Oq", "@", "sysName.0", "ifOperStatus.1", "sysUpTime.0", "hrMemorySize.0",
               "1.3.6.1.4.1.32473.9.1", "ifPhysAddress.2"},
       {"SNMPv2-MIB::sysName.0 vsnmp-test", "IF-MIB::ifOperStatus.1 up",
        "DISMAN-EVENT-MIB::sysUpTimeInstance 0:0:08:10.15",
        "HOST-RESOURCES-MIB::hrMemorySize.0 15812 KBytes", "SNMPv2-SMI::enterprises.32473.9.1 \"abc\"",
        "IF-MIB::ifPhysAddress.2 "}},
      {"-OQ", {"get", "-OQ", "@", "sysName.0", "ifOperStatus.1"},
       {"SNMPv2-MIB::sysName.0 = vsnmp-test", "IF-MIB::ifOperStatus.1 = up"}},
      {"-Ov", {"get", "-Ov", "@", "sysName.0", "sysObjectID.0"},
       {"STRING: vsnmp-test", "OID: SNMPv2-SMI::enterprises.32473.1"}},
      {"-Oqv", {"get", "-Oqv", "@", "sysName.0", "ifOperStatus.1"}, {"vsnmp-test", "up"}},
      {"-Oqe", {"get", "-Oqe", "@", "ifOperStatus.1"}, {"IF-MIB::ifOperStatus.1 1"}},
      {"-Ot", {"get", "-Ot", "@", "sysUpTime.0"}, {"DISMAN-EVENT-MIB::sysUpTimeInstance = 49015"}},
      {"-Ox", {"get", "-Ox", "@", "sysName.0", "1.3.6.1.4.1.32473.9.1"},
       {"SNMPv2-MIB::sysName.0 = STRING: vsnmp-test",
        "SNMPv2-SMI::enterprises.32473.9.1 = Hex-STRING: 61 62 63 "}},
      {"-Oa", {"get", "-Oa", "@", "hrSystemDate.0"},
       {"HOST-RESOURCES-MIB::hrSystemDate.0 = STRING: 2027-1-4,1:59:32.0,+0:0"}},
      {"-OU", {"get", "-OU", "@", "hrMemorySize.0"},
       {"HOST-RESOURCES-MIB::hrMemorySize.0 = INTEGER: 15812"}},
      {"-Of", {"get", "-Of", "@", "sysName.0", "sysObjectID.0"},
       {".iso.org.dod.internet.mgmt.mib-2.system.sysName.0 = STRING: vsnmp-test",
        ".iso.org.dod.internet.mgmt.mib-2.system.sysObjectID.0 = OID: "
        ".iso.org.dod.internet.private.enterprises.32473.1"}},
      {"-Oqn", {"get", "-Oqn", "@", "sysName.0"}, {".1.3.6.1.2.1.1.5.0 vsnmp-test"}},
      {"-Ons and -Osn: the last one wins", {"get", "-Ons", "@", "sysName.0"},
       {"sysName.0 = STRING: vsnmp-test"}},
      {"-m '': no MIB data", {"get", "-m", "", "@", "sysName.0", "ifOperStatus.1", "sysObjectID.0"},
       {"iso.3.6.1.2.1.1.5.0 = STRING: \"vsnmp-test\"", "iso.3.6.1.2.1.2.2.1.8.1 = INTEGER: 1",
        "iso.3.6.1.2.1.1.2.0 = OID: iso.3.6.1.4.1.32473.1"}},
      {"json keeps the numbers and adds the name", {"get", "--json", "@", "ifOperStatus.1"},
       {"{\"oid\":\".1.3.6.1.2.1.2.2.1.8.1\",\"name\":\"IF-MIB::ifOperStatus.1\","
        "\"type\":\"INTEGER\",\"value\":1,\"status\":\"ok\"}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {VSNMP_PROGRAM};
    for (const std::string& a : c.args) {
      args.push_back(a == "@" ? "127.0.0.1:" + port : a == "udp:@" ? "udp:127.0.0.1:" + port : a);
    }
    const ProgramResult r = RunProgram(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out));
    EXPECT_EQ("", r.err);
  }
}

// A vendor's MIB module, read through libsmi: its objects are named and
// their values print by its conventions. It imports from SNMPv2-SMI,
// whose text a stock Debian does not have: "enterprises" comes from the
// built-in names then.
TEST_F(VsnmpTest, MibFilesNameAVendorsObjects) {
  if (!vsnmp::tool::MibFilesAvailable()) GTEST_SKIP() << "built without libsmi";
  Load(std::string(kSystemMib) +
       "1.3.6.1.4.1.32473.7.1.0 string \"rack 4\"\n"
       "1.3.6.1.4.1.32473.7.2.0 integer 2\n");
  const std::string dir = testing::TempDir() + "vsnmp_mibs_" + std::to_string(getpid());
  ASSERT_EQ(0, RunProgram({"/bin/mkdir", "-p", dir}).exitCode);
  std::ofstream(dir + "/VSNMP-TEST-MIB.txt")
      << "VSNMP-TEST-MIB DEFINITIONS ::= BEGIN\n"
         "IMPORTS MODULE-IDENTITY, OBJECT-TYPE, enterprises FROM SNMPv2-SMI\n"
         "        TEXTUAL-CONVENTION FROM SNMPv2-TC;\n"
         "vsnmpTest MODULE-IDENTITY LAST-UPDATED \"202701040000Z\" ORGANIZATION \"vsnmp\"\n"
         "  CONTACT-INFO \"tests\" DESCRIPTION \"tests\" ::= { enterprises 32473 7 }\n"
         "TestLabel ::= TEXTUAL-CONVENTION DISPLAY-HINT \"255a\" STATUS current\n"
         "  DESCRIPTION \"text\" SYNTAX OCTET STRING (SIZE (0..255))\n"
         "testLabel OBJECT-TYPE SYNTAX TestLabel MAX-ACCESS read-only STATUS current\n"
         "  DESCRIPTION \"a label\" ::= { vsnmpTest 1 }\n"
         "testLevel OBJECT-TYPE SYNTAX INTEGER { low(1), high(2) } UNITS \"steps\"\n"
         "  MAX-ACCESS read-only STATUS current DESCRIPTION \"a level\" ::= { vsnmpTest 2 }\n"
         "END\n";
  const std::vector<std::string> named = {"VSNMP-TEST-MIB::testLabel.0 = STRING: rack 4",
                                          "VSNMP-TEST-MIB::testLevel.0 = INTEGER: high(2) steps"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Env env;
    std::vector<std::string> out;
    const char* err;
  } const cases[] = {
      {"-m +MODULE -M DIR", {"-m", "+VSNMP-TEST-MIB", "-M", dir}, {}, named, ""},
      {"-m ALL", {"-m", "ALL", "-M", dir}, {}, named, ""},
      {"MIBS and MIBDIRS", {}, {{"MIBS", "VSNMP-TEST-MIB"}, {"MIBDIRS", dir}}, named, ""},
      {"by its name typed", {"-m", "VSNMP-TEST-MIB", "-M", dir}, {}, named, ""},
      {"none named", {}, {},
       {"SNMPv2-SMI::enterprises.32473.7.1.0 = STRING: \"rack 4\"",
        "SNMPv2-SMI::enterprises.32473.7.2.0 = INTEGER: 2"}, ""},
      {"a module not found", {"-m", "NO-SUCH-MIB", "-M", dir}, {},
       {"SNMPv2-SMI::enterprises.32473.7.1.0 = STRING: \"rack 4\"",
        "SNMPv2-SMI::enterprises.32473.7.2.0 = INTEGER: 2"},
       "cannot find module NO-SUCH-MIB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {VSNMP_PROGRAM, "get"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {where, "1.3.6.1.4.1.32473.7.1.0", "1.3.6.1.4.1.32473.7.2.0"});
    const ProgramResult r = RunProgram(args, c.env);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out));
    if (*c.err == '\0') {
      EXPECT_EQ("", r.err);
    } else {
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
    }
  }
  // The name typed is known once the module is read.
  const ProgramResult typed =
      RunProgram({VSNMP_PROGRAM, "get", "-m", "+VSNMP-TEST-MIB", "-M", dir, where, "testLevel.0"});
  EXPECT_EQ(std::vector<std::string>{named[1]}, TableLines(typed.out)) << typed.err;
  RunProgram({"/bin/rm", "-rf", dir});
}

// A link named as one of net-snmp's tools runs that command, with the
// arguments that tool takes.
TEST_F(VsnmpTest, LinkNamedAsANetSnmpTool) {
  Load(std::string(kSystemMib) + "1.3.6.1.4.1.32473.4.1.1.1 integer 2\n" +
       "1.3.6.1.4.1.32473.4.1.2.1 integer 4\n");
  const std::string dir = testing::TempDir() + "vsnmp_links_" + std::to_string(getpid());
  ASSERT_EQ(0, RunProgram({"/bin/mkdir", "-p", dir}).exitCode);
  const struct {
    const char* tool;
    std::vector<std::string> args;
    std::vector<std::string> out;
  } cases[] = {
      {"snmpget", {"sysName.0"}, {kName}},
      {"snmpgetnext", {"sysContact.0"}, {kName}},
      {"snmpwalk", {"system"}, {kDescr, kObjectId, kUpTime, kContact, kName, kLocation, kServices}},
      {"snmpset", {"sysLocation.0", "s", "linked"}, {".1.3.6.1.2.1.1.6.0 = STRING: \"linked\""}},
      {"snmptable", {"-Ci", "-Cf", " | ", "1.3.6.1.4.1.32473.4"}, {"index | 1 | 2", "1 | 2 | 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string link = dir + "/" + c.tool;
    std::remove(link.c_str());
    ASSERT_EQ(0, symlink(VSNMP_PROGRAM, link.c_str()));
    std::vector<std::string> args = {link, "-v1", "-c", "public", "-On", "-m", "", where};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = RunProgram(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out)) << r.err;
    std::remove(link.c_str());
  }
  // Under its own name the first word is still the command.
  const ProgramResult r =
      RunProgram({VSNMP_PROGRAM, "snmpget", "-On", "-m", "", where, "sysName.0"});
  EXPECT_EQ(std::vector<std::string>{kName}, TableLines(r.out)) << r.err;
  rmdir(dir.c_str());
}

// walk as snmpwalk: mib-2 with no OID; 1, .1 and iso the whole tree, down
// to what lies under 1.0 and no further than 1.
TEST_F(VsnmpTest, WalkDefaultsAsSnmpwalk) {
  Load("0.0.1.0 integer 1\n"
       "1.0.8802.1.1.2.1.1.1.0 integer 30\n"
       "1.3.6.1.2.1.1.5.0 string \"vsnmp-test\"\n"
       "1.3.6.1.4.1.32473.9.0 integer 9\n"
       "2.999.1.0 integer 2\n");
  const std::vector<std::string> whole = {".1.0.8802.1.1.2.1.1.1.0 = INTEGER: 30", kName, kLast};
  const struct {
    std::vector<std::string> oid;
    std::vector<std::string> out;
  } cases[] = {{{}, {kName}}, {{".1"}, whole}, {{"1"}, whole}, {{"iso"}, whole}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid.empty() ? "no OID" : c.oid[0]);
    std::vector<std::string> args = {"walk", where};
    args.insert(args.end(), c.oid.begin(), c.oid.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out)) << r.err;
    if (HaveNetSnmpTools()) {
      std::vector<std::string> records = NetSnmpRecords(NetSnmp("snmpwalk", where, c.oid).out);
      EXPECT_EQ(records, TableLines(r.out));
    }
  }
}

TEST_F(VsnmpTest, OperatorsCommandLinesRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"-v", "3", "get", "@", "sysName.0"}, "speaks SNMPv1 and SNMPv2c"},
      {{"get", "-v", "9", "@", "sysName.0"}, "bad value \"9\" for -v"},
      {{"get", "udp:[::1]:161", "sysName.0"}, "an IPv6 address after udp:"},
      {{"get", "[::1", "sysName.0"}, "no \"]\" after the IPv6 address"},
      {{"get", "[::1]:0", "sysName.0"}, "bad port \"0\""},
      {{"bulkget", "@", "sysName"}, "bulkget needs -v2c"},
      {{"bulkwalk", "@", "system"}, "bulkwalk needs -v2c"},
      {{"bulkget", "-v2c", "-Cx", "@", "sysName"}, "unknown -C flag"},
      {{"bulkget", "-v2c", "-Cr", "0", "@", "sysName"}, "max-repetitions, 1 to 2048"},
      {{"get", "tcp:127.0.0.1:161", "sysName.0"}, "tcp transport"},
      {{"get", "-t", "0", "@", "sysName.0"}, "bad value \"0\" for -t"},
      {{"get", "-t", "1.", "@", "sysName.0"}, "bad value \"1.\" for -t"},
      {{"get", "-OZ", "@", "sysName.0"}, "unknown output flag -OZ"},
      {{"get", "@", "IF-MIB::sysName.0"}, "unknown name \"IF-MIB::sysName\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {VSNMP_PROGRAM};
    for (const std::string& a : c.args) args.push_back(a == "@" ? where : a);
    SCOPED_TRACE(args[1] + " " + args[2]);
    const ProgramResult r = RunProgram(args);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
  }
  EXPECT_EQ(0u, agent.ReceivedCount());
}

// The tool's default attempts: 6 sends with the short wait and 10 with the
// long one (waits shortened here: their sum is what a silent agent costs).
TEST_F(VsnmpTest, DefaultSendsToASilentAgent) {
  agent.faults().silent.store(true);
  const ProgramResult r =
      Run({"get", where, "1.3.6.1.2.1.1.5.0", "-c", "x", "--short-ms", "5", "--long-ms", "5"});
  EXPECT_EQ(1, r.exitCode) << r.err;
  EXPECT_EQ(16u, agent.ReceivedCount());
}

// Adaptive waits (--adaptive) follow a fast agent down, but never below
// the waits set: an agent that slows down to 40 ms mid-walk is still
// heard, where the library's own adaptive waits (a few milliseconds by
// then) would give up on it.
TEST_F(VsnmpTest, AdaptiveWaitsNeverShortenBelowTheWaitsSet) {
  std::ostringstream mib;
  for (int i = 1; i <= 60; ++i) mib << "1.3.6.1.4.1.32473.8." << i << " integer " << i << "\n";
  Load(mib.str());
  std::atomic<bool> done{false};
  std::thread slower([&] {
    while (!done.load() && agent.ReceivedCount() < 20) std::this_thread::yield();
    agent.faults().delayMs.store(40);
  });
  const ProgramResult r = Run({"walk", where, "1.3.6.1.4.1.32473.8", "--adaptive", "--tries", "2",
                               "--retries", "1", "--short-ms", "100", "--long-ms", "300"});
  done.store(true);
  slower.join();
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(60u, TableLines(r.out).size());
}

// -t and -r as net-snmp has them: 1 + RETRIES sends, each waiting SECONDS.
TEST_F(VsnmpTest, TimeoutAndRetriesAsNetSnmpCountsThem) {
  agent.faults().silent.store(true);
  // Two objects go in one request, sent as often as one object's.
  for (int objects : {1, 2}) {
    for (int retries : {0, 2}) {
      SCOPED_TRACE(std::to_string(objects) + " objects, " + std::to_string(retries) + " retries");
      agent.ClearReceived();
      std::vector<std::string> args = {"get", "-t", "0.05", "-r", std::to_string(retries), where,
                                       "1.3.6.1.2.1.1.5.0", "-c", "x"};
      if (objects == 2) args.push_back("1.3.6.1.2.1.1.6.0");
      const ProgramResult r = Run(args);
      EXPECT_EQ(1, r.exitCode) << r.err;
      EXPECT_EQ(static_cast<size_t>(1 + retries), agent.ReceivedCount());
    }
  }
}

TEST_F(VsnmpTest, GetOfMoreThanTwentyNamesGoesInBatchesOfTwenty) {
  std::ostringstream mib;
  std::vector<std::string> args = {"get", where};
  for (int i = 1; i <= 25; ++i) {
    mib << "1.3.6.1.4.1.32473.2." << i << ".0 integer " << i << "\n";
    args.push_back("1.3.6.1.4.1.32473.2." + std::to_string(i) + ".0");
  }
  Load(mib.str());
  const ProgramResult r = Run(args);
  ASSERT_EQ(0, r.exitCode) << r.err;
  const std::vector<std::string> lines = TableLines(r.out);
  ASSERT_EQ(25u, lines.size());
  EXPECT_EQ(".1.3.6.1.4.1.32473.2.25.0 = INTEGER: 25", lines[24]);
  std::vector<int> counts;
  for (const auto& reception : agent.Received()) counts.push_back(reception.varBindCount);
  EXPECT_EQ((std::vector<int>{20, 5}), counts);
}

TEST_F(VsnmpTest, SetIsReadBack) {
  ProgramResult r = Run({"set", where, "sysContact.0", "s", "ops@example.net", "sysLocation.0",
                         "s", "rack 4"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ((std::vector<std::string>{".1.3.6.1.2.1.1.4.0 = STRING: \"ops@example.net\"",
                                      ".1.3.6.1.2.1.1.6.0 = STRING: \"rack 4\""}),
            TableLines(r.out));
  r = Run({"get", where, "sysContact.0", "sysLocation.0"});
  EXPECT_EQ((std::vector<std::string>{".1.3.6.1.2.1.1.4.0 = STRING: \"ops@example.net\"",
                                      ".1.3.6.1.2.1.1.6.0 = STRING: \"rack 4\""}),
            TableLines(r.out));

  // After "--" a value may begin with "-".
  r = Run({"set", where, "-c", "x", "--", "sysLocation.0", "s", "-v is not an option here"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(".1.3.6.1.2.1.1.6.0 = STRING: \"-v is not an option here\"\n", r.out);

  // A refused binding sets nothing: the agent takes all or none.
  r = Run({"set", where, "sysName.0", "s", "changed", "sysDescr.0", "s", "read-only"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_NE(std::string::npos,
            r.err.find("Error in packet.\nReason: (readOnly) The two parties used do not have "
                       "access to use the specified SNMP PDU.\nFailed object: .1.3.6.1.2.1.1.1.0\n"))
      << r.err;
  EXPECT_EQ(std::vector<std::string>{kName}, TableLines(Run({"get", where, "sysName.0"}).out));
}

// Every value type, set where it can be and read back with vsnmp, against
// what snmpget prints for the same objects.
TEST_F(VsnmpTest, EveryValueTypeRendersAsSnmpgetPrintsIt) {
  Load("1.3.6.1.4.1.32473.3.1.0 integer 0 rw\n"
       "1.3.6.1.4.1.32473.3.2.0 string \"\" rw\n"
       "1.3.6.1.4.1.32473.3.3.0 string \"\" rw\n"
       "1.3.6.1.4.1.32473.3.4.0 string \"\" rw\n"
       "1.3.6.1.4.1.32473.3.5.0 string \"\" rw\n"
       "1.3.6.1.4.1.32473.3.6.0 oid 0.0 rw\n"
       "1.3.6.1.4.1.32473.3.7.0 ipaddress 0.0.0.0 rw\n"
       "1.3.6.1.4.1.32473.3.8.0 counter 0 rw\n"
       "1.3.6.1.4.1.32473.3.9.0 gauge 0 rw\n"
       "1.3.6.1.4.1.32473.3.10.0 timeticks 0 rw\n"
       "1.3.6.1.4.1.32473.3.11.0 timeticks 0 rw\n"
       "1.3.6.1.4.1.32473.3.12.0 opaque 0102AB\n"
       "1.3.6.1.4.1.32473.3.13.0 string \"\" rw\n"
       "1.3.6.1.4.1.32473.3.14.0 integer 0 rw\n"
       "1.3.6.1.4.1.32473.3.15.0 opaque 9F780441BC0000\n"
       "1.3.6.1.4.1.32473.3.16.0 string \"\" rw\n");
  const ProgramResult set = Run(
      {"set", where,
       "1.3.6.1.4.1.32473.3.1.0", "i", "-42",
       "1.3.6.1.4.1.32473.3.2.0", "s", "quote \" and \\ back",
       "1.3.6.1.4.1.32473.3.3.0", "x", "00 41 42 43",
       "1.3.6.1.4.1.32473.3.4.0", "x", "414200",
       "1.3.6.1.4.1.32473.3.6.0", "o", "1.3.6.1.4.1.8072.3.2.10",
       "1.3.6.1.4.1.32473.3.7.0", "a", "10.1.2.3",
       "1.3.6.1.4.1.32473.3.8.0", "c", "4294967295",
       "1.3.6.1.4.1.32473.3.9.0", "g", "7",
       "1.3.6.1.4.1.32473.3.10.0", "t", "123456789",
       "1.3.6.1.4.1.32473.3.11.0", "t", "8640000",
       "1.3.6.1.4.1.32473.3.13.0", "x", "0A0B0C0D0E0F101112131415161718191A1B1C1D",
       "1.3.6.1.4.1.32473.3.14.0", "i", "-2147483648",
       "1.3.6.1.4.1.32473.3.16.0", "b", "0 3 9"});
  ASSERT_EQ(0, set.exitCode) << set.err;

  std::vector<std::string> oids;
  for (int i = 1; i <= 16; ++i) oids.push_back(".1.3.6.1.4.1.32473.3." + std::to_string(i) + ".0");
  std::vector<std::string> args = {"get", where};
  args.insert(args.end(), oids.begin(), oids.end());
  const ProgramResult ours = Run(args);
  ASSERT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<std::string> expected = {
      ".1.3.6.1.4.1.32473.3.1.0 = INTEGER: -42",
      ".1.3.6.1.4.1.32473.3.2.0 = STRING: \"quote \\\" and \\\\ back\"",
      // Strings in hex as net-snmp lays them out: each byte followed by a
      // space, 16 bytes a line.
      ".1.3.6.1.4.1.32473.3.3.0 = Hex-STRING: 00 41 42 43 ",
      ".1.3.6.1.4.1.32473.3.4.0 = Hex-STRING: 41 42 00 ",  // a zero byte is not text
      ".1.3.6.1.4.1.32473.3.5.0 = \"\"",
      ".1.3.6.1.4.1.32473.3.6.0 = OID: .1.3.6.1.4.1.8072.3.2.10",
      ".1.3.6.1.4.1.32473.3.7.0 = IpAddress: 10.1.2.3",
      ".1.3.6.1.4.1.32473.3.8.0 = Counter32: 4294967295",
      ".1.3.6.1.4.1.32473.3.9.0 = Gauge32: 7",
      ".1.3.6.1.4.1.32473.3.10.0 = Timeticks: (123456789) 14 days, 6:56:07.89",
      ".1.3.6.1.4.1.32473.3.11.0 = Timeticks: (8640000) 1 day, 0:00:00.00",
      ".1.3.6.1.4.1.32473.3.12.0 = Opaque: 01 02 AB ",
      ".1.3.6.1.4.1.32473.3.13.0 = Hex-STRING: 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 ",
      "1A 1B 1C 1D ",
      ".1.3.6.1.4.1.32473.3.14.0 = INTEGER: -2147483648",
      ".1.3.6.1.4.1.32473.3.15.0 = Opaque: Float: 23.500000",
      ".1.3.6.1.4.1.32473.3.16.0 = Hex-STRING: 90 40 ",
  };
  EXPECT_EQ(expected, TableLines(ours.out));

  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpget not installed: compared with the table only";
  const ProgramResult theirs = NetSnmp("snmpget", where, oids);
  ASSERT_EQ(0, theirs.exitCode) << theirs.out << theirs.err;
  // Line for line as snmpget prints them, but that net-snmp spells an
  // Opaque that is not a float in capitals.
  std::vector<std::string> lines = Lines(theirs.out);
  for (std::string& line : lines) {
    const size_t at = line.find("= OPAQUE: ");
    if (at != std::string::npos) line.replace(at, 10, "= Opaque: ");
  }
  EXPECT_EQ(Lines(ours.out), lines);
}

// SNMPv2c: table asks by GetBulk (as snmptable does), walk by GetNext (as
// snmpwalk does), bulkwalk by GetBulk of -Cr rows; each prints what the
// SNMPv1 commands print.
TEST_F(VsnmpTest, VersionTwoAsksAsNetSnmpToolsDo) {
  std::ostringstream mib;
  for (int column = 1; column <= 3; ++column) {
    for (int row = 1; row <= 12; ++row) {
      mib << "1.3.6.1.4.1.32473.4.1." << column << "." << row << " integer "
          << column * 100 + row << "\n";
    }
  }
  mib << "1.3.6.1.4.1.32473.5.0 integer 1\n";
  Load(mib.str());
  const ProgramResult v1 = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4"});
  ASSERT_EQ(0, v1.exitCode) << v1.err;
  const ProgramResult v1walk = Run({"walk", where, "1.3.6.1.4.1.32473.4"});
  ASSERT_EQ(0, v1walk.exitCode) << v1walk.err;
  // A table finds its columns by GetNext (3 and the end), then reads its
  // 12 rows 5 at a time.
  struct Case {
    std::vector<std::string> args;
    const std::string* out;
    size_t bulks;
    size_t nexts;
  } const cases[] = {
      {{"table", "-Ci", "-Cf", " | ", "-v2c", where, "1.3.6.1.4.1.32473.4", "-Cr", "5"},
       &v1.out,
       3,
       4},
      {{"walk", "-v2c", where, "1.3.6.1.4.1.32473.4"}, &v1walk.out, 0, 37},
      {{"bulkwalk", "-v2c", where, "1.3.6.1.4.1.32473.4", "-Cr", "10"}, &v1walk.out, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    agent.ClearReceived();
    const ProgramResult r = Run(c.args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(*c.out, r.out);
    size_t bulks = 0, nexts = 0;
    for (const auto& reception : agent.Received()) {
      bulks += reception.pduType == 0xA5 ? 1 : 0;
      nexts += reception.pduType == SNMP_PDU_GETNEXT ? 1 : 0;
    }
    EXPECT_EQ(c.bulks, bulks);
    EXPECT_EQ(c.nexts, nexts);
  }
}

TEST_F(VsnmpTest, TableOfMoreThanTwentyRowsAndColumns) {
  // 25 rows of 22 columns: two requests per round, twenty columns and two.
  std::ostringstream mib;
  for (int column = 1; column <= 22; ++column) {
    for (int row = 1; row <= 25; ++row) {
      mib << "1.3.6.1.4.1.32473.4.1." << column << "." << row;
      if (column == 2) {
        mib << " string \"row " << row << "\"\n";
      } else {
        mib << " integer " << column * 100 + row << "\n";
      }
    }
  }
  mib << "1.3.6.1.4.1.32473.5.0 integer 1\n";
  Load(mib.str());
  const ProgramResult r = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  const std::vector<std::string> lines = TableLines(r.out);
  ASSERT_EQ(26u, lines.size()) << r.out;
  std::string header = "index";
  for (int column = 1; column <= 22; ++column) header += " | " + std::to_string(column);
  EXPECT_EQ(header, lines[0]);
  for (int row = 1; row <= 25; ++row) {
    std::string expect = std::to_string(row);
    for (int column = 1; column <= 22; ++column) {
      expect += " | ";
      expect += column == 2 ? "\"row " + std::to_string(row) + "\""
                            : std::to_string(column * 100 + row);
    }
    EXPECT_EQ(expect, lines[static_cast<size_t>(row)]);
  }
  size_t widest = 0, twenty = 0;
  for (const auto& reception : agent.Received()) {
    widest = std::max<size_t>(widest, reception.varBindCount);
    twenty += reception.varBindCount == 20;
  }
  EXPECT_EQ(20u, widest);
  EXPECT_EQ(26u, twenty);  // one per row, and one that finds the columns' end
}

// Names with arcs on both sides of 65535, the largest that the library's records hold. 65535 still
// fits; 196608 and 196609 do not, and cut to 16 bits they would read 0 and 1, the second of which
// is a real row. Column 3 has a wide name below an object that fits, column 4 is an object without
// an index, column 5 has a fitting name with a wide arc in its value, and 25.4 holds the largest
// 32-bit arc. Three tests share these objects.
const char kWideMib[] =
    "1.3.6.1.2.1.25.3.2.1.1.1 integer 1\n"
    "1.3.6.1.2.1.25.3.2.1.1.196608 integer 196608\n"
    "1.3.6.1.2.1.25.3.2.1.1.196609 integer 196609\n"
    "1.3.6.1.2.1.25.3.2.1.2.1 oid 1.3.6.1.2.1.25.3.1.3\n"
    "1.3.6.1.2.1.25.3.2.1.2.196608 oid 1.3.6.1.2.1.25.3.1.3\n"
    "1.3.6.1.2.1.25.3.2.1.3.65535 string \"edge\"\n"
    "1.3.6.1.2.1.25.3.2.1.3.65535.70000 string \"under the edge\"\n"
    "1.3.6.1.2.1.25.3.2.1.4 string \"right after the edge\"\n"
    "1.3.6.1.2.1.25.3.2.1.5.1 oid 1.3.6.1.4.1.100000.1\n"
    "1.3.6.1.2.1.25.3.2.1.6.1 integer 6\n"
    "1.3.6.1.2.1.25.4.4294967295 integer 7\n"
    "1.3.6.1.4.1.32473.9.0 integer 9\n";

// Arcs of 32 bits, in names and in identifier values, are read whole.
TEST_F(VsnmpTest, WalkAcrossArcsAboveTheRecordsReach) {
  Load(kWideMib);
  const ProgramResult r = Run({"walk", where, ".1"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  const std::vector<std::string> expected = {
      ".1.3.6.1.2.1.25.3.2.1.1.1 = INTEGER: 1",
      ".1.3.6.1.2.1.25.3.2.1.1.196608 = INTEGER: 196608",
      ".1.3.6.1.2.1.25.3.2.1.1.196609 = INTEGER: 196609",
      ".1.3.6.1.2.1.25.3.2.1.2.1 = OID: .1.3.6.1.2.1.25.3.1.3",
      ".1.3.6.1.2.1.25.3.2.1.2.196608 = OID: .1.3.6.1.2.1.25.3.1.3",
      ".1.3.6.1.2.1.25.3.2.1.3.65535 = STRING: \"edge\"",
      ".1.3.6.1.2.1.25.3.2.1.3.65535.70000 = STRING: \"under the edge\"",
      ".1.3.6.1.2.1.25.3.2.1.4 = STRING: \"right after the edge\"",
      ".1.3.6.1.2.1.25.3.2.1.5.1 = OID: .1.3.6.1.4.1.100000.1",
      ".1.3.6.1.2.1.25.3.2.1.6.1 = INTEGER: 6",
      ".1.3.6.1.2.1.25.4.4294967295 = INTEGER: 7",
      kLast,
  };
  EXPECT_EQ(expected, TableLines(r.out));
  EXPECT_EQ("", r.err);
  // An object whose name has a wide arc, asked by name.
  const ProgramResult get = Run({"get", where, "1.3.6.1.2.1.25.3.2.1.1.196609"});
  EXPECT_EQ(0, get.exitCode) << get.err;
  EXPECT_EQ(std::vector<std::string>{expected[2]}, TableLines(get.out));

  // snmpwalk holds 32-bit arcs too: the same records, in the same order.
  if (!HaveNetSnmpTools()) GTEST_SKIP() << "snmpwalk not installed";
  const ProgramResult theirs = NetSnmp("snmpwalk", where, {".1.3.6.1"});
  EXPECT_EQ(expected, NetSnmpRecords(theirs.out));
}

// JSON Lines hold a line for every object shown and every object skipped,
// in walk order; a skip's status is the one wording of its reason.
TEST_F(VsnmpTest, WalkJsonHasALineForEverySkip) {
  const std::string big(1000, 'x');
  Load("1.3.6.1.4.1.32473.6.1 integer 1\n"
       "1.3.6.1.4.1.32473.6.2 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.3.196608 integer 3\n"
       "1.3.6.1.4.1.32473.6.4 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.7 integer 4\n");
  agent.faults().maxAnswerSize.store(1024);
  const ProgramResult r = Run({"walk", where, "1.3.6.1.4.1.32473.6", "--json"});
  EXPECT_EQ(2, r.exitCode);
  std::vector<std::string> oids;
  size_t skips = 0;
  for (const std::string& line : TableLines(r.out)) {
    const size_t at = line.find("\"oid\":\"");
    ASSERT_NE(std::string::npos, at) << line;
    oids.push_back(line.substr(at + 7, line.find('"', at + 7) - at - 7));
    skips += line.find("\"status\":\"skipped: the agent answers tooBig for it, even asked "
                       "alone\"") != std::string::npos;
  }
  EXPECT_EQ(2u, skips) << r.out;
  EXPECT_EQ((std::vector<std::string>{".1.3.6.1.4.1.32473.6.1", ".1.3.6.1.4.1.32473.6.2",
                                      ".1.3.6.1.4.1.32473.6.3.196608", ".1.3.6.1.4.1.32473.6.4"}),
            oids);
}

TEST_F(VsnmpTest, TableWithIndexesAboveTheRecordsReach) {
  Load(kWideMib);
  const ProgramResult r = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.2.1.25.3.2"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ((std::vector<std::string>{
                // Column 4 (hrDeviceID) has no cells: the entry's, shown.
                "index | 1 | 2 | 3 | 4 | 5 | 6",
                "1 | 1 | .1.3.6.1.2.1.25.3.1.3 | ? | ? | .1.3.6.1.4.1.100000.1 | 6",
                "65535 | ? | ? | \"edge\" | ? | ? | ?",
                "65535.70000 | ? | ? | \"under the edge\" | ? | ? | ?",
                "196608 | 196608 | .1.3.6.1.2.1.25.3.1.3 | ? | ? | ? | ?",
                "196609 | 196609 | ? | ? | ? | ? | ?"}),
            TableLines(r.out));
  EXPECT_EQ("", r.err);
}

TEST_F(VsnmpTest, TableWithColumnsAboveTheRecordsReach) {
  Load("1.3.6.1.4.1.32473.10.1.70000.1 integer 1\n"
       "1.3.6.1.4.1.32473.10.1.70000.2 integer 2\n"
       "1.3.6.1.4.1.32473.11.1.1.1 integer 11\n"
       "1.3.6.1.4.1.32473.11.1.1.2 integer 12\n"
       "1.3.6.1.4.1.32473.11.1.70000.1 integer 21\n");
  struct Case {
    const char* what;
    const char* table;
    std::vector<std::string> out;
  } const cases[] = {
      {"the only column is wide", "1.3.6.1.4.1.32473.10", {"index | 70000", "1 | 1", "2 | 2"}},
      {"a narrow column, then a wide one", "1.3.6.1.4.1.32473.11",
       {"index | 1 | 70000", "1 | 11 | 21", "2 | 12 | ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = Run({"table", "-Ci", "-Cf", " | ", where, c.table});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.out, TableLines(r.out));
    EXPECT_EQ("", r.err);
  }
}

TEST_F(VsnmpTest, WalkStepsOverAnswersLargerThanAMessage) {
  const std::string big(1000, 'x');
  Load("1.3.6.1.4.1.32473.6.1.1 integer 1\n"
       "1.3.6.1.4.1.32473.6.1.2 integer 2\n"
       "1.3.6.1.4.1.32473.6.2.1 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.2.2 string \"between\"\n"
       "1.3.6.1.4.1.32473.6.2.3 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.2.4 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.2.900 string \"far\"\n"
       "1.3.6.1.4.1.32473.6.3 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.4.7.7 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.4.7.8 integer 3\n"
       "1.3.6.1.4.1.32473.7 integer 4\n");
  const std::vector<std::string> fitting = {
      ".1.3.6.1.4.1.32473.6.1.1 = INTEGER: 1",   ".1.3.6.1.4.1.32473.6.1.2 = INTEGER: 2",
      ".1.3.6.1.4.1.32473.6.2.2 = STRING: \"between\"",
      ".1.3.6.1.4.1.32473.6.2.900 = STRING: \"far\"",
      ".1.3.6.1.4.1.32473.6.4.7.8 = INTEGER: 3", ".1.3.6.1.4.1.32473.7 = INTEGER: 4",
  };
  // Answers are read whole: all of it, when the agent sends it.
  agent.faults().maxAnswerSize.store(2000);
  const ProgramResult whole = Run({"walk", where, "1.3.6.1.4.1.32473"});
  EXPECT_EQ(0, whole.exitCode) << whole.err;
  EXPECT_EQ(11u, TableLines(whole.out).size());
  EXPECT_EQ("", whole.err);
  // The agent's own tooBig, for objects it cannot send even asked alone.
  agent.faults().maxAnswerSize.store(1024);
  // Skips in a row are told as one line, each under --verbose, and a
  // summary ends the walk.
  const ProgramResult quiet = Run({"walk", where, "1.3.6.1.4.1.32473"});
  EXPECT_EQ(2, quiet.exitCode);
  EXPECT_EQ(fitting, TableLines(quiet.out));
  EXPECT_NE(std::string::npos,
            quiet.err.find("skipped 2 objects in a row, .1.3.6.1.4.1.32473.6.2.3 to "
                           ".1.3.6.1.4.1.32473.6.2.4: the agent answers tooBig for each"))
      << quiet.err;
  EXPECT_EQ(std::string::npos, quiet.err.find("skipped .1.3.6.1.4.1.32473.6.2.3:")) << quiet.err;
  EXPECT_NE(std::string::npos, quiet.err.find("(--verbose lists each)")) << quiet.err;
  const ProgramResult r = Run({"walk", where, "1.3.6.1.4.1.32473", "--verbose"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(fitting, TableLines(r.out));
  // The lone one, and both of a run in one column, by name.
  for (const char* name : {"6.2.1", "6.2.3", "6.2.4"}) {
    EXPECT_NE(std::string::npos, r.err.find(std::string("skipped .1.3.6.1.4.1.32473.") + name +
                                            ": the agent answers tooBig for it, even asked alone"))
        << name << "\n" << r.err;
  }
}

TEST_F(VsnmpTest, ExitStatusesAndMessages) {
  // net-snmp's words, and its exit statuses: 1 for silence and for bad
  // usage, 2 for an agent's error.
  const std::string agentText = "Timeout: No Response from " + where + ".\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool silent;
    int exitCode;
    std::vector<const char*> err;  // each must appear
    std::string absent;            // must appear nowhere in the output
  } const cases[] = {
      {"silent agent", {"get", "@", "sysName.0", "-r", "0", "--short-ms", "200"}, true, 1,
       {agentText.c_str(), "the library's default community was used", "-c COMMUNITY"}, ""},
      {"silent agent, community given",
       {"walk", "@", "-c", "s3cret-word", "-r", "0", "--short-ms", "200"}, true, 1,
       {agentText.c_str()}, "s3cret-word"},
      {"bad identifier", {"get", "@", "1.3.6.x"}, false, 1, {"bad identifier \"1.3.6.x\""}, ""},
      {"arc above 32 bits", {"get", "@", "1.3.6.1.4294967296"}, false, 1, {"above 4294967295"},
       ""},
      {"unknown name", {"getnext", "@", "sysFoo.0"}, false, 1, {"unknown name \"sysFoo\""}, ""},
      {"bad type", {"set", "@", "sysName.0", "z", "x"}, false, 1, {"bad type \"z\""}, ""},
      {"bad value", {"set", "@", "sysName.0", "i", "12x"}, false, 1, {"bad value \"12x\""}, ""},
      {"bad value in a later binding",
       {"set", "@", "sysName.0", "s", "fine", "sysContact.0", "a", "300.1.1.1"}, false, 1,
       {"bad value \"300.1.1.1\""}, ""},
      // The type typed against the object's syntax, as snmpset checks it.
      {"set type not the object's", {"set", "@", "sysName.0", "i", "5"}, false, 1,
       {"sysName.0: Bad variable type (Type of attribute is OCTET STRING, not INTEGER)"}, ""},
      {"set type not the object's in a later binding",
       {"set", "@", "sysName.0", "s", "fine", "sysUpTime.0", "i", "1"}, false, 1,
       {"sysUpTime.0: Bad variable type (Type of attribute is Timeticks, not INTEGER)"}, ""},
      {"set identifier value for a string",
       {"set", "@", "SNMPv2-MIB::sysContact.0", "o", "1.3.6.1"}, false, 1,
       {"SNMPv2-MIB::sysContact.0: Bad variable type (Type of attribute is OCTET STRING, not "
        "OBJECT IDENTIFIER)"},
       ""},
      {"set label not the enumeration's", {"set", "@", "ifAdminStatus.1", "i", "downx"}, false, 1,
       {"Value out of range (downx)"}, ""},
      {"set bit name not the object's", {"set", "@", "schedWeekDay.\"a\".\"b\"", "b", "funday"},
       false, 1, {"Value out of range (funday)"}, ""},
      {"name with an open quote", {"get", "@", "nsExtendOutput1Line.\"hello"}, false, 1,
       {"without its closing quote"}, ""},
      {"bad port", {"get", "127.0.0.1:0", "sysName.0"}, false, 1, {"bad port \"0\""}, ""},
      {"port not a number", {"get", "127.0.0.1:snmp", "sysName.0"}, false, 1, {"bad port"}, ""},
      {"a send the system refuses", {"get", "255.255.255.255", "sysName.0"}, false, 1,
       {"vsnmp: cannot send to 255.255.255.255:161: Permission denied"}, "socket failure"},
      {"unknown host", {"get", "no-such-host.invalid", "sysName.0"}, false, 1,
       {"unknown host \"no-such-host.invalid\""}, ""},
      {"unknown option", {"get", "@", "sysName.0", "--frobnicate"}, false, 1,
       {"unknown option --frobnicate"}, ""},
      {"bad option value", {"walk", "@", "--multi", "sideways"}, false, 1, {"bad value \"sideways\""}, ""},
      {"unknown command", {"fetch", "@"}, false, 1, {"unknown command \"fetch\""}, ""},
      {"no identifier", {"get", "@"}, false, 1, {"no OID given"}, ""},
      {"set larger than a request",
       {"set", "@", "sysContact.0", "s", std::string(600, 'c'), "sysLocation.0", "s",
        std::string(600, 'l')},
       false, 1, {"request larger than 1024 bytes"}, ""},
      {"control bytes typed", {"get", "@", "1.3.6.\x1b[2J\n"}, false, 1,
       {"bad identifier \"1.3.6.\\x1B[2J\\n\""}, "\x1b"},
      {"community joined to its option", {"get", "@", "sysName.0", "-cs3cret-word", "-r", "0",
       "--short-ms", "200"}, true, 1, {agentText.c_str()}, "s3cret-word"},
      {"silent agent, set", {"set", "@", "sysName.0", "s", "x", "-r", "0", "--short-ms", "200"},
       true, 1, {agentText.c_str(), "VANTSNMP_WRITE_COMMUNITY"}, "VANTSNMP_INET_COMMUNITY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agent.faults().silent.store(c.silent);
    agent.ClearReceived();
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "@") a = where;
    }
    const ProgramResult r = Run(args);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    for (const char* text : c.err) EXPECT_NE(std::string::npos, r.err.find(text)) << r.err;
    if (!c.absent.empty()) {
      EXPECT_EQ(std::string::npos, (r.out + r.err).find(c.absent)) << r.err;
    }
    if (c.exitCode == 1 && !c.silent) {
      EXPECT_EQ(0u, agent.ReceivedCount()) << "a request went out";
      EXPECT_EQ("", r.out);
    }
    if (c.silent) {
      EXPECT_EQ(std::string::npos, r.err.find("0x")) << "a bare code";
    }
  }
}

// A community given on the command line or in the environment goes out as
// typed, unless -i asks for the instance convention; none is ever printed.
TEST_F(VsnmpTest, CommunityOnTheWire) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string wire;  // "default" for the library's default
  } const cases[] = {
      {{"-c", "ops2024"}, {}, "ops2024"},
      {{"-c", "ops2024", "-i", "3"}, {}, "ops2023"},
      {{"-c", "ops2024", "-i", "0"}, {}, "ops202"},
      {{"-c", "public", "-i", "3"}, {}, "public3"},
      {{"-c", "*star"}, {}, "*star"},
      {{"-c", ""}, {}, ""},
      {{"-c", "exactly-twenty-eight-chars-x"}, {}, "exactly-twenty-eight-chars-x"},
      {{}, {{"VANTSNMP_INET_COMMUNITY", "env2024"}}, "env2024"},
      {{"-c", "given"}, {{"VANTSNMP_INET_COMMUNITY", "env2024"}}, "given"},
      {{}, {}, "default"},
  };
  for (const Case& c : cases) {
    agent.ClearReceived();
    std::vector<std::string> args = {"get", where, "sysName.0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Run(args, c.env);
    ASSERT_EQ(0, r.exitCode) << r.err;
    const auto received = agent.Received();
    ASSERT_EQ(1u, received.size());
    // Compared without printing: the default may be a user's credential.
    const std::string wire = c.wire == "default" ? vsnmp::defaultInetCommunity() : c.wire;
    EXPECT_TRUE(received[0].community == wire) << "case " << (&c - cases);
    if (!wire.empty()) {
      EXPECT_EQ(std::string::npos, (r.out + r.err).find(wire)) << "case " << (&c - cases);
    }
  }
  // Set takes the write community from the environment.
  agent.ClearReceived();
  const ProgramResult r =
      Run({"set", where, "sysName.0", "s", "w"}, {{"VANTSNMP_WRITE_COMMUNITY", "write9"}});
  ASSERT_EQ(0, r.exitCode) << r.err;
  ASSERT_EQ(1u, agent.ReceivedCount());
  EXPECT_TRUE(agent.Received()[0].community == "write9");
  // A community as long as the poller takes goes out (the test agent's
  // record keeps only its beginning); a longer one is refused before
  // anything goes out.
  agent.ClearReceived();
  const std::string longest(255, 'c');
  EXPECT_EQ(0, Run({"get", where, "sysName.0", "-c", longest}).exitCode);
  EXPECT_EQ(1u, agent.ReceivedCount());
  agent.ClearReceived();
  EXPECT_EQ(1, Run({"get", where, "sysName.0", "-c", longest + "c"}).exitCode);
  EXPECT_EQ(0u, agent.ReceivedCount());
}

// --community-file: the first line without its line end goes out as -c's
// value would; a file that holds none, or more than a line's worth, is bad
// usage and nothing is sent.
TEST_F(VsnmpTest, CommunityFromAFile) {
  const std::string name = std::string("vsnmp_community_") + std::to_string(getpid());
  struct Case {
    const char* what;
    std::string contents;
    int exitCode;
    std::string wire;
  } const cases[] = {
      {"a line", "FileSecretx\nsecond line\n", 0, "FileSecretx"},
      {"a line ending in CR LF", "FileSecretx\r\n", 0, "FileSecretx"},
      {"no line end", "FileSecretx", 0, "FileSecretx"},
      {"empty", "", 1, ""},
      {"an empty first line", "\nFileSecretx\n", 1, ""},
      {"a line longer than any community", std::string(4000, 'x') + "\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile(name, c.contents);
    agent.ClearReceived();
    const ProgramResult r = Run({"get", where, "sysName.0", "--community-file", path});
    std::remove(path.c_str());
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(0u, agent.ReceivedCount());
      continue;
    }
    ASSERT_EQ(1u, agent.ReceivedCount());
    EXPECT_TRUE(agent.Received()[0].community == c.wire);
    EXPECT_EQ(std::string::npos, (r.out + r.err).find("FileSecret"));
  }
  EXPECT_EQ(1, Run({"get", where, "sysName.0", "--community-file", "/nonexistent/x"}).exitCode);
  EXPECT_EQ(1, Run({"get", where, "sysName.0", "-c", "a", "--community-file", "/dev/null"})
                   .exitCode);
  EXPECT_EQ(0u, agent.ReceivedCount());
}

TEST_F(VsnmpTest, StatisticsAfterTheRun) {
  const ProgramResult r = Run({"walk", where, "system", "--stats"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  // Seven objects and the GetNext that leaves the subtree: eight requests.
  EXPECT_NE(std::string::npos,
            r.err.find("vsnmp: 7 objects, 8 requests, 8 datagrams sent, 8 answered, "))
      << r.err;
  EXPECT_NE(std::string::npos, r.err.find(" 0 skipped, ")) << r.err;
}

TEST_F(VsnmpTest, HelpAndVersion) {
  ProgramResult r = Run({"--help"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("usage: vsnmp [options] COMMAND AGENT"));
  EXPECT_NE(std::string::npos, r.out.find("sysDescr"));
  // Every command, the fleet's and the bulk walk included.
  for (const char* command : {"  get AGENT", "  getnext AGENT", "  set AGENT", "  walk AGENT",
                              "  bulkget -v2c AGENT", "  bulkwalk -v2c AGENT", "  table AGENT",
                              "  poll [options] OID"}) {
    EXPECT_NE(std::string::npos, r.out.find(command)) << command;
  }
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"poll", "--help"}, {"--help", "poll"}, {"help", "poll"}}) {
    r = RunProgram({VSNMP_PROGRAM, asked[0], asked[1]});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.out.find("Usage: vsnmp poll [OPTIONS] OID...")) << asked[0] << r.out;
  }
  r = RunProgram({VSNMP_PROGRAM, "help", "walk"});
  EXPECT_EQ(0u, r.out.find("usage: vsnmp walk AGENT [OID]")) << r.out;
  r = Run({"walk", "--help"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("usage: vsnmp walk AGENT [OID]"));
  r = Run({"--version"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("vsnmp " VSNMP_EXPECTED_VERSION "\n", r.out);
  r = Run({});
  EXPECT_EQ(1, r.exitCode);
}

// A peer that answers every GetNext with the name it was asked for: the
// library takes no such answer (a GetNext's must come after the name
// asked), so the walk ends unanswered after one request's sends, and says
// where.
TEST(VsnmpPeer, WalkStopsOnANameThatDoesNotIncrease) {
  vsnmp::testkit::ScriptedAgent peer(
      [](vsnmp::testkit::ScriptedAgent& self, const vsnmp::testkit::Datagram& in,
         const SnmpPdu& request, int) { self.Reply(in, vsnmp::testkit::WithRequestIdOf(vsnmp::testkit::AnswerFor(request), in.bytes)); });
  const ProgramResult r = RunProgram(
      {VSNMP_PROGRAM, "-On", "walk", "127.0.0.1:" + std::to_string(peer.port()), "1.3.6.1.2.1.1.5.0",
       "-t", "0.05", "-r", "1"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("Timeout: No Response from")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("at .1.3.6.1.2.1.1.5.0")) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(2, peer.Count());  // one request: its try and its retry
}

// A peer that drops the last binding of every answer: such an answer is
// none, and nothing is printed as if it were.
TEST(VsnmpPeer, BindingsMissingFromAnAnswer) {
  vsnmp::testkit::ScriptedAgent peer(
      [](vsnmp::testkit::ScriptedAgent& self, const vsnmp::testkit::Datagram& in,
         const SnmpPdu& request, int) {
        SnmpPdu shorter = request;
        shorter.varBindCount = static_cast<uint8_t>(request.varBindCount - 1);
        self.Reply(in, vsnmp::testkit::WithRequestIdOf(vsnmp::testkit::AnswerFor(shorter), in.bytes));
      });
  const ProgramResult r = RunProgram(
      {VSNMP_PROGRAM, "-On", "get", "127.0.0.1:" + std::to_string(peer.port()), "sysDescr.0", "sysName.0",
       "-t", "0.05", "-r", "1"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_TRUE(TableLines(r.out).empty()) << r.out;
  EXPECT_NE(std::string::npos, r.err.find("Timeout: No Response from")) << r.err;
}


// ---- Hostile agents: answers built byte by byte ----

using Bytes = std::vector<uint8_t>;

// Writes one BER element: tag, length, content. Lengths under 128 take a single byte; longer ones
// are written as 0x82 and two bytes, high byte first, so 300 becomes 82 01 2C. Lengths from 128 to
// 255 use that form too, which BER permits. The content must stay below 65536 bytes, as there is
// no third length byte.
Bytes Tlv(uint8_t tag, const Bytes& content) {
  const size_t n = content.size();
  Bytes out;
  // One tag byte and at most three length bytes come before the content.
  out.reserve(n + 4);
  out.push_back(tag);
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  for (const uint8_t byte : content) out.push_back(byte);
  return out;
}

// Joins elements that are already encoded, in the order given, to form the content of an enclosing
// one.
Bytes Cat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bytes are peeled off from the low end and put in front, so the highest comes first: 300
// becomes 01 2C. The loop runs at least once, because zero still needs one content byte.
Bytes IntTlv(uint32_t value) {
  Bytes content;
  do {
    content.insert(content.begin(), static_cast<uint8_t>(value));
    value >>= 8;
  } while (value != 0);
  // BER integers are signed. 200 is the single byte C8, whose top bit would make it negative, so a
  // zero byte goes in front: 00 C8.
  if ((content[0] & 0x80) != 0) content.insert(content.begin(), 0);
  return Tlv(SNMP_TYPE_INTEGER, content);
}

// Writes the parts in base 128, highest digit first, with the top bit set on every byte of a part
// but its last. 32473 is 1 * 16384 + 125 * 128 + 89, which gives 81 FD 59. A part below 128 takes
// one byte.
Bytes OidTlv(const SnmpOid& oid) {
  Bytes content;
  for (uint16_t i = 0; i < oid.count; ++i) {
    Bytes arc;
    uint32_t v = oid.subIds[i];
    // The lowest digit is placed first, with its top bit clear to mark the end. The loop below
    // puts the higher digits in front of it and does nothing when there are none.
    arc.insert(arc.begin(), static_cast<uint8_t>(v & 0x7F));
    for (v >>= 7; v != 0; v >>= 7) arc.insert(arc.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
    content.insert(content.end(), arc.begin(), arc.end());
  }
  return Tlv(SNMP_TYPE_OID, content);
}

// A binding is a sequence of a name and a value. The value comes in already encoded, so a test can
// put any type there, including ones that do not belong in a version 1 answer.
Bytes BindingTlv(const SnmpOid& name, const Bytes& value) {
  return Tlv(0x30, Cat({OidTlv(name), value}));
}

// A GetResponse with error-status 0; without a bindings list at all when
// list is false.
Bytes ResponseTo(const SnmpPdu& request, const std::vector<Bytes>& bindings, bool list = true) {
  // The request's id is copied, since an answer with another id would not belong to the request.
  // The two zeros after it are the error status and the error index.
  Bytes pdu = Cat({IntTlv(request.requestId), IntTlv(0), IntTlv(0)});
  if (list) pdu = Cat({pdu, Tlv(0x30, Cat(bindings))});
  // The message starts with version 0, which is SNMPv1, and a fixed community that does not depend
  // on the one in the request.
  return Tlv(0x30, Cat({IntTlv(0), Tlv(SNMP_TYPE_OCTETSTRING, Bytes{'p', 'u', 'b'}),
                        Tlv(SNMP_PDU_RESPONSE, pdu)}));
}

// A text that does not parse fails the test but does not stop it. The result is zeroed first, so
// it is not left uninitialized then.
SnmpOid Name(const char* text) {
  SnmpOid oid{};
  std::string why;
  EXPECT_TRUE(vsnmp::tool::OidParse(text, &oid, &why)) << text << ": " << why;
  return oid;
}

// Runs vsnmp with a time limit, so that a tool that never ends fails the
// test instead of hanging it (timeout exits 124).
ProgramResult RunBounded(std::vector<std::string> args) {
  // The limit stands in front of the program, so it becomes part of the command that is run.
  // Thirty seconds is far above the waits these tests set; reaching it means the tool does not
  // end. KILL cannot be caught or ignored.
  args.insert(args.begin(), {"/usr/bin/timeout", "-s", "KILL", "30", VSNMP_PROGRAM, "-On"});
  return RunProgram(args);
}

// A scripted agent over a sorted list of INTEGER objects that speaks in
// SNMPv2 exceptions: a Get of a missing name is answered with `missing`
// under the name asked, a GetNext past the last with endOfMibView.
class ExceptionAgent {
 public:
  ExceptionAgent(std::vector<std::string> names, uint8_t missing)
      : peer_([this, names, missing](vsnmp::testkit::ScriptedAgent& self,
                                      const vsnmp::testkit::Datagram& in, const SnmpPdu& request,
                                      int) {
          std::vector<Bytes> bindings;
          for (uint8_t k = 0; k < request.varBindCount; ++k) {
            const SnmpOid& asked = request.varBinds[k].name;
            Bytes binding = BindingTlv(asked, Tlv(request.pduType == SNMP_PDU_GET ? missing : 0x82, {}));
            for (size_t i = 0; i < names.size(); ++i) {
              const int order = vsnmp::tool::OidOrder(Name(names[i].c_str()), asked);
              if ((request.pduType == SNMP_PDU_GET && order == 0) ||
                  (request.pduType == SNMP_PDU_GETNEXT && order > 0)) {
                binding = BindingTlv(Name(names[i].c_str()), IntTlv(static_cast<uint32_t>(i + 1)));
                break;
              }
            }
            bindings.push_back(binding);
          }
          self.Reply(in, vsnmp::testkit::WithRequestIdOf(ResponseTo(request, bindings), in.bytes));
        }) {}

  std::string where() const { return "127.0.0.1:" + std::to_string(peer_.port()); }

 private:
  vsnmp::testkit::ScriptedAgent peer_;
};

// noSuchObject and noSuchInstance are noSuchName for that object;
// endOfMibView ends a walk, a getnext and a table's column.
TEST(VsnmpPeer, ExceptionValuesInVersionOneAnswers) {
  const std::vector<std::string> names = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.32473.4.1.1.1",
                                          "1.3.6.1.4.1.32473.4.1.1.2",
                                          "1.3.6.1.4.1.32473.4.1.2.1"};
  for (const uint8_t missing : {uint8_t{0x80}, uint8_t{0x81}}) {
    SCOPED_TRACE(missing);
    ExceptionAgent agent(names, missing);
    const std::string at = agent.where();
    struct Case {
      std::vector<std::string> args;
      int exitCode;
      std::vector<std::string> out;
      const char* err;  // "" for nothing at all
    } const cases[] = {
        {{"get", at, "sysDescr.0", "sysName.0"}, 2,
         {".1.3.6.1.2.1.1.1.0 = INTEGER: 1"}, "vsnmp: .1.3.6.1.2.1.1.5.0: noSuchName"},
        {{"get", at, "sysName.0", "--json"}, 2,
         {"{\"oid\":\".1.3.6.1.2.1.1.5.0\",\"type\":null,\"value\":null,"
          "\"status\":\"noSuchName\"}"},
         "noSuchName"},
        {{"getnext", at, "1.3.6.1.4.1.32473.4.1.2.1"}, 2, {}, "noSuchName"},
        {{"walk", at, "1.3.6.1.4.1"}, 0,
         {".1.3.6.1.4.1.32473.4.1.1.1 = INTEGER: 2", ".1.3.6.1.4.1.32473.4.1.1.2 = INTEGER: 3",
          ".1.3.6.1.4.1.32473.4.1.2.1 = INTEGER: 4"},
         ""},
        {{"walk", at, "1.3.6.1.4.1", "--json"}, 0,
         {"{\"oid\":\".1.3.6.1.4.1.32473.4.1.1.1\",\"type\":\"INTEGER\",\"value\":2,"
          "\"status\":\"ok\"}",
          "{\"oid\":\".1.3.6.1.4.1.32473.4.1.1.2\",\"type\":\"INTEGER\",\"value\":3,"
          "\"status\":\"ok\"}",
          "{\"oid\":\".1.3.6.1.4.1.32473.4.1.2.1\",\"type\":\"INTEGER\",\"value\":4,"
          "\"status\":\"ok\"}"},
         ""},
        {{"walk", at, "sysName.0"}, 0, {}, ""},
        {{"table", "-Ci", "-Cf", " | ", at, "1.3.6.1.4.1.32473.4"},
         0,
         {"index | 1 | 2", "1 | 2 | 4", "2 | 3 | ?"},
         ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args.back());
      std::vector<std::string> argv = {VSNMP_PROGRAM, "-On"};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const ProgramResult r = RunProgram(argv);
      EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
      EXPECT_EQ(c.out, TableLines(r.out));
      if (*c.err == '\0') {
        EXPECT_EQ("", r.err);
      } else {
        EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
      }
      EXPECT_EQ(std::string::npos, r.out.find("Type-0x")) << r.out;
    }
  }
}

// A peer that answers every request, whatever it asks, with ifIndex.1 = 1:
// the table ends with a message, whether the library hands the answer on
// (the name does not increase) or discards it as a stray (no response).
TEST(VsnmpPeer, TableEndsWhenTheAgentDoesNotAdvance) {
  vsnmp::testkit::ScriptedAgent peer([](vsnmp::testkit::ScriptedAgent& self,
                                        const vsnmp::testkit::Datagram& in,
                                        const SnmpPdu& request, int) {
    std::vector<Bytes> bindings(request.varBindCount,
                                BindingTlv(Name("1.3.6.1.2.1.2.2.1.1.1"), IntTlv(1)));
    self.Reply(in, vsnmp::testkit::WithRequestIdOf(ResponseTo(request, bindings), in.bytes));
  });
  const std::string at = "127.0.0.1:" + std::to_string(peer.port());
  for (const char* table : {"ifTable", "1.3.6.1.2.1.2.2.1.1"}) {
    SCOPED_TRACE(table);
    const ProgramResult r =
        RunBounded({"table", "-Ci", "-Cf", " | ", at, table, "-r", "0", "--short-ms", "300"});
    EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << r.exitCode << " " << r.err;
    EXPECT_TRUE(r.err.find("does not increase") != std::string::npos ||
                r.err.find("No Response") != std::string::npos ||
                r.err.find("Was that a table?") != std::string::npos)
        << r.err;
  }
  EXPECT_LT(peer.Count(), 20);
}

// In the rows: the GetNext from the second row goes back to the first.
// The rows already complete stay printed, and the message says where the
// table stopped.
TEST(VsnmpPeer, TableKeepsItsRowsWhenAColumnGoesBackwards) {
  const std::vector<SnmpOid> names = {Name("1.3.6.1.4.1.32473.4.1.1.1"),
                                      Name("1.3.6.1.4.1.32473.4.1.1.2"),
                                      Name("1.3.6.1.4.1.32473.4.1.1.3"), Name("1.3.6.1.4.1.32473.9.0")};
  vsnmp::testkit::ScriptedAgent peer([names](vsnmp::testkit::ScriptedAgent& self,
                                             const vsnmp::testkit::Datagram& in,
                                             const SnmpPdu& request, int) {
    std::vector<Bytes> bindings;
    for (uint8_t k = 0; k < request.varBindCount; ++k) {
      const SnmpOid& asked = request.varBinds[k].name;
      SnmpOid next = names[0];
      if (vsnmp::tool::OidOrder(asked, names[1]) != 0) {
        for (const SnmpOid& name : names) {
          if (vsnmp::tool::OidOrder(name, asked) > 0) {
            next = name;
            break;
          }
        }
      }
      bindings.push_back(BindingTlv(next, IntTlv(next.subIds[next.count - 1])));
    }
    self.Reply(in, vsnmp::testkit::WithRequestIdOf(ResponseTo(request, bindings), in.bytes));
  });
  const ProgramResult r = RunBounded(
      {"table", "-Ci", "-Cf", " | ", "127.0.0.1:" + std::to_string(peer.port()),
       "1.3.6.1.4.1.32473.4", "-r", "0",
       "--short-ms", "300"});
  EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << r.err;
  EXPECT_EQ((std::vector<std::string>{"index | 1", "1 | 1", "2 | 2"}), TableLines(r.out)) << r.err;
  EXPECT_TRUE(r.err.find("does not increase; table stopped (at .1.3.6.1.4.1.32473.4.1.1.2; "
                         "2 rows printed, the last 2)") != std::string::npos ||
              r.err.find("No Response") != std::string::npos)
      << r.err;
}

// A scripted agent serving INTEGER objects in order (each one's value is
// its last arc), that stops answering after `answers` requests.
vsnmp::testkit::ScriptedAgent::Script ListScript(std::vector<SnmpOid> names, int answers) {
  return [names, answers](vsnmp::testkit::ScriptedAgent& self, const vsnmp::testkit::Datagram& in,
                          const SnmpPdu& request, int index) {
    if (index >= answers) return;
    std::vector<Bytes> bindings;
    for (uint8_t k = 0; k < request.varBindCount; ++k) {
      const SnmpOid& asked = request.varBinds[k].name;
      Bytes binding = BindingTlv(asked, Tlv(0x82, {}));
      for (const SnmpOid& name : names) {
        if (vsnmp::tool::OidOrder(name, asked) > 0) {
          binding = BindingTlv(name, IntTlv(name.subIds[name.count - 1]));
          break;
        }
      }
      bindings.push_back(binding);
    }
    self.Reply(in, vsnmp::testkit::WithRequestIdOf(ResponseTo(request, bindings), in.bytes));
  };
}

// An agent that goes silent part of the way through a table: the rows
// before are printed as they come, not thrown away, and the message says
// where the table stopped.
TEST(VsnmpPeer, TableFailingLateKeepsWhatItPrinted) {
  std::vector<SnmpOid> names;
  for (int column = 1; column <= 2; ++column) {
    for (int row = 1; row <= 30; ++row) {
      names.push_back(Name(("1.3.6.1.4.1.32473.4.1." + std::to_string(column) + "." +
                            std::to_string(row)).c_str()));
    }
  }
  names.push_back(Name("1.3.6.1.4.1.32473.9.0"));
  // Three requests find the columns; each one after reads a row.
  vsnmp::testkit::ScriptedAgent peer(ListScript(names, 3 + 9));
  const ProgramResult r = RunBounded(
      {"table", "-Ci", "-Cf", " | ", "127.0.0.1:" + std::to_string(peer.port()),
       "1.3.6.1.4.1.32473.4", "-r", "0",
       "--short-ms", "200"});
  EXPECT_EQ(1, r.exitCode) << r.err;
  std::vector<std::string> expected = {"index | 1 | 2"};
  for (int row = 1; row <= 9; ++row) {
    expected.push_back(std::to_string(row) + " | " + std::to_string(row) + " | " +
                       std::to_string(row));
  }
  EXPECT_EQ(expected, TableLines(r.out));
  EXPECT_NE(std::string::npos,
            r.err.find("Timeout: No Response from 127.0.0.1:" + std::to_string(peer.port()) + ".\n"))
      << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("(at .1.3.6.1.4.1.32473.4.1.1.9; 9 rows printed, the last 9)"))
      << r.err;
}

// A GetResponse that holds no binding for the name asked, with no
// bindings list at all or an empty one: never an object without a name.
TEST(VsnmpPeer, WalkAnswerWithoutBindings) {
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "empty list" : "no list");
    vsnmp::testkit::ScriptedAgent peer([list](vsnmp::testkit::ScriptedAgent& self,
                                              const vsnmp::testkit::Datagram& in,
                                              const SnmpPdu& request, int) {
      self.Reply(in, vsnmp::testkit::WithRequestIdOf(ResponseTo(request, {}, list), in.bytes));
    });
    const std::string at = "127.0.0.1:" + std::to_string(peer.port());
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"walk", at, "1.3.6.1.2.1.1", "-r", "0", "--short-ms", "200"};
      if (json) args.push_back("--json");
      const ProgramResult r = RunBounded(args);
      EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << r.exitCode << " " << r.err;
      EXPECT_EQ("", r.out);
      EXPECT_TRUE(r.err.find(".1.3.6.1.2.1.1: the agent's answer held no value for it") !=
                      std::string::npos ||
                  r.err.find("No Response") != std::string::npos)
          << r.err;
    }
  }
}

// A table of what is not a table says what to give instead; so does one
// whose first object is right under the entry.
TEST_F(VsnmpTest, TableOfWhatIsNotATable) {
  Load(std::string(kSystemMib) +
       "1.3.6.1.4.1.32473.4.1.1.1 integer 1\n"
       "1.3.6.1.4.1.32473.4.1.1.2 integer 2\n"
       "1.3.6.1.4.1.32473.4.1.3.1 integer 3\n"
       "1.3.6.1.4.1.32473.4.1.3.2 integer 4\n"
       "1.3.6.1.4.1.32473.8.1.5 integer 5\n");
  // As snmptable says it: what the names data knows as no table is not
  // asked; what holds objects under its first child, with no row index,
  // is told once the agent shows it; a table with no rows has no entries.
  struct Case {
    const char* table;
    int exitCode;
    const char* err;
    const char* out;  // as text; JSON prints nothing for these
  } const cases[] = {
      {"system", 1, "Was that a table? .1.3.6.1.2.1.1", ""},
      {"1.3.6.1.4.1.32473.4.1", 1, "Was that a table? .1.3.6.1.4.1.32473.4.1", ""},
      {"1.3.6.1.4.1.32473.8", 1, "Was that a table? .1.3.6.1.4.1.32473.8", ""},
      {"1.3.6.1.4.1.32473.4.1.1", 0, "", ".1.3.6.1.4.1.32473.4.1.1: No entries\n"},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.table) + (json ? " json" : ""));
      std::vector<std::string> args = {"table", "-Ci", "-Cf", " | ", where, c.table};
      if (json) args.push_back("--json");
      const ProgramResult r = Run(args);
      EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
      EXPECT_EQ(json ? "" : c.out, r.out);
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
    }
  }
  // Nothing is sent for what the names data knows.
  agent.ClearReceived();
  EXPECT_EQ(1, Run({"table", where, "sysDescr"}).exitCode);
  EXPECT_EQ(0u, agent.ReceivedCount());
}

// One oversized cell is skipped and named; the rest of the table is
// printed, as text and as JSON. An oversized first row is found while the
// columns are, too.
TEST_F(VsnmpTest, TableSkipsAnOversizedCell) {
  const std::string big(1000, 'x');
  Load("1.3.6.1.4.1.32473.4.1.1.1 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.4.1.1.2 integer 12\n"
       "1.3.6.1.4.1.32473.4.1.1.3 integer 13\n"
       "1.3.6.1.4.1.32473.4.1.2.1 integer 21\n"
       "1.3.6.1.4.1.32473.4.1.2.2 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.4.1.2.3 integer 23\n"
       "1.3.6.1.4.1.32473.4.1.3.1 integer 31\n"
       "1.3.6.1.4.1.32473.4.1.3.2 integer 32\n"
       "1.3.6.1.4.1.32473.4.1.3.3 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.5.0 integer 1\n");
  // Answers are read whole, as large as a datagram: cells the agent can
  // send are shown, however large.
  agent.faults().maxAnswerSize.store(2000);
  const ProgramResult whole = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4"});
  EXPECT_EQ(0, whole.exitCode) << whole.err;
  ASSERT_EQ(4u, TableLines(whole.out).size());
  EXPECT_EQ("1 | \"" + big + "\" | 21 | 31", TableLines(whole.out)[1]);
  // An agent that answers tooBig for a cell even asked alone.
  {
    agent.faults().maxAnswerSize.store(1024);
    // Each skipped cell by name under --verbose.
    ProgramResult r =
        Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4", "--verbose"});
    EXPECT_EQ(2, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<std::string>{"index | 1 | 2 | 3", "1 | (too big) | 21 | 31",
                                        "2 | 12 | (too big) | 32", "3 | 13 | 23 | (too big)"}),
              TableLines(r.out))
        << r.err;
    for (const char* cell : {"1.1", "2.2", "3.3"}) {
      EXPECT_NE(std::string::npos, r.err.find(std::string("skipped .1.3.6.1.4.1.32473.4.1.") + cell +
                                              ": the agent answers tooBig for it, even asked alone"))
          << cell << "\n" << r.err;
    }
    r = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4", "--json"});
    EXPECT_EQ(2, r.exitCode) << r.err;
    const std::vector<std::string> lines = TableLines(r.out);
    ASSERT_EQ(9u, lines.size()) << r.out;
    EXPECT_EQ("{\"oid\":\".1.3.6.1.4.1.32473.4.1.1.1\",\"type\":null,\"value\":null,"
              "\"status\":\"the agent answers tooBig for it, even asked alone\"}",
              lines[0]);
    EXPECT_EQ("{\"oid\":\".1.3.6.1.4.1.32473.4.1.2.1\",\"type\":\"INTEGER\",\"value\":21,"
              "\"status\":\"ok\"}",
              lines[1]);
  }
}

// The figures of --stats: a table's cells are its objects, and answers too
// large to receive are not counted as unanswered.
TEST_F(VsnmpTest, StatisticsOfTablesAndOversizedAnswers) {
  const std::string big(1000, 'x');
  Load("1.3.6.1.4.1.32473.4.1.1.1 integer 1\n"
       "1.3.6.1.4.1.32473.4.1.1.2 integer 2\n"
       "1.3.6.1.4.1.32473.4.1.2.1 integer 3\n"
       "1.3.6.1.4.1.32473.4.1.2.2 integer 4\n"
       "1.3.6.1.4.1.32473.6.1 string \"" + big + "\"\n"
       "1.3.6.1.4.1.32473.6.2 integer 5\n");
  ProgramResult r = Run({"table", "-Ci", "-Cf", " | ", where, "1.3.6.1.4.1.32473.4", "--stats"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("vsnmp: 4 objects, ")) << r.err;
  // An answer larger than 1024 bytes is an answer; so is the agent's
  // tooBig, never counted as unanswered.
  agent.faults().maxAnswerSize.store(2000);
  r = Run({"walk", where, "1.3.6.1.4.1.32473.6", "--stats"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("vsnmp: 2 objects, ")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find(" 0 resent or unanswered, ")) << r.err;
  agent.faults().maxAnswerSize.store(1024);
  r = Run({"walk", where, "1.3.6.1.4.1.32473.6", "--stats"});
  EXPECT_EQ(2, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find(" 0 resent or unanswered, ")) << r.err;
}

// The community is overwritten in the process's arguments once read, in
// each form the option takes, so that ps does not show it.
TEST_F(VsnmpTest, CommunityIsNotInTheProcessList) {
  // With no answer coming, the program waits out its 3000 ms. That keeps it alive while its
  // arguments are looked at.
  agent.faults().silent.store(true);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"-c", "TopSecret42x"}, {"-cTopSecret42x"},
        {"--community=TopSecret42x"}, {"--community", "TopSecret42x"}}) {
    SCOPED_TRACE(form[0]);
    agent.ClearReceived();
    std::vector<std::string> args = {VSNMP_PROGRAM, "get", where, "sysName.0", "-r", "0",
                                     "--short-ms", "3000"};
    // The arguments have to be complete here. The pointers collected below lead into these strings
    // and would dangle if the vector grew afterwards.
    args.insert(args.end(), form.begin(), form.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, VSNMP_PROGRAM, nullptr, nullptr, argv.data(), environ));
    // Once the request is out, the options have been read.
    for (int i = 0; i < 5000 && agent.ReceivedCount() == 0; ++i) usleep(1000);
    ASSERT_EQ(1u, agent.ReceivedCount());
    // Overwriting the argument must not damage the community itself, so what arrived at the agent
    // is compared with what was typed.
    EXPECT_TRUE(agent.Received()[0].community == "TopSecret42x");
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The arguments have been read by now; a process that has ended shows none. After the kill,
    // waitpid collects it so that no zombie stays behind for the next form.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Proves that the arguments were really read. An empty text would not contain the community
    // either and would let the next check pass for nothing.
    EXPECT_NE(std::string::npos, cmdline.find("sysName.0")) << cmdline;
    // Looks for the beginning only, so a community of which just the end was overwritten is found
    // too.
    EXPECT_EQ(std::string::npos, cmdline.find("TopSecret")) << cmdline;
  }
}

// The search for an oversized object is bounded: from deep down, the
// levels above cost it more than its budget, and the message says what it
// could not search.
TEST_F(VsnmpTest, WalkSearchForAnOversizedObjectIsBounded) {
  std::string deep = "1.3.6.1.4.1.32473.6";
  for (int i = 0; i < 28; ++i) deep += ".1";
  Load(deep + " integer 1\n"
       "1.3.6.1.4.1.32473.7 string \"" + std::string(1000, 'x') + "\"\n"
       "1.3.6.1.4.1.32473.8 integer 2\n");
  const ProgramResult r = Run({"walk", where, "1.3.6.1.4.1.32473", "--verbose"});
  EXPECT_EQ(2, r.exitCode) << r.err;
  EXPECT_EQ((std::vector<std::string>{"." + deep + " = INTEGER: 1",
                                      ".1.3.6.1.4.1.32473.8 = INTEGER: 2"}),
            TableLines(r.out));
  EXPECT_NE(std::string::npos,
            r.err.find("vsnmp: skipped whatever else lies between ." + deep +
                       " and .1.3.6.1.4.1.32473.7: the search for objects the agent answers tooBig for "
                       "stopped after "))
      << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("skipped .1.3.6.1.4.1.32473.7: the agent answers tooBig for it"))
      << r.err;
  EXPECT_LT(agent.ReceivedCount(), 4000u);
}

}  // namespace

#endif  // VSNMP_PROGRAM
