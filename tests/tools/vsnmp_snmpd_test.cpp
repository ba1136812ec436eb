// vsnmp against Debian's snmpd, an independent agent, compared with what
// net-snmp's own snmpget, snmpwalk and snmpbulkwalk print for the same
// objects, over SNMPv1 and, for vsnmp poll, SNMPv2c. Skipped when snmpd or
// the net-snmp tools are missing, except under CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/run_program.h"
#include "tests/common/snmpd_process.h"
#include "tools/common/oid_text.h"

#ifdef VSNMP_PROGRAM

namespace {

using vsnmp::testkit::Lines;
using vsnmp::testkit::TableLines;
using vsnmp::testkit::ProgramResult;
using vsnmp::testkit::RunProgram;
using vsnmp::testkit::SnmpdProcess;
using Clock = std::chrono::steady_clock;

const char kReadCommunity[] = "ro-vsnmp";
const char kWriteCommunity[] = "rw-vsnmp";

// The parts of a stock agent that change while it is walked: processes,
// and the sockets of every program on the machine, the walkers included.
const char* const kVolatile[] = {
    ".1.3.6.1.2.1.25.4.2.", ".1.3.6.1.2.1.25.5.1.", ".1.3.6.1.2.1.6.13.", ".1.3.6.1.2.1.6.19.",
    ".1.3.6.1.2.1.6.20.",   ".1.3.6.1.2.1.7.5.",    ".1.3.6.1.2.1.7.7.",
};

bool Volatile(const std::string& name) {
  for (const char* prefix : kVolatile) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool Wide(const std::string& name) {
  std::istringstream arcs(name.substr(1));
  for (std::string arc; std::getline(arcs, arc, '.');) {
    if (arc.size() > 5 || std::stoul(arc) > 65535) return true;
  }
  return false;
}

struct Record {
  std::string name;
  std::string type;  // ASN.1 type: a hex or a text string are both STRING
  std::string value;
  std::string form;  // the type word as printed: STRING or Hex-STRING
};

Record Split(const std::string& line) {
  Record r;
  const size_t eq = line.find(" = ");
  r.name = line.substr(0, eq);
  const std::string rest = eq == std::string::npos ? "" : line.substr(eq + 3);
  const size_t colon = rest.find(": ");
  r.type = rest == "\"\"" ? "STRING" : rest.substr(0, colon);
  r.form = r.type;
  if (r.type == "Hex-STRING") r.type = "STRING";
  if (r.type == "OPAQUE") r.type = "Opaque";
  r.value = colon == std::string::npos ? "" : rest.substr(colon + 2);
  return r;
}

// snmpwalk's records, a value that runs over several lines joined.
std::vector<Record> NetSnmpRecords(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) {
    if (line == "End of MIB") continue;
    if (!lines.empty() && (line.empty() || line[0] != '.' || line.find(" = ") == std::string::npos)) {
      lines.back() += "\n" + line;
    } else {
      lines.push_back(line);
    }
  }
  std::vector<Record> records;
  for (const std::string& line : lines) records.push_back(Split(line));
  return records;
}

class VsnmpSnmpd : public testing::Test {
 protected:
  void SetUp() override {
    const std::string program = vsnmp::testkit::FindSnmpd();
    const bool tools = RunProgram({"/bin/sh", "-c", "command -v snmpget snmpwalk"}).exitCode == 0;
    if (program.empty() || !tools) {
      if (vsnmp::testkit::UnderCi()) FAIL() << "snmpd or the net-snmp tools are not installed";
      GTEST_SKIP() << "snmpd or the net-snmp tools are not installed";
    }
    const std::string config = std::string("rocommunity ") + kReadCommunity + " 127.0.0.1\n" +
                               "rwcommunity " + kWriteCommunity + " 127.0.0.1\n" +
                               "sysDescr vsnmp against snmpd\n" + "sysName snmpd-peer\n" +
                               "sysLocation loopback\n" + ExtraConfig();
    // The free port may be taken again before snmpd binds it: try afresh.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const uint16_t port = vsnmp::testkit::FreeLoopbackPort();
      ASSERT_NE(0, port);
      snmpd = std::make_unique<SnmpdProcess>(program, port, config);
      ASSERT_TRUE(snmpd->Started());
      where = "127.0.0.1:" + std::to_string(port);
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (Clock::now() < until && snmpd->Running()) {
        if (Vsnmp({"getnext", "system"}).exitCode == 0) return;
      }
      snmpd.reset();
    }
    FAIL() << "snmpd never answered";
  }

  // More configuration lines, for a test's own objects.
  virtual std::string ExtraConfig() { return ""; }

  ProgramResult Vsnmp(std::vector<std::string> args,
                      const char* community = kReadCommunity) {
    args.insert(args.begin() + 1, where);
    // No MIB data, as net-snmp's tools run here with none.
    args.insert(args.begin(), {VSNMP_PROGRAM, "-On", "-m", ""});
    args.insert(args.end(), {"-c", community, "--short-ms", "500", "--long-ms", "2000"});
    return RunProgram(args);
  }

