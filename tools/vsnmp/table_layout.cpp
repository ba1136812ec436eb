#include "vsnmp/table_layout.h"

#include <algorithm>

namespace vsnmp::tool {
namespace {

constexpr const char* kIndexLabel = "index";
constexpr const char* kMissing = "?";

// How many leading characters every column name shares with the next,
// counted as snmptable counts them: a name that is all a prefix of the
// next keeps its last character.
size_t CommonPrefix(const std::vector<std::string>& names) {
  if (names.size() < 2) return 0;
  size_t common = names[0].size();
  for (size_t i = 1; i < names.size(); ++i) {
    const std::string& a = names[i - 1];
    const std::string& b = names[i];
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    const size_t shared = same == a.size() ? (same == 0 ? 0 : same - 1) : same;
    common = std::min(common, shared);
  }
  return common;
}

void PadLeft(std::string* out, const std::string& text, size_t width) {
  if (text.size() < width) out->append(width - text.size(), ' ');
  *out += text;
}

void PadRight(std::string* out, const std::string& text, size_t width) {
  *out += text;
  if (text.size() < width) out->append(width - text.size(), ' ');
}

}  // namespace

std::string TableText(const TableGrid& grid, const TableLayoutOptions& o) {
  std::string out;
  if (grid.rows.empty()) {
    out += grid.title;
    out += ": No entries\n";
    return out;
  }
  std::vector<std::string> names = grid.columns;
  if (o.brief) {
    const size_t common = CommonPrefix(names);
    for (std::string& n : names) n.erase(0, common);
  }
  const size_t columns = names.size();
  std::vector<size_t> widths(columns);
  for (size_t c = 0; c < columns; ++c) widths[c] = names[c].size();
  // At least sizeof "index", its terminating zero counted, as snmptable
  // counts it: a short index stands a character further right.
  size_t indexWidth = sizeof "index";
  for (const TableGrid::Row& row : grid.rows) {
    indexWidth = std::max(indexWidth, row.index.size());
    for (size_t c = 0; c < columns; ++c) {
      const bool has = c < row.cells.size() && row.cells[c].has_value();
      widths[c] = std::max(widths[c], has ? row.cells[c]->size() : size_t{1});
    }
  }
  auto indexField = [&](std::string* line, const std::string& text) {
    if (!o.index) return;
    if (o.separated) {
      *line += text;
    } else if (o.left) {
      PadRight(line, text, indexWidth);
    } else {
      PadLeft(line, text, indexWidth);
    }
  };
  // Every column but the first of a line without the index is preceded
  // by the separator, in a later part too (snmptable's own way).
  auto field = [&](std::string* line, size_t c, const std::string& text) {
    if (o.separated) {
      if (o.index || c != 0) *line += o.separator;
      *line += text;
    } else if (o.left) {
      PadRight(line, text, widths[c]);
      *line += ' ';
    } else {
      *line += ' ';
      PadLeft(line, text, widths[c]);
    }
  };
  size_t start = 0;
  for (int part = 1; start < columns; ++part) {
    // As many columns as the width holds, and at least one.
    size_t end = start;
    size_t used = o.index ? indexWidth : 0;
    while (end < columns && (end == start || o.width == 0 || used + widths[end] + 1 <= o.width)) {
      used += widths[end] + 1;
      ++end;
    }
    if (o.headers) {
      if (part == 1) {
        out += "SNMP table: ";
        out += grid.title;
        out += "\n\n";
      } else {
        out += "\nSNMP table ";
        out += grid.title;
        out += ", part ";
        out += std::to_string(part);
        out += "\n\n";
      }
      indexField(&out, kIndexLabel);
      for (size_t c = start; c < end; ++c) field(&out, c, names[c]);
      out += '\n';
    }
    for (const TableGrid::Row& row : grid.rows) {
      indexField(&out, row.index);
      for (size_t c = start; c < end; ++c) {
        const bool has = c < row.cells.size() && row.cells[c].has_value();
        field(&out, c, has ? *row.cells[c] : std::string(kMissing));
      }
      out += '\n';
    }
    start = end;
  }
  return out;
}

}  // namespace vsnmp::tool
