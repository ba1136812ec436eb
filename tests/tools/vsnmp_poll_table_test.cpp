// vsnmp poll --walk of a table by name: its columns from the names data,
// walked side by side (a few requests per agent, where the table as one
// subtree takes one per object), every object once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/agent/agent.h"
#include "tools/common/mib_names.h"

#ifndef VSNMP_PROGRAM
#error "VSNMP_PROGRAM must name the built vsnmp"
#endif

namespace vsnmp {
namespace {

TEST(MibTableColumns, ATableOrItsEntryGivesItsColumns) {
  const auto table = tool::MibTableColumns("1.3.6.1.2.1.2.2");
  ASSERT_EQ(table.size(), 22u);
  EXPECT_EQ(table.front()->name, "ifIndex");
  EXPECT_EQ(table.back()->name, "ifSpecific");
  EXPECT_EQ(tool::MibTableColumns("1.3.6.1.2.1.2.2.1").size(), 22u);
  EXPECT_TRUE(tool::MibTableColumns("1.3.6.1.2.1.1.1").empty());   // a scalar
  EXPECT_TRUE(tool::MibTableColumns("1.3.6.1.2.1.2.2.1.2").empty());  // a column
  EXPECT_TRUE(tool::MibTableColumns("1.3.6.1.4.1.99999").empty());  // unknown
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

uint32_t Attempts(const std::string& line) {
  const size_t at = line.find("\"attempts\":");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(at + 11)));
}

TEST(PollTableWalk, ColumnsSideBySide) {
  agent::Agent a;
  a.SetTable(agent::MibTable::Interfaces());
  ASSERT_TRUE(a.Start(0));
  const std::string file = ::testing::TempDir() + "vsnmp_poll_table_" + std::to_string(getpid());
  std::ofstream(file) << "127.0.0.1:" << a.Port() << "\n";
  struct Case {
    const char* version;
    uint32_t mostRequests;
  } const cases[] = {
      // 20 columns then 2, five requests each at the most; the agent's
      // 1024-byte answers hold two rows of a GetBulk.
      {"1", 10},
      {"2c", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const auto r = testkit::RunProgram(
        {VSNMP_PROGRAM, "poll", "-q", "-f", file, "-v", c.version, "--walk", "ifTable"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "\"oid\":"), 88u) << r.out;  // 22 columns of 4 rows
    for (int column = 1; column <= 22; ++column) {
      const std::string name = "\".1.3.6.1.2.1.2.2.1." + std::to_string(column) + ".4\"";
      EXPECT_EQ(Count(r.out, name), 1u) << name;
    }
    EXPECT_LE(Attempts(r.out), c.mostRequests);
  }
  std::remove(file.c_str());
}

// A table the names data does not know: its columns are asked of the
// agent, and walked side by side; a subtree of several children walks
// each as a column. Either way every object of the subtree comes once, as
// the walk of the whole subtree (by GetBulk, in SNMPv2c) gives it.
TEST(PollTableWalk, ColumnsOfAnUnknownTableFromTheAgent) {
  agent::Agent a;
  const char* const vendor = "1.3.6.1.4.1.9999";
  std::vector<std::string> table;
  for (const int column : {1, 2, 3, 5}) {
    for (int row = 1; row <= 3; ++row) {
      table.push_back(std::string(vendor) + ".2.1." + std::to_string(column) + "." +
                      std::to_string(row));
    }
  }
  const std::string scalar = std::string(vendor) + ".3.0";
  for (const std::string& name : table) {
    agent::Variable v;
    ASSERT_TRUE(agent::ParseDottedOid(name, &v.name));
    v.type = SNMP_TYPE_INTEGER;
    v.intValue = 7;
    a.Put(v);
  }
  agent::Variable after;
  ASSERT_TRUE(agent::ParseDottedOid(scalar, &after.name));
  after.type = SNMP_TYPE_INTEGER;
  a.Put(after);
  ASSERT_TRUE(a.Start(0));
  const std::string file = ::testing::TempDir() + "vsnmp_poll_vendor_" + std::to_string(getpid());
  std::ofstream(file) << "127.0.0.1:" << a.Port() << "\n";
  std::vector<std::string> whole = table;
  whole.push_back(scalar);
  struct Case {
    const char* version;
    std::string walk;
    const std::vector<std::string>* objects;
    uint32_t mostRequests;  // of the walk, the probe's not counted
  } const cases[] = {
      // Four columns of three rows: a request a row, and the end.
      {"1", std::string(vendor) + ".2", &table, 4},
      {"1", std::string(vendor) + ".2.1", &table, 4},
      // Children 2 and 3: the table's column walks 12 objects, one a step.
      {"1", vendor, &whole, 13},
      {"2c", std::string(vendor) + ".2", &table, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.walk + " v" + c.version);
    const auto r = testkit::RunProgram(
        {VSNMP_PROGRAM, "poll", "-q", "-f", file, "-v", c.version, "--walk", c.walk});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "\"oid\":"), c.objects->size()) << r.out;
    for (const std::string& name : *c.objects) {
      EXPECT_EQ(Count(r.out, "\"." + name + "\""), 1u) << name << "\n" << r.out;
    }
    EXPECT_LE(Attempts(r.out), c.mostRequests) << r.out;
  }
  std::remove(file.c_str());
}

}  // namespace
}  // namespace vsnmp