  ProgramResult NetSnmp(const std::string& tool, std::vector<std::string> args,
                        const char* version = "-v1") {
    std::vector<std::string> argv = {"/usr/bin/" + tool, version, "-On", "-c", kReadCommunity,
                                     "-t", "2", "-r", "1", where};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {{"MIBS", ""}});
  }

  // vsnmp poll of this agent alone, its targets line "where" and then
  // line's words; text, so that its binding lines read as snmpwalk's.
  ProgramResult Poll(std::vector<std::string> args, const std::string& line = "") {
    const std::string file = testing::TempDir() + "vsnmp_snmpd_poll_" + std::to_string(getpid()) +
                             "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(file) << where << line << "\n";
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-q", "--text", "-f", file, "-c",
                               kReadCommunity, "--short-wait", "500", "--long-wait", "2000"});
    ProgramResult r = RunProgram(args);
    std::remove(file.c_str());
    return r;
  }

  // The binding lines of a poll in text, without the target in front.
  std::string PolledBindings(const ProgramResult& r) const {
    std::string out;
    for (const std::string& line : Lines(r.out)) {
      if (line.rfind(where + " .", 0) == 0) out += line.substr(where.size() + 1) + "\n";
    }
    return out;
  }

  std::unique_ptr<SnmpdProcess> snmpd;
  std::string where;
};

TEST_F(VsnmpSnmpd, CommandsAgreeWithNetSnmp) {
  // get and getnext print what snmpget prints.
  ProgramResult ours = Vsnmp({"get", "sysDescr.0", "sysName.0", "sysObjectID.0", "sysLocation.0"});
  ASSERT_EQ(0, ours.exitCode) << ours.err;
  ProgramResult theirs = NetSnmp("snmpget", {".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.5.0",
                                             ".1.3.6.1.2.1.1.2.0", ".1.3.6.1.2.1.1.6.0"});
  EXPECT_EQ(theirs.out, ours.out);
  ours = Vsnmp({"getnext", "system"});
  EXPECT_EQ(".1.3.6.1.2.1.1.1.0 = STRING: \"vsnmp against snmpd\"\n", ours.out);

  // A set through the write community, read back by both.
  ours = Vsnmp({"set", "sysContact.0", "s", "ops@snmpd.test"}, kWriteCommunity);
  ASSERT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ(".1.3.6.1.2.1.1.4.0 = STRING: \"ops@snmpd.test\"\n", ours.out);
  EXPECT_EQ(ours.out, Vsnmp({"get", "sysContact.0"}).out);
  EXPECT_EQ(ours.out, NetSnmp("snmpget", {".1.3.6.1.2.1.1.4.0"}).out);
  // An enumerated value by its label goes out as its number: the answer is
  // snmpset's to the number, and snmpget reads the number back.
  ours = Vsnmp({"set", "snmpEnableAuthenTraps.0", "i", "disabled"}, kWriteCommunity);
  ASSERT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ(".1.3.6.1.2.1.11.30.0 = INTEGER: 2\n", ours.out);
  EXPECT_EQ(ours.out, NetSnmp("snmpget", {".1.3.6.1.2.1.11.30.0"}).out);
  // The read-only community may not write: snmpd says noSuchName.
  ours = Vsnmp({"set", "sysContact.0", "s", "x"});
  theirs = NetSnmp("snmpset", {".1.3.6.1.2.1.1.4.0", "s", "x"});
  EXPECT_EQ(2, theirs.exitCode);
  EXPECT_EQ(theirs.exitCode, ours.exitCode);
  EXPECT_EQ(theirs.err, ours.err);
  // A name the agent does not have: the same words and status as snmpget's.
  ours = Vsnmp({"get", "sysName.0", "1.3.6.1.2.1.1.99.0"});
  theirs = NetSnmp("snmpget", {".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.99.0"});
  EXPECT_EQ(2, theirs.exitCode);
  EXPECT_EQ(theirs.exitCode, ours.exitCode);
  EXPECT_EQ(theirs.out, ours.out);
  EXPECT_EQ(theirs.err, ours.err);

  // walk with no OID walks mib-2, as snmpwalk does: its first objects are
  // snmpwalk's, and nothing outside mib-2 is shown.
  ours = Vsnmp({"walk"});
  theirs = NetSnmp("snmpwalk", {});
  const std::vector<Record> mib2 = NetSnmpRecords(theirs.out);
  ASSERT_GT(mib2.size(), 10u) << theirs.err;
  const std::vector<std::string> walked = Lines(ours.out);
  ASSERT_GT(walked.size(), 10u) << ours.err;
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(mib2[i].name, Split(walked[i]).name);
  for (const std::string& line : walked) {
    EXPECT_EQ(0u, line.find(".1.3.6.1.2.1.")) << line;
  }
  EXPECT_EQ(0u, mib2.back().name.find(".1.3.6.1.2.1."));

  // The interface table: one row per ifIndex, the names as snmpwalk has them.
  ours = Vsnmp({"table", "-Ci", "-Cf", " | ", "ifTable"});
  ASSERT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<std::string> rows = TableLines(ours.out);
  std::vector<Record> descr = NetSnmpRecords(NetSnmp("snmpwalk", {".1.3.6.1.2.1.2.2.1.2"}).out);
  ASSERT_EQ(descr.size() + 1, rows.size()) << ours.out;
  for (size_t i = 0; i < descr.size(); ++i) {
    const std::string index = descr[i].name.substr(descr[i].name.rfind('.') + 1);
    EXPECT_EQ(0u, rows[i + 1].find(index + " | " + index + " | " + descr[i].value)) << rows[i + 1];
  }
}

