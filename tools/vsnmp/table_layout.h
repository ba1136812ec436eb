// A table's cells laid out as net-snmp's snmptable lays them out, so that
// its readers (people, and scripts written against it) read ours the same:
// the title line and a blank line, the column names, then a row per index,
// each column right-aligned to its widest cell and "?" for a cell the
// agent did not have; or with -Cf the cells joined by a separator. The
// options are snmptable's -C letters.
#ifndef VANTSNMP_TOOLS_VSNMP_TABLE_LAYOUT_H
#define VANTSNMP_TOOLS_VSNMP_TABLE_LAYOUT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsnmp::tool {

struct TableLayoutOptions {
  bool index = false;    // -Ci: the index as the first column
  bool brief = false;    // -Cb: the column names without their common prefix
  bool headers = true;   // -CH clears it: no title, no names
  bool left = false;     // -Cl: left-aligned
  bool separated = false;  // -Cf: joined by separator, not padded
  std::string separator;
  uint32_t width = 0;    // -Cw: parts of at most this many characters; 0 one
};

struct TableGrid {
  std::string title;  // the table's name as the run prints names
  std::vector<std::string> columns;
  struct Row {
    std::string index;  // as printed after a column's name: 1, "hello"
    std::vector<std::optional<std::string>> cells;  // a cell per column
  };
  std::vector<Row> rows;
};

// The table's text, lines ending in "\n"; for a table of no rows, the
// line "<title>: No entries".
std::string TableText(const TableGrid& grid, const TableLayoutOptions& options);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_TABLE_LAYOUT_H
