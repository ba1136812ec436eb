// The agent's table: lookups in the order of identifiers.
#include "tools/agent/mib_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsnmp::agent::Arcs;
using vsnmp::agent::MibEntry;
using vsnmp::agent::MibTable;
using vsnmp::agent::ParseDottedArcs;
using vsnmp::agent::Variable;

Arcs A(const char* dotted) {
  Arcs arcs;
  EXPECT_TRUE(ParseDottedArcs(dotted, &arcs)) << dotted;
  return arcs;
}

// Names put in any order, wide ones among them; the lookups find them in
// the order of identifiers, a prefix before what lies under it.
TEST(MibTable, FindsExactAndNextInTheOrderOfIdentifiers) {
  const char* names[] = {"1.3.6.1.4.1.70000.1", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.2",
                         "1.3.6.1.2.1.10", "1.3.6.1.2.1.2.1", "1.3.6.1.4.1.9"};
  MibTable table;
  for (const char* name : names) {
    Variable v;
    v.wideName = A(name);
    v.type = SNMP_TYPE_OCTETSTRING;
    v.bytes = name;
    table.Put(v);
  }
  ASSERT_EQ(table.size(), 6u);
  Variable again;  // the same name replaces, it does not add
  again.wideName = A("1.3.6.1.2.1.2");
  again.bytes = "replaced";
  table.Put(again);
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table.FindExact(A("1.3.6.1.2.1.2"))->v.bytes, "replaced");

  struct Case {
    const char* asked;
    const char* exact;  // null: none
    const char* next;   // null: past the end
  } cases[] = {
      {"1.3", nullptr, "1.3.6.1.2.1.1.1.0"},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.2"},
      {"1.3.6.1.2.1.2", "1.3.6.1.2.1.2", "1.3.6.1.2.1.2.1"},
      {"1.3.6.1.2.1.2.1", "1.3.6.1.2.1.2.1", "1.3.6.1.2.1.10"},
      {"1.3.6.1.2.1.3", nullptr, "1.3.6.1.2.1.10"},
      {"1.3.6.1.4.1.9", "1.3.6.1.4.1.9", "1.3.6.1.4.1.70000.1"},
      {"1.3.6.1.4.1.65535", nullptr, "1.3.6.1.4.1.70000.1"},
      {"1.3.6.1.4.1.70000.1", "1.3.6.1.4.1.70000.1", nullptr},
      {"2.1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const MibEntry* exact = table.FindExact(A(c.asked));
    if (c.exact == nullptr) {
      EXPECT_EQ(exact, nullptr);
    } else {
      ASSERT_NE(exact, nullptr);
      EXPECT_EQ(exact->key, A(c.exact));
    }
    const MibEntry* next = table.FindNext(A(c.asked));
    if (c.next == nullptr) {
      EXPECT_EQ(next, nullptr);
    } else {
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->key, A(c.next));
    }
  }
}

TEST(MibTable, SystemGroupHasSevenObjectsAndAnUptime) {
  const MibTable table = MibTable::SystemGroup();
  ASSERT_EQ(table.size(), 7u);
  const MibEntry* upTime = table.FindExact(A("1.3.6.1.2.1.1.3.0"));
  ASSERT_NE(upTime, nullptr);
  EXPECT_TRUE(upTime->uptime);
  EXPECT_EQ(table.FindNext(A("1.3.6.1.2.1.1.7.0")), nullptr);
}

}  // namespace