// The whole tree: every object snmpwalk prints, arcs above 65535 and
// values over 1024 bytes too, in the same order and with the same type,
// and nothing else; the walk is complete.
TEST_F(VsnmpSnmpd, WholeWalkMatchesSnmpwalk) {
  const auto ourStart = Clock::now();
  const ProgramResult ours = Vsnmp({"walk", ".1", "--stats", "--verbose"});
  const auto ourTime = Clock::now() - ourStart;
  const auto theirStart = Clock::now();
  const ProgramResult theirs = NetSnmp("snmpwalk", {".1"});
  const auto theirTime = Clock::now() - theirStart;
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ(std::string::npos, ours.err.find("skipped .")) << ours.err;

  std::vector<Record> expected, expectedVolatile;
  size_t wide = 0, large = 0;
  for (const Record& r : NetSnmpRecords(theirs.out)) {
    wide += Wide(r.name) ? 1 : 0;
    large += r.value.size() > 1024 ? 1 : 0;
    (Volatile(r.name) ? expectedVolatile : expected).push_back(r);
  }
  std::vector<Record> got, gotVolatile;
  size_t gotWide = 0, gotLarge = 0;
  for (const Record& r : NetSnmpRecords(ours.out)) {
    gotWide += Wide(r.name) ? 1 : 0;
    gotLarge += r.value.size() > 1024 ? 1 : 0;
    (Volatile(r.name) ? gotVolatile : got).push_back(r);
  }
  ASSERT_GT(expected.size(), 1000u);
  size_t mismatches = 0;
  for (size_t i = 0; i < std::max(expected.size(), got.size()) && mismatches < 10; ++i) {
    const std::string want = i < expected.size() ? expected[i].name + " " + expected[i].type : "";
    const std::string have = i < got.size() ? got[i].name + " " + got[i].type : "";
    if (want != have) {
      ++mismatches;
      ADD_FAILURE() << "object " << i << ": snmpwalk " << want << ", vsnmp " << have;
    }
  }
  EXPECT_EQ(expected.size(), got.size());
  // Arcs above 65535 are certain on a Linux host (hrDeviceIndex), and
  // snmpd's versionConfigureOptions.0 runs over 1024 bytes.
  EXPECT_GT(gotWide, 0u);
  EXPECT_GT(gotLarge, 0u);
  // Sockets and processes come and go between the two walks: there the
  // names are not compared, only that both walks saw such objects.
  EXPECT_FALSE(gotVolatile.empty());
  EXPECT_FALSE(expectedVolatile.empty());

  std::printf("whole walk: vsnmp %zu objects in %lld ms (%zu with arcs above 65535, %zu values "
              "over 1024 bytes), snmpwalk %zu objects in %lld ms (%zu, %zu)\n",
              got.size() + gotVolatile.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(ourTime).count()),
              gotWide, gotLarge, expected.size() + expectedVolatile.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(theirTime).count()),
              wide, large);
}

// SNMPv2c as net-snmp's tools speak it: get and getnext with their
// exception values, bulkget with -Cn and -Cr, set with the agent's own
// error names.
TEST_F(VsnmpSnmpd, VersionTwoCommandsAgreeWithNetSnmp) {
  ProgramResult ours = Vsnmp({"get", "-v2c", "sysName.0", "sysName.5", "1.3.6.1.9.9.9.0"});
  ProgramResult theirs = NetSnmp("snmpget", {".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.5.5",
                                             ".1.3.6.1.9.9.9.0"}, "-v2c");
  EXPECT_EQ(theirs.out, ours.out) << ours.err;
  ours = Vsnmp({"bulkget", "-v2c", "-Cn1", "-Cr", "3", "sysUpTime", "ifDescr", "ifType"});
  theirs = NetSnmp("snmpbulkget", {"-Cn1", "-Cr3", ".1.3.6.1.2.1.1.3", ".1.3.6.1.2.1.2.2.1.2",
                                   ".1.3.6.1.2.1.2.2.1.3"}, "-v2c");
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  std::vector<std::string> want, got;
  for (const Record& r : NetSnmpRecords(theirs.out)) want.push_back(r.name + " " + r.type);
  for (const Record& r : NetSnmpRecords(ours.out)) got.push_back(r.name + " " + r.type);
  EXPECT_EQ(want, got);
  EXPECT_EQ(7u, got.size());
  ours = Vsnmp({"set", "-v2c", "sysContact.0", "s", "x"});
  EXPECT_EQ(2, ours.exitCode);
  EXPECT_NE(std::string::npos, ours.err.find("noAccess")) << ours.err;
}

