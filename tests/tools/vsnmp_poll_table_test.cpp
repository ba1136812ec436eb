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

}  // namespace
}  // namespace vsnmp
