// The probe that finds an unknown subtree's columns: what it asks after
// each answer, and the columns it ends with, for tables, their entries,
// subtrees that are no table, and agents that answer oddly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/vsnmp/column_probe.h"

namespace vsnmp::tool {
namespace {

Arcs Parse(const std::string& dotted) {
  Arcs arcs;
  size_t at = 0;
  while (at < dotted.size()) {
    const size_t dot = dotted.find('.', at);
    arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(at, dot - at))));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return arcs;
}

std::string Text(const Arcs& arcs) {
  std::string out;
  for (const uint32_t a : arcs) {
    if (!out.empty()) out += '.';
    out += std::to_string(a);
  }
  return out;
}

struct Step {
  const char* asked;   // the query expected before this answer
  const char* answer;  // the name answered, or nullptr for the end of view
};

struct Case {
  const char* what;
  const char* root;
  std::vector<Step> steps;
  std::vector<std::string> columns;
};

TEST(ColumnProbe, FindsTheColumnsOfWhatIsAsked) {
  const Case cases[] = {
      {"a table: its one entry, then the entry's columns",
       "1.9.2",
       {{"1.9.2", "1.9.2.1.1.5"},
        {"1.9.2.2", "1.9.3.0"},
        {"1.9.2.1.2", "1.9.2.1.3.5"},
        {"1.9.2.1.4", "1.9.2.1.7.1.2"},
        {"1.9.2.1.8", "1.9.3.0"}},
       {"1.9.2.1.1", "1.9.2.1.3", "1.9.2.1.7"}},
      {"an entry: its children are the columns",
       "1.9.2.1",
       {{"1.9.2.1", "1.9.2.1.1.5"}, {"1.9.2.1.2", "1.9.2.1.3.5"}, {"1.9.2.1.4", nullptr}},
       {"1.9.2.1.1", "1.9.2.1.3"}},
      {"a subtree of several children: each walked as a column",
       "1.9",
       {{"1.9", "1.9.1.1.0"}, {"1.9.2", "1.9.2.1.1.5"}, {"1.9.3", "1.9.3.0"}, {"1.9.4", "2.0"}},
       {"1.9.1", "1.9.2", "1.9.3"}},
      {"one child 1 that holds a scalar: no entry to go into",
       "1.9",
       {{"1.9", "1.9.1.0"}, {"1.9.2", nullptr}},
       {"1.9.1"}},
      {"an instance right under the root: walked whole",
       "1.9",
       {{"1.9", "1.9.0"}},
       {"1.9"}},
      {"nothing under the root: walked whole",
       "1.9",
       {{"1.9", "1.10.1"}},
       {"1.9"}},
      {"an agent that goes backwards: walked whole",
       "1.9",
       {{"1.9", "1.9.5.1"}, {"1.9.6", "1.9.5.2"}},
       {"1.9"}},
      {"the last child arc possible ends the children",
       "1.9",
       {{"1.9", "1.9.4.1"}, {"1.9.5", "1.9.4294967295.1"}},
       {"1.9.4", "1.9.4294967295"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnProbe probe(Parse(c.root));
    for (const Step& step : c.steps) {
      ASSERT_FALSE(probe.Done()) << "before " << step.asked;
      EXPECT_EQ(Text(probe.Query()), step.asked);
      if (step.answer == nullptr) {
        probe.Answer(false, nullptr, 0);
      } else {
        const Arcs name = Parse(step.answer);
        probe.Answer(true, name.data(), static_cast<uint32_t>(name.size()));
      }
    }
    ASSERT_TRUE(probe.Done());
    std::vector<std::string> columns;
    for (const Arcs& column : probe.Columns()) columns.push_back(Text(column));
    EXPECT_EQ(columns, c.columns);
  }
}

// More children than a walk takes: the subtree is walked whole; an agent
// that cannot be asked too.
TEST(ColumnProbe, WalkedWholeWhenColumnsCannotBeUsed) {
  ColumnProbe wide(Parse("1.9"));
  for (uint32_t child = 1; !wide.Done(); ++child) {
    ASSERT_LE(child, VSNMP_POLL_MAX_COLUMNS + 1u);
    const Arcs name = {1, 9, child, 0, 1};
    wide.Answer(true, name.data(), static_cast<uint32_t>(name.size()));
  }
  ASSERT_EQ(wide.Columns().size(), 1u);
  EXPECT_EQ(Text(wide.Columns()[0]), "1.9");

  ColumnProbe silent(Parse("1.9"));
  silent.Fail();
  ASSERT_TRUE(silent.Done());
  EXPECT_EQ(Text(silent.Columns()[0]), "1.9");
}

}  // namespace
}  // namespace vsnmp::tool