// An agent on [::1] answers, addressed as net-snmp's tools address it.
TEST(VsnmpSnmpdIpv6, AgentOnTheIpv6Loopback) {
  const std::string program = vsnmp::testkit::FindSnmpd();
  if (program.empty()) GTEST_SKIP() << "snmpd is not installed";
  const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool ipv6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback),
                                       sizeof loopback) == 0;
  socklen_t size = sizeof loopback;
  const bool named = ipv6 && getsockname(probe, reinterpret_cast<sockaddr*>(&loopback), &size) == 0;
  const uint16_t port = named ? ntohs(loopback.sin6_port) : 0;
  if (probe >= 0) close(probe);
  if (port == 0) GTEST_SKIP() << "no IPv6 loopback here";
  const std::string endpoint = "udp6:[::1]:" + std::to_string(port);
  SnmpdProcess snmpd(program, port,
                     std::string("rocommunity6 ") + kReadCommunity + " ::1\nsysName six\n",
                     endpoint);
  ASSERT_TRUE(snmpd.Started());
  for (const std::string& agent : {endpoint, "[::1]:" + std::to_string(port)}) {
    SCOPED_TRACE(agent);
    ProgramResult r;
    const auto until = Clock::now() + std::chrono::seconds(10);
    do {
      r = RunProgram({VSNMP_PROGRAM, "get", "-v2c", "-c", kReadCommunity, "-t", "1", "-r", "0",
                      agent, "sysName.0"});
    } while (r.exitCode != 0 && snmpd.Running() && Clock::now() < until);
    EXPECT_EQ(0, r.exitCode) << r.err << snmpd.Log();
    EXPECT_EQ("SNMPv2-MIB::sysName.0 = STRING: six\n", r.out);
  }
}

