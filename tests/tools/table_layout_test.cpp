// The table layout against snmptable's own output (net-snmp 5.9.3) for
// the same cells: snmpd's nsExtendOutput1Table of two commands, in every
// -C layout, each expected text as snmptable printed it.
#include "vsnmp/table_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace vsnmp::tool {
namespace {

TableGrid Extend() {
  TableGrid g;
  g.title = "NET-SNMP-EXTEND-MIB::nsExtendOutput1Table";
  g.columns = {"nsExtendOutput1Line", "nsExtendOutputFull", "nsExtendOutNumLines",
               "nsExtendResult"};
  g.rows.push_back({"\"two\"", {"anb", "anb", "1", "0"}});
  g.rows.push_back({"\"hello\"", {"hello", "hello", "1", "0"}});
  return g;
}

TableLayoutOptions Options(const std::string& letters, const std::string& separator = "",
                           uint32_t width = 0) {
  TableLayoutOptions o;
  for (const char c : letters) {
    if (c == 'i') o.index = true;
    if (c == 'b') o.brief = true;
    if (c == 'H') o.headers = false;
    if (c == 'l') o.left = true;
    if (c == 'f') o.separated = true;
  }
  o.separator = separator;
  o.width = width;
  return o;
}

TEST(TableLayout, AsSnmptablePrintsIt) {
  const std::string title = "SNMP table: NET-SNMP-EXTEND-MIB::nsExtendOutput1Table\n\n";
  const std::string part = "\nSNMP table NET-SNMP-EXTEND-MIB::nsExtendOutput1Table, part ";
  struct Case {
    const char* flags;
    TableLayoutOptions options;
    std::string text;
  } const cases[] = {
      {"", Options(""),
       title +
           " nsExtendOutput1Line nsExtendOutputFull nsExtendOutNumLines nsExtendResult\n"
           "                 anb                anb                   1              0\n"
           "               hello              hello                   1              0\n"},
      {"-Cf ,", Options("f", ","),
       title +
           "nsExtendOutput1Line,nsExtendOutputFull,nsExtendOutNumLines,nsExtendResult\n"
           "anb,anb,1,0\nhello,hello,1,0\n"},
      {"-Ci", Options("i"),
       title +
           "  index nsExtendOutput1Line nsExtendOutputFull nsExtendOutNumLines nsExtendResult\n"
           "  \"two\"                 anb                anb                   1              0\n"
           "\"hello\"               hello              hello                   1              0\n"},
      {"-Cb", Options("b"),
       title +
           " Output1Line OutputFull OutNumLines Result\n"
           "         anb        anb           1      0\n"
           "       hello      hello           1      0\n"},
      {"-CH", Options("H"),
       "                 anb                anb                   1              0\n"
       "               hello              hello                   1              0\n"},
      {"-Cl", Options("l"),
       title +
           "nsExtendOutput1Line nsExtendOutputFull nsExtendOutNumLines nsExtendResult \n"
           "anb                 anb                1                   0              \n"
           "hello               hello              1                   0              \n"},
      {"-Ci -Cf ,", Options("if", ","),
       title +
           "index,nsExtendOutput1Line,nsExtendOutputFull,nsExtendOutNumLines,nsExtendResult\n"
           "\"two\",anb,anb,1,0\n\"hello\",hello,hello,1,0\n"},
      {"-Cb -Ci -Cf |", Options("bif", "|"),
       title + "index|Output1Line|OutputFull|OutNumLines|Result\n\"two\"|anb|anb|1|0\n"
               "\"hello\"|hello|hello|1|0\n"},
      {"-Cb -Cl -Ci", Options("bli"),
       title +
           "index  Output1Line OutputFull OutNumLines Result \n"
           "\"two\"  anb         anb        1           0      \n"
           "\"hello\"hello       hello      1           0      \n"},
      {"-Cw 39", Options("", "", 39),
       title +
           " nsExtendOutput1Line nsExtendOutputFull\n"
           "                 anb                anb\n"
           "               hello              hello\n" +
           part + "2\n\n" +
           " nsExtendOutNumLines nsExtendResult\n"
           "                   1              0\n"
           "                   1              0\n"},
      {"-Cw 38: the first two alone, the last two together", Options("", "", 38),
       title + " nsExtendOutput1Line\n                 anb\n               hello\n" + part +
           "2\n\n nsExtendOutputFull\n                anb\n              hello\n" + part +
           "3\n\n nsExtendOutNumLines nsExtendResult\n                   1              0\n"
           "                   1              0\n"},
      {"-Cw 10: a column a part", Options("", "", 10),
       title + " nsExtendOutput1Line\n                 anb\n               hello\n" + part +
           "2\n\n nsExtendOutputFull\n                anb\n              hello\n" + part +
           "3\n\n nsExtendOutNumLines\n                   1\n                   1\n" + part +
           "4\n\n nsExtendResult\n              0\n              0\n"},
      {"-Cw 46 -Ci", Options("i", "", 46),
       title +
           "  index nsExtendOutput1Line nsExtendOutputFull\n"
           "  \"two\"                 anb                anb\n"
           "\"hello\"               hello              hello\n" +
           part + "2\n\n" +
           "  index nsExtendOutNumLines nsExtendResult\n"
           "  \"two\"                   1              0\n"
           "\"hello\"                   1              0\n"},
      {"-Cw 40 -Cf ,", Options("f", ",", 40),
       title + "nsExtendOutput1Line,nsExtendOutputFull\nanb,anb\nhello,hello\n" + part +
           "2\n\n,nsExtendOutNumLines,nsExtendResult\n,1,0\n,1,0\n"},
      {"-CH -Cw 40", Options("H", "", 40),
       "                 anb                anb\n"
       "               hello              hello\n"
       "                   1              0\n"
       "                   1              0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(TableText(Extend(), c.options), c.text);
  }
}

// A cell the agent did not have is "?", and counts toward its column's
// width; a table of no rows is a line that says so.
TEST(TableLayout, MissingCellsAndNoRows) {
  TableGrid g;
  g.title = "T::t";
  g.columns = {"a", "bb"};
  g.rows.push_back({"1", {std::string("x"), std::nullopt}});
  g.rows.push_back({"2", {std::nullopt}});
  EXPECT_EQ(TableText(g, Options("")), "SNMP table: T::t\n\n a bb\n x  ?\n ?  ?\n");
  // The index column is at least six wide (snmptable's ifTable -Ci).
  EXPECT_EQ(TableText(g, Options("i")),
            "SNMP table: T::t\n\n index a bb\n     1 x  ?\n     2 ?  ?\n");
  g.rows.clear();
  EXPECT_EQ(TableText(g, Options("")), "T::t: No entries\n");
}

}  // namespace
}  // namespace vsnmp::tool