// A value as what it stands for, so that snmpwalk's forms and vsnmp's
// compare: a string in quotes as its bytes (vsnmp escapes line breaks,
// snmpwalk does not), hex as its bytes (snmpwalk breaks it into lines of
// 16 with a space at each end), anything else with its white space single.
std::string Canonical(const Record& r) {
  std::string out;
  if (r.form == "STRING" && r.value.size() >= 2 && r.value.front() == '"') {
    const std::string inner = r.value.substr(1, r.value.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != '\\' || i + 1 == inner.size()) {
        out += inner[i];
        continue;
      }
      const char c = inner[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'v' ? '\v' : c == 'f' ? '\f' : c;
    }
    return out;
  }
  if (r.form == "Hex-STRING") {
    std::istringstream words(r.value);
    for (std::string byte; words >> byte;) out += static_cast<char>(std::stoul(byte, nullptr, 16));
    return out;
  }
  std::istringstream words(r.value);
  for (std::string word; words >> word;) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Values that move between two walks by their type: counters, gauges and
// clocks.
bool Moving(const Record& r) {
  for (const char* type : {"Counter32", "Counter64", "Gauge32", "Timeticks"}) {
    if (r.type == type) return true;
  }
  return false;
}

// Objects of other types whose values move on a live host, by subtree:
// the clocks (hrSystemDate, the agent's date as text, snmpEngineTime),
// memory, storage and disk use, load and processor load.
const char* const kMovingValues[] = {
    ".1.3.6.1.2.1.25.1.2.",     ".1.3.6.1.2.1.25.2.3.1.6.", ".1.3.6.1.2.1.25.3.3.1.2.",
    ".1.3.6.1.4.1.2021.100.4.", ".1.3.6.1.6.3.10.2.1.3.",   ".1.3.6.1.4.1.2021.4.",
    ".1.3.6.1.4.1.2021.10.1.",  ".1.3.6.1.4.1.2021.11.",    ".1.3.6.1.4.1.2021.9.1.",
    ".1.3.6.1.4.1.2021.13.15.",
};

bool MovingValue(const Record& r) {
  if (Moving(r) || Volatile(r.name)) return true;
  for (const char* prefix : kMovingValues) {
    if (r.name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// snmpbulkwalk's records of a subtree; the exception values it prints
// where the agent's view ends are not objects.
std::vector<Record> BulkRecords(const std::string& text) {
  std::vector<Record> records;
  for (const Record& r : NetSnmpRecords(text)) {
    if (r.type.rfind("No more variables left in this MIB View", 0) != 0) records.push_back(r);
  }
  return records;
}

// Two walks of the same subtree, object by object: the same names in the
// same order and the same types everywhere outside the volatile subtrees,
// and the same values where they do not move. *compared counts the values
// compared. At most ten differences are reported.
// Identifier order of dotted names: the order of a walk.
bool NameBefore(const Record& a, const Record& b) {
  std::vector<uint64_t> x, y;
  for (const auto* r : {&a, &b}) {
    std::vector<uint64_t>& arcs = r == &a ? x : y;
    size_t at = r->name[0] == '.' ? 1 : 0;
    while (at < r->name.size()) {
      const size_t dot = r->name.find('.', at);
      arcs.push_back(std::stoull(r->name.substr(at, dot - at)));
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
  }
  return x < y;
}

// A walk of a table's columns side by side gives each answer's rows in
// turn; compared in identifier order, as snmpbulkwalk prints them.
void ExpectSameWalk(const std::vector<Record>& theirs, const std::vector<Record>& ours,
                    size_t* compared) {
  std::vector<Record> expected, got;
  for (const Record& r : theirs) {
    if (!Volatile(r.name)) expected.push_back(r);
  }
  for (const Record& r : ours) {
    if (!Volatile(r.name)) got.push_back(r);
  }
  std::stable_sort(got.begin(), got.end(), NameBefore);
  size_t mismatches = 0;
  *compared = 0;
  for (size_t i = 0; i < std::max(expected.size(), got.size()) && mismatches < 10; ++i) {
    const std::string want = i < expected.size() ? expected[i].name + " " + expected[i].type : "";
    const std::string have = i < got.size() ? got[i].name + " " + got[i].type : "";
    if (want != have) {
      ++mismatches;
      ADD_FAILURE() << "object " << i << ": snmpbulkwalk " << want << ", vsnmp poll " << have;
      continue;
    }
    if (MovingValue(expected[i])) continue;
    ++*compared;
    if (Canonical(expected[i]) != Canonical(got[i])) {
      ++mismatches;
      ADD_FAILURE() << expected[i].name << ": snmpbulkwalk " << expected[i].value.substr(0, 200)
                    << ", vsnmp poll " << got[i].value.substr(0, 200);
    }
  }
  EXPECT_EQ(expected.size(), got.size());
}

std::vector<Record> PolledRecords(const std::string& bindings) {
  std::vector<Record> records;
  for (const std::string& line : Lines(bindings)) records.push_back(Split(line));
  return records;
}

// vsnmp -v2c bulkwalk of the whole tree is snmpbulkwalk's, value for
// value where values stand still, its last line the end of the view.
TEST_F(VsnmpSnmpd, WholeBulkWalkMatchesSnmpbulkwalk) {
  // Enumerations as numbers, as snmpbulkwalk prints them without MIB files.
  const ProgramResult ours = Vsnmp({"bulkwalk", "-v2c", "-Oe", ".1.3.6.1"});
  const ProgramResult theirs = NetSnmp("snmpbulkwalk", {".1.3.6.1"}, "-v2c");
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<Record> expected = BulkRecords(theirs.out);
  ASSERT_GT(expected.size(), 1000u);
  size_t compared = 0;
  ExpectSameWalk(expected, BulkRecords(ours.out), &compared);
  EXPECT_GT(compared, 1000u);
  const std::vector<std::string> ourLines = Lines(ours.out);
  ASSERT_FALSE(ourLines.empty());
  EXPECT_NE(std::string::npos, ourLines.back().find(" = No more variables left in this MIB View"))
      << ourLines.back();
}

// An SNMPv2c walk of the interface table's 64-bit counters (ifXTable), as
// snmpbulkwalk reads it.
TEST_F(VsnmpSnmpd, PollBulkWalkOfIfXTableMatchesSnmpbulkwalk) {
  const char kIfXTable[] = ".1.3.6.1.2.1.31.1.1";
  const ProgramResult ours = Poll({"-v2c", "--walk", kIfXTable});
  const ProgramResult theirs = NetSnmp("snmpbulkwalk", {kIfXTable}, "-v2c");
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<Record> expected = BulkRecords(theirs.out);
  ASSERT_GT(expected.size(), 10u) << theirs.out;
  // The loopback interface at least: its 64-bit counters are Counter64.
  size_t wide = 0;
  for (const Record& r : expected) wide += r.type == "Counter64" ? 1 : 0;
  EXPECT_GT(wide, 0u) << theirs.out;
  size_t compared = 0;
  ExpectSameWalk(expected, PolledRecords(PolledBindings(ours)), &compared);
  EXPECT_GT(compared, 0u);
}

// The whole tree over SNMPv2c: unlike the library's records, the poller
// holds every name (arcs above 65535 too) and answers up to a datagram, so
// nothing is left out and the walk is complete.
TEST_F(VsnmpSnmpd, PollBulkWalkOfTheWholeTreeMatchesSnmpbulkwalk) {
  const auto ourStart = Clock::now();
  const ProgramResult ours = Poll({"-v2c", "--walk", ".1.3.6.1"});
  const auto ourTime = Clock::now() - ourStart;
  const auto theirStart = Clock::now();
  const ProgramResult theirs = NetSnmp("snmpbulkwalk", {".1.3.6.1"}, "-v2c");
  const auto theirTime = Clock::now() - theirStart;
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<Record> expected = BulkRecords(theirs.out);
  const std::vector<Record> got = PolledRecords(PolledBindings(ours));
  ASSERT_GT(expected.size(), 1000u);
  size_t compared = 0;
  ExpectSameWalk(expected, got, &compared);
  // A fixed floor, not a share of the walk: the process tables that grow
  // with a busy machine hold mostly values that move.
  EXPECT_GT(compared, 1000u);
  std::printf("whole v2c walk: vsnmp poll %zu objects in %lld ms, snmpbulkwalk %zu objects in "
              "%lld ms, %zu values compared\n",
              got.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(ourTime).count()),
              expected.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(theirTime).count()),
              compared);
}

// An SNMPv2c Get of objects that are missing, and a GetNext past the end
// of the tree, read as snmpget and snmpgetnext print them; the version
// comes from the targets line alone.
TEST_F(VsnmpSnmpd, PollExceptionValuesAsSnmpgetPrintsThem) {
  const std::vector<std::string> names = {".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.5.1",
                                          ".1.3.6.1.2.1.1.99.0", ".1.3.6.1.2.1.1.1.0"};
  const ProgramResult ours = Poll(names, std::string(" ") + kReadCommunity + " v2c");
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  const ProgramResult theirs = NetSnmp("snmpget", names, "-v2c");
  EXPECT_NE(std::string::npos, theirs.out.find("No Such Instance")) << theirs.out;
  EXPECT_NE(std::string::npos, theirs.out.find("No Such Object")) << theirs.out;
  EXPECT_EQ(theirs.out, PolledBindings(ours));
  EXPECT_NE(std::string::npos, ours.out.find(where + ": ok (")) << ours.out;
  // The same from -v for a line that names no version.
  std::vector<std::string> args = names;
  args.insert(args.end(), {"-v", "2c"});
  EXPECT_EQ(theirs.out, PolledBindings(Poll(args)));

  const ProgramResult next = Poll({"--next", "2.0"}, std::string(" ") + kReadCommunity + " v2c");
  EXPECT_EQ(0, next.exitCode) << next.err;
  const ProgramResult theirNext = NetSnmp("snmpgetnext", {"2.0"}, "-v2c");
  EXPECT_NE(std::string::npos, theirNext.out.find("No more variables")) << theirNext.out;
  EXPECT_EQ(theirNext.out, PolledBindings(next));
  // Over SNMPv1 the same Get is the agent's noSuchName.
  const ProgramResult v1 = Poll(names, std::string(" ") + kReadCommunity + " v1");
  EXPECT_NE(std::string::npos, v1.out.find(where + ": noSuchName (")) << v1.out;
}

// snmpd's extend table with one command whose output is 2000 bytes and
// one whose output is "hello": answers larger than a message stand next
// to ones that fit, in three tables one after another.
class VsnmpSnmpdExtend : public VsnmpSnmpd {
 protected:
  std::string ExtraConfig() override {
    script = testing::TempDir() + "vsnmp_extend_big_" + std::to_string(getpid()) + ".sh";
    std::ofstream(script) << "head -c 2000 /dev/zero | tr '\\0' x\n";
    return "extend big /bin/sh " + script + "\nextend small /bin/echo hello\n";
  }
  void TearDown() override {
    if (!script.empty()) std::remove(script.c_str());
  }
  std::string script;
};

const char kExtend[] = ".1.3.6.1.4.1.8072.1.3.2";

// text against a form: "#" stands for one or more decimal digits, "%"
// for any run of hex digits and colons, "*" for anything; every other
// character for itself.
bool FormMatches(const char* form, const char* text) {
  switch (*form) {
    case '\0': return *text == '\0';
    case '*':
      for (const char* t = text;; ++t) {
        if (FormMatches(form + 1, t)) return true;
        if (*t == '\0') return false;
      }
    case '#': {
      if (*text < '0' || *text > '9') return false;
      const char* t = text;
      while (*t >= '0' && *t <= '9') ++t;
      for (; t > text; --t) {
        if (FormMatches(form + 1, t)) return true;
      }
      return false;
    }
    case '%': {
      const char* t = text;
      while ((*t >= '0' && *t <= '9') || (*t >= 'a' && *t <= 'f') || (*t >= 'A' && *t <= 'F') ||
             *t == ':') {
        ++t;
      }
      for (;; --t) {
        if (FormMatches(form + 1, t)) return true;
        if (t == text) return false;
      }
    }
    default:
      return *form == *text && FormMatches(form + 1, text + 1);
  }
}

// Values as net-snmp's snmpwalk prints them with its MIB files loaded
// (-m ALL; seen on this agent): each class of value by a case, the
// objects under a name and the form every one of their values takes.
// net-snmp here has no MIB files to print them with, so the forms are
// written down; the values that change are matched by their forms.
TEST_F(VsnmpSnmpdExtend, ValuesPrintAsNetSnmpPrintsThemWithItsMibs) {
  const ProgramResult walk = RunProgram({VSNMP_PROGRAM, "walk", "-v1", "-c", kReadCommunity,
                                         "--short-ms", "500", "--long-ms", "2000", where,
                                         ".1.3.6.1"});
  struct Case {
    const char* what;
    const char* name;  // the object's instances (ending in "."), or one instance
    const char* form;  // of the whole value, as FormMatches reads it
  } const cases[] = {
      {"DisplayString bare (255a)", "SNMPv2-MIB::sysDescr.0", "STRING: vsnmp against snmpd"},
      {"DisplayString bare (255a)", "NET-SNMP-EXTEND-MIB::nsExtendOutput1Line.\"small\"",
       "STRING: hello"},
      {"SnmpAdminString bare (255t)",
       "NET-SNMP-VACM-MIB::nsVacmViewName.\"grpcomm1\".\"\".0.noAuthNoPriv.\"read\"",
       "STRING: _all_"},
      {"an empty string with its label", "NET-SNMP-EXTEND-MIB::nsExtendInput.\"small\"",
       "STRING: "},
      {"an empty string with its label", "IF-MIB::ifPhysAddress.1", "STRING: "},
      {"PhysAddress (1x:)", "IF-MIB::ifPhysAddress.", "STRING: %"},
      {"DateAndTime", "HOST-RESOURCES-MIB::hrSystemDate.0", "STRING: #-#-#,#:#:#.#,*#:#"},
      {"BITS with names", "DISMAN-EVENT-MIB::mteEventActions.", "BITS: 80 notification(0) "},
      {"BITS with names", "NET-SNMP-AGENT-MIB::nsModuleModes.", "BITS: % getAndGetNext(0) *"},
      {"UNITS", "HOST-RESOURCES-MIB::hrMemorySize.0", "INTEGER: # KBytes"},
      {"UNITS", "UCD-SNMP-MIB::memTotalReal.0", "INTEGER: # kB"},
      {"UNITS", "SNMP-FRAMEWORK-MIB::snmpEngineTime.0", "INTEGER: # seconds"},
      {"a NET-SNMP module's StorageType", "NET-SNMP-EXTEND-MIB::nsExtendStorage.\"small\"",
       "INTEGER: permanent(4)"},
      {"a NET-SNMP module's RowStatus", "NET-SNMP-EXTEND-MIB::nsExtendStatus.\"small\"",
       "INTEGER: active(1)"},
      {"an enumeration", "IF-MIB::ifType.1", "INTEGER: softwareLoopback(24)"},
      {"an OID value of another module", "SNMPv2-MIB::sysObjectID.0", "OID: NET-SNMP-TC::linux"},
      {"OID values named", "HOST-RESOURCES-MIB::hrStorageType.",
       "OID: HOST-RESOURCES-TYPES::hrStorage*"},
      {"Timeticks", "SNMPv2-MIB::sysORLastChange.0", "Timeticks: (#) #:#:#.#"},
  };
  // A value may run over lines (a DisplayString holding line breaks):
  // only the first one is a binding's.
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(walk.out)) {
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 3);
  }
  ASSERT_GT(values.size(), 1000u) << walk.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.name);
    const std::string name = c.name;
    const bool object = name.back() == '.';
    size_t seen = 0;
    for (const auto& [printed, value] : values) {
      if (object ? printed.rfind(name, 0) != 0 : printed != name) continue;
      ++seen;
      EXPECT_TRUE(FormMatches(c.form, value.c_str())) << printed << " = " << value;
    }
    EXPECT_GT(seen, 0u);
  }
}

// Values of 2000 bytes are read whole: the walk is snmpwalk's, type for
// type, and complete.
TEST_F(VsnmpSnmpdExtend, WalkPrintsEveryObjectWhole) {
  const ProgramResult ours = Vsnmp({"walk", kExtend});
  const ProgramResult theirs = NetSnmp("snmpwalk", {kExtend});
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  std::vector<std::string> expected, got;
  size_t long_values = 0;
  for (const Record& r : NetSnmpRecords(theirs.out)) expected.push_back(r.name + " = " + r.type);
  for (const Record& r : NetSnmpRecords(ours.out)) {
    got.push_back(r.name + " = " + r.type);
    long_values += r.value.size() > 1900 ? 1 : 0;
  }
  EXPECT_EQ(expected, got) << ours.err;
  EXPECT_EQ(3u, long_values);
  EXPECT_NE(std::string::npos,
            ours.out.find(".1.3.6.1.4.1.8072.1.3.2.3.1.2.5.115.109.97.108.108 = STRING: \"hello\""));
}

// Over SNMPv2c the poller reads the 2000-byte values the library's
// records cannot hold, and prints them whole: the walk is snmpbulkwalk's,
// value for value.
TEST_F(VsnmpSnmpdExtend, PollBulkWalkPrintsLongValuesWhole) {
  const ProgramResult ours = Poll({"-v2c", "--walk", kExtend});
  const ProgramResult theirs = NetSnmp("snmpbulkwalk", {kExtend}, "-v2c");
  ASSERT_EQ(0, theirs.exitCode) << theirs.err;
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  const std::vector<Record> expected = BulkRecords(theirs.out);
  size_t longValues = 0;
  for (const Record& r : expected) longValues += r.value.size() > 1900 ? 1 : 0;
  EXPECT_EQ(3u, longValues) << theirs.out;
  size_t compared = 0;
  ExpectSameWalk(expected, PolledRecords(PolledBindings(ours)), &compared);
  EXPECT_EQ(expected.size(), compared);
}

// The output table, its 2000-byte cells shown whole, by GetNext and by
// GetBulk.
TEST_F(VsnmpSnmpdExtend, TableShowsLongCellsWhole) {
  const std::string big(2000, 'x');
  for (const char* version : {"-v1", "-v2c"}) {
    SCOPED_TRACE(version);
    const ProgramResult ours =
        Vsnmp({"table", "-Ci", "-Cf", " | ", std::string(kExtend) + ".3", version});
    EXPECT_EQ(0, ours.exitCode) << ours.err;
    EXPECT_EQ((std::vector<std::string>{"index | 1 | 2 | 3 | 4",
                                        "3.98.105.103 | \"" + big + "\" | \"" + big + "\" | 1 | 0",
                                        "5.115.109.97.108.108 | \"hello\" | \"hello\" | 1 | 0"}),
              TableLines(ours.out))
        << ours.err;
  }
}

// The table by name, in snmptable's layout as snmptable prints it with
// its MIB files loaded (seen on this agent; net-snmp here has none to
// print it with): the title, every column of the entry by name, the
// index by its string with -Ci, the cells as -Oq prints them.
TEST_F(VsnmpSnmpdExtend, TableAsSnmptablePrintsIt) {
  const std::string big(2000, 'x');
  const ProgramResult ours =
      RunProgram({VSNMP_PROGRAM, "table", "-v2c", "-c", kReadCommunity, "-Cf", ",", "-Ci", where,
                  "nsExtendOutput1Table"});
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ((std::vector<std::string>{
                "SNMP table: NET-SNMP-EXTEND-MIB::nsExtendOutput1Table", "",
                "index,nsExtendOutput1Line,nsExtendOutputFull,nsExtendOutNumLines,nsExtendResult",
                "\"big\"," + big + "," + big + ",1,0", "\"small\",hello,hello,1,0"}),
            Lines(ours.out))
      << ours.err;
  const ProgramResult config =
      RunProgram({VSNMP_PROGRAM, "table", "-v1", "-c", kReadCommunity, "-Cb", where,
                  "nsExtendConfigTable"});
  EXPECT_EQ(0, config.exitCode) << config.err;
  const std::vector<std::string> lines = Lines(config.out);
  ASSERT_EQ(5u, lines.size()) << config.out;
  // The index column (nsExtendToken, not-accessible) is not shown; the
  // others without their common prefix, right-aligned.
  EXPECT_NE(std::string::npos, lines[2].find(" Command ")) << lines[2];
  EXPECT_EQ(std::string::npos, lines[2].find("Token")) << lines[2];
  EXPECT_NE(std::string::npos, lines[2].find(" Storage Status")) << lines[2];
  EXPECT_NE(std::string::npos, lines[4].find(" exec run-on-read permanent active")) << lines[4];
}

#ifdef VSNMP_NAMES_LIST
// The string value of "key" in one JSON line as vsnmp prints it.
std::string JsonField(const std::string& line, const std::string& key) {
  const std::string open = "\"" + key + "\":\"";
  size_t at = line.find(open);
  if (at == std::string::npos) return std::string();
  std::string out;
  for (at += open.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    out += line[at];
  }
  return out;
}

// Every object of a whole walk has a name, and those in the list checked
// in beside the name data have the name net-snmp's tools give them. One
// walk gives both: the JSON lines hold the number and the name.
TEST_F(VsnmpSnmpd, WholeWalkNamesObjectsAsNetSnmpDoes) {
  std::vector<std::pair<std::string, std::string>> expected;
  std::ifstream list(VSNMP_NAMES_LIST);
  ASSERT_TRUE(list.good()) << VSNMP_NAMES_LIST;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] != '.') continue;
    const size_t space = line.find(' ');
    expected.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  ASSERT_GT(expected.size(), 50u);

  const ProgramResult walk = RunProgram({VSNMP_PROGRAM, "walk", "--json", "-v1", "-c", kReadCommunity,
                                         "-t", "2", where, "iso"});
  std::set<std::string> met;
  size_t objects = 0;
  for (const std::string& line : Lines(walk.out)) {
    const std::string oid = JsonField(line, "oid");
    const std::string name = JsonField(line, "name");
    if (oid.empty()) continue;
    ++objects;
    EXPECT_NE(std::string::npos, name.find("::")) << oid << " is named " << name;
    for (const auto& [number, want] : expected) {
      const bool object = number.back() == '.';
      if (object ? oid.rfind(number, 0) != 0 : oid != number) continue;
      met.insert(number);
      if (object) {
        EXPECT_EQ(0u, name.rfind(want, 0)) << oid << " is named " << name << ", not " << want << "...";
      } else {
        EXPECT_EQ(want, name) << oid;
      }
    }
  }
  ASSERT_GT(objects, 1000u) << walk.err;
  // Most of the list is served by any Linux host; the rest depends on
  // its configuration and its sockets.
  EXPECT_GT(met.size(), expected.size() * 3 / 4) << met.size() << " of " << expected.size();
}

// Every name a whole walk prints reads back as the identifier it names:
// string indexes in quotes (the extend table's "hello"), IMPLIED ones,
// enumerated labels and Internet addresses (the UDP and TCP tables) alike.
TEST_F(VsnmpSnmpdExtend, WalkNamesReadBackAsTheirIdentifiers) {
  const ProgramResult walk = RunProgram({VSNMP_PROGRAM, "walk", "--json", "-v1", "-c",
                                         kReadCommunity, "-t", "2", where, "iso"});
  size_t objects = 0;
  std::set<std::string> forms;
  for (const std::string& line : Lines(walk.out)) {
    const std::string oid = JsonField(line, "oid");
    const std::string name = JsonField(line, "name");
    if (oid.empty()) continue;
    ++objects;
    vsnmp::tool::Oid arcs;
    std::string why;
    ASSERT_TRUE(vsnmp::tool::OidParse(name, &arcs, &why)) << name << ": " << why;
    EXPECT_EQ(oid, vsnmp::tool::OidFormat(arcs)) << name;
    if (name.find('"') != std::string::npos) forms.insert("quoted");
    if (name.find(".ipv4.\"") != std::string::npos) forms.insert("address");
  }
  ASSERT_GT(objects, 1000u) << walk.err;
  EXPECT_EQ((std::set<std::string>{"address", "quoted"}), forms);
  // The extend table's rows by the names printed for them, typed back.
  const ProgramResult get =
      RunProgram({VSNMP_PROGRAM, "get", "-On", "-v1", "-c", kReadCommunity, "-t", "2", where,
                  "NET-SNMP-EXTEND-MIB::nsExtendOutput1Line.\"small\"",
                  "nsExtendResult.\"small\""});
  EXPECT_EQ(0, get.exitCode) << get.err;
  EXPECT_NE(std::string::npos,
            get.out.find(".1.3.6.1.4.1.8072.1.3.2.3.1.1.5.115.109.97.108.108 = STRING: hello"))
      << get.out;
}
#endif  // VSNMP_NAMES_LIST

}  // namespace

#endif  // VSNMP_PROGRAM
