// table: the columns of a table's entry walked side by side, twenty
// columns per GetNext request (SNMPv1) or GetBulk request (SNMPv2c, as
// snmptable asks), and printed as snmptable prints it (table_layout.h).
//
// A row is complete as soon as every column has passed its index: in JSON
// it is printed then, so the output starts with the first row; the text
// layout pads each column to its widest cell, so it is printed once the
// last row is in. Only the columns furthest behind are asked for their
// next row, which leaves each column at most one cell ahead of the last
// complete row. A failure keeps what was read and says where the table
// stopped.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/mib_names.h"
#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"
#include "vsnmp/commands.h"
#include "vsnmp/oversize_search.h"
#include "vsnmp/table_layout.h"
#include "vsnmp/walk.h"

namespace vsnmp::tool {

namespace {

Oid Child(const Oid& parent, uint32_t arc) {
  Oid out = parent;
  out.push_back(arc);
  return out;
}

struct Column {
  uint32_t arc;
  Oid prefix;  // entry.arc
  Oid cursor;  // the last name met in this column
  bool done = false;
};

using Index = std::vector<uint32_t>;

// A cell waiting for the rest of its row.
struct Cell {
  bool tooBig = false;
  Bound binding;
};

// Arcs dotted, no leading dot: a row's index, or an identifier as the
// names data writes it.
std::string IndexText(const Index& index) {
  std::string out;
  for (size_t i = 0; i < index.size(); ++i) {
    if (i != 0) out += '.';
    out += std::to_string(index[i]);
  }
  return out;
}

class TableWalk {
 public:
  TableWalk(Client& client, Printer& printer, const Oid& table, uint32_t repetitions,
            const TableLayoutOptions& layout)
      : client_(client), printer_(printer), table_(table), repetitions_(repetitions),
        layout_(layout), probe_(client),
        search_(probe_, [&printer](const Skip& s) { printer.Skipped(s); }) {}

  // Walks the table and prints it; returns the exit status.
  int Run();

 private:
  int Walk();
  // Returns -1 to go on to the rows, or the exit status.
  int FindColumns();
  // The columns the names data gives the entry and the agent did not
  // show, each empty: snmptable shows every column of the entry.
  void AddKnownColumns();
  // "Was that a table? NAME", as snmptable says it, and its status.
  int NotATable();
  // One round: the columns furthest behind, their next rows. Returns -1 to
  // go on, 0 when every column is done, or the exit status to stop with.
  int Round();
  // GetNext of one column alone. -1 to go on, or the exit status.
  int Single(size_t column);
  // The answer for a column; -1 to go on, or the exit status.
  int Apply(size_t column, const Bound& b);
  // The GetNext from the column's cursor answered too big.
  int StepOver(size_t column);

  void Keep(size_t column, const Bound& b);
  void KeepTooBig(size_t column, const Oid& name);
  // Prints the rows every column has passed; all of them at the end.
  void Flush(bool all);
  void PrintRow(const Index& index, const std::map<size_t, Cell>& cells);
  Index IndexOf(size_t column, const Oid& name) const;
  // Where a table that stops short stopped, for its message.
  std::string Where(const Oid& at) const;
  int Stop(const std::string& text, const Oid& at, int exit);
  // A failure that is not the agent's error, in the words Client reports it.
  int StopFailure(int32_t status, const Oid& at);

  Client& client_;
  Printer& printer_;
  Oid table_;
  Oid entry_;
  uint32_t repetitions_;
  const TableLayoutOptions& layout_;
  TableGrid grid_;  // the text layout's rows, printed at the end
  bool notATable_ = false;
  ClientProbe probe_;
  OversizeSearch search_;
  std::vector<Column> columns_;
  std::map<Index, std::map<size_t, Cell>> pending_;
  long rows_ = 0;
  Index lastRow_;
  Index furthest_;  // the greatest index any column has met
  int worst_ = kExitOk;
};

Index TableWalk::IndexOf(size_t column, const Oid& name) const {
  const Oid& prefix = columns_[column].prefix;
  if (name.size() <= prefix.size()) return Index();
  return Index(name.begin() + static_cast<long>(prefix.size()), name.end());
}

void TableWalk::Keep(size_t column, const Bound& b) {
  Cell cell;
  cell.binding = b;
  const Index index = IndexOf(column, b.name);
  if (furthest_ < index) furthest_ = index;
  pending_[index][column] = std::move(cell);
}

void TableWalk::KeepTooBig(size_t column, const Oid& name) {
  Cell cell;
  cell.tooBig = true;
  cell.binding.name = name;
  const Index index = IndexOf(column, name);
  if (furthest_ < index) furthest_ = index;
  pending_[index][column] = std::move(cell);
}

void TableWalk::PrintRow(const Index& index, const std::map<size_t, Cell>& cells) {
  TableGrid::Row row;
  row.index = IndexText(index);
  bool indexNamed = false;
  for (size_t k = 0; k < columns_.size(); ++k) {
    const auto it = cells.find(k);
    if (it == cells.end()) {
      row.cells.emplace_back();
      continue;
    }
    const Cell& cell = it->second;
    if (!indexNamed && !printer_.json()) {
      // The index as the printer names it after the column: "hello" for a
      // string, ipv4."127.0.0.1" for an address.
      const std::string full = printer_.Name(cell.binding.name);
      const std::string column = printer_.Name(columns_[k].prefix) + ".";
      if (full.compare(0, column.size(), column) == 0) row.index = full.substr(column.size());
      indexNamed = true;
    }
    if (cell.tooBig) {
      if (printer_.json()) {
        printer_.Failure(cell.binding.name, SkipReason(Skip{SkipKind::kObject, cell.binding.name, {}, 0}));
      }
      row.cells.emplace_back(std::string("(too big)"));
      continue;
    }
    if (printer_.json()) {
      printer_.Binding(cell.binding);
    } else {
      row.cells.emplace_back(printer_.Cell(cell.binding));
      printer_.Count(1);
    }
  }
  if (!printer_.json()) grid_.rows.push_back(std::move(row));
  ++rows_;
  lastRow_ = index;
}

void TableWalk::Flush(bool all) {
  // Every column still going has met nothing at or before the index of
  // its cursor other than what it holds: rows up to the smallest of them
  // are complete.
  bool any = false;
  Index boundary;
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (columns_[k].done) continue;
    const Index at = IndexOf(k, columns_[k].cursor);
    if (!any || at < boundary) boundary = at;
    any = true;
  }
  while (!pending_.empty() && (all || !any || pending_.begin()->first <= boundary)) {
    PrintRow(pending_.begin()->first, pending_.begin()->second);
    pending_.erase(pending_.begin());
  }
}

std::string TableWalk::Where(const Oid& at) const {
  std::string text = " (at " + OidFormat(at) + "; " + std::to_string(rows_) +
                     (rows_ == 1 ? " row" : " rows") + " printed";
  if (rows_ > 0) text += ", the last " + IndexText(lastRow_);
  if (!pending_.empty()) text += "; the rows after it are not complete and not shown";
  return text + ")";
}

int TableWalk::Stop(const std::string& text, const Oid& at, int exit) {
  Flush(false);
  Printer::Message(text + Where(at));
  return exit;
}

int TableWalk::StopFailure(int32_t status, const Oid& at) {
  Flush(false);
  client_.ReportFailure(status, "table stopped",
                        " in the rows of " + OidFormat(table_) + Where(at));
  return Client::ExitFor(status);
}

int TableWalk::FindColumns() {
  // The columns: from the entry, each GetNext lands in the next column
  // that has a row.
  Oid probe = entry_;
  Answer answer;
  for (;;) {
    const int32_t status = client_.GetNext({probe}, &answer);
    if (status == SNMP_AGENT_ERR_NOSUCHNAME) break;
    if (TooBig(status)) {
      // The first row of the next column is too big: named and held as
      // a cell of its own; its name says which column it is in.
      const OversizeSearch::Outcome o = search_.StepOver(entry_, probe);
      // Nothing answered under the entry after the last column: the
      // table ends there, and an oversized object follows it.
      if (o.kind == OversizeSearch::Outcome::Kind::kNothingFound) break;
      worst_ = std::max(worst_, kExitAgentError);
      if (o.kind == OversizeSearch::Outcome::Kind::kFailed) {
        Printer::Message(client_.FailureText(o.status) + " (looking for the columns of " +
                         OidFormat(table_) + ")");
        return Client::ExitFor(o.status);
      }
      if (o.kind == OversizeSearch::Outcome::Kind::kGiveUp) break;
      if (o.resume.size() < entry_.size() + 2) break;
      const uint32_t arc = o.resume[entry_.size()];
      Column c{arc, Child(entry_, arc), o.resume};
      columns_.push_back(c);
      const size_t k = columns_.size() - 1;
      for (const Oid& name : o.tooBig) {
        if (OidHasPrefix(name, c.prefix) && name.size() > c.prefix.size()) KeepTooBig(k, name);
      }
      if (o.fitted) Keep(k, *o.fitted);
      if (arc == 0xFFFFFFFFu) break;
      probe = Child(entry_, arc + 1);
      continue;
    }
    if (status != SNMP_OK) {
      const std::string where = " (looking for the columns of " + OidFormat(table_) + ")";
      if (SNMP_IS_AGENT_CLASS(status)) {
        Printer::Plain(Printer::ErrorInPacket(status, true, printer_.Name(probe)));
        Printer::Message("table stopped" + where);
        return kExitAgentError;
      }
      client_.ReportFailure(status, "table stopped", where);
      return Client::ExitFor(status);
    }
    if (answer.bindings.empty() || answer.bindings[0].status == SNMP_VB_UNANSWERED) {
      Printer::Message(OidFormat(probe) + ": the agent's answer held no value for it "
                       "(looking for the columns of " + OidFormat(table_) + ")");
      return kExitAgentError;
    }
    const Bound& b = answer.bindings[0];
    if (BoundIsException(b)) break;
    if (!OidHasPrefix(b.name, entry_) || b.name.size() <= entry_.size()) break;
    if (b.name <= probe) {
      Printer::Message("the agent answered " + OidFormat(b.name) + " after " + OidFormat(probe) +
                       ", which does not increase (looking for the columns of " +
                       OidFormat(table_) + ")");
      return kExitAgentError;
    }
    if (b.name.size() == entry_.size() + 1) {
      // An object right under the entry, with no row index: what was
      // given holds objects, not the rows of a table.
      return NotATable();
    }
    const uint32_t arc = b.name[entry_.size()];
    Column c{arc, Child(entry_, arc), Child(entry_, arc)};
    columns_.push_back(c);
    if (arc == 0xFFFFFFFFu) break;
    probe = Child(entry_, arc + 1);
  }
  AddKnownColumns();
  if (columns_.empty()) {
    // Every column that could not be read has been reported already.
    if (worst_ != kExitOk) return worst_;
    // Nothing under it, and no columns the names data knows: as much a
    // table of no rows as anything else, and said as snmptable says it.
    return -1;
  }
  return -1;
}

void TableWalk::AddKnownColumns() {
  const std::vector<const MibObject*> known = MibTableColumns(IndexText(table_));
  if (known.empty()) return;
  const MibObject* entry = MibObjectAt(IndexText(entry_));
  for (const MibObject* c : known) {
    const size_t dot = c->dotted.rfind('.');
    const uint32_t arc = static_cast<uint32_t>(std::stoul(c->dotted.substr(dot + 1)));
    bool shown = false;
    for (const Column& have : columns_) shown = shown || have.arc == arc;
    if (shown) continue;
    // An index object with no cells is one the agent keeps to the names
    // (not-accessible), which snmptable leaves out too.
    if (entry != nullptr &&
        std::find(entry->index.begin(), entry->index.end(), c->name) != entry->index.end()) {
      continue;
    }
    Column column{arc, Child(entry_, arc), Child(entry_, arc)};
    column.done = true;
    columns_.push_back(column);
  }
  std::stable_sort(columns_.begin(), columns_.end(),
                   [](const Column& a, const Column& b) { return a.arc < b.arc; });
}

int TableWalk::NotATable() {
  notATable_ = true;
  std::fflush(stdout);
  std::string text = "Was that a table? ";
  text += printer_.Name(table_);
  Printer::Plain(text);
  return kExitUsage;
}

int TableWalk::StepOver(size_t column) {
  Column& c = columns_[column];
  const OversizeSearch::Outcome o = search_.StepOver(c.prefix, c.cursor);
  if (o.kind == OversizeSearch::Outcome::Kind::kNothingFound) {
    // The column's end, with an oversized object after it, unless other
    // columns have rows past this one: then those rows of this column are
    // what is too big.
    c.done = true;
    if (!(IndexOf(column, c.cursor) < furthest_)) return -1;
    printer_.Skipped(Skip{SkipKind::kRest, c.prefix, c.cursor, 0});
    worst_ = kExitAgentError;
    return -1;
  }
  worst_ = std::max(worst_, kExitAgentError);
  if (o.kind == OversizeSearch::Outcome::Kind::kFailed) {
    c.done = true;
    return Stop(client_.FailureText(o.status) + " (in the rows of " + OidFormat(table_) + ")",
                o.at, Client::ExitFor(o.status));
  }
  if (o.kind == OversizeSearch::Outcome::Kind::kGiveUp) {
    // The rest of the column could not be read; the skip said so.
    c.done = true;
    return -1;
  }
  for (const Oid& name : o.tooBig) {
    if (OidHasPrefix(name, c.prefix) && name.size() > c.prefix.size() && name > c.cursor) {
      KeepTooBig(column, name);
    }
  }
  if (o.fitted) Keep(column, *o.fitted);
  if (!OidHasPrefix(o.resume, c.prefix) || o.resume <= c.cursor) {
    c.done = true;
    return -1;
  }
  c.cursor = o.resume;
  return -1;
}

int TableWalk::Apply(size_t column, const Bound& b) {
  Column& c = columns_[column];
  if (c.done) return -1;
  if (b.status == SNMP_VB_UNANSWERED) {
    printer_.Failure(c.cursor, "the agent's answer held no value for it; rest of the column skipped");
    worst_ = kExitAgentError;
    c.done = true;
    return -1;
  }
  if (BoundIsException(b) || !OidHasPrefix(b.name, c.prefix) || b.name.size() == c.prefix.size()) {
    c.done = true;
    return -1;
  }
  if (b.name <= c.cursor) {
    return Stop("the agent answered " + OidFormat(b.name) + " after " + OidFormat(c.cursor) +
                    ", which does not increase; table stopped",
                c.cursor, kExitAgentError);
  }
  c.cursor = b.name;
  Keep(column, b);
  return -1;
}

int TableWalk::Single(size_t column) {
  Column& c = columns_[column];
  Answer answer;
  const int32_t status = client_.GetNext({c.cursor}, &answer);
  if (status == SNMP_OK) {
    if (answer.bindings.empty()) {
      Bound missing;
      missing.status = SNMP_VB_UNANSWERED;
      return Apply(column, missing);
    }
    return Apply(column, answer.bindings[0]);
  }
  if (TooBig(status)) return StepOver(column);
  if (SNMP_IS_AGENT_CLASS(status)) {
    c.done = true;
    if (status != SNMP_AGENT_ERR_NOSUCHNAME) {
      printer_.Failure(c.cursor, StatusText(status) + "; rest of the column skipped");
      worst_ = kExitAgentError;
    }
    return -1;
  }
  return StopFailure(status, c.cursor);
}

int TableWalk::Round() {
  Flush(false);
  // The columns furthest behind, twenty at most.
  std::vector<size_t> active;
  Index least;
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (columns_[k].done) continue;
    const Index at = IndexOf(k, columns_[k].cursor);
    if (active.empty() || at < least) {
      active.clear();
      least = at;
    }
    if (at == least && active.size() < VSNMP_POLL_MAX_NAMES) active.push_back(k);
  }
  if (active.empty()) return 0;
  if (active.size() == 1 && repetitions_ == 0) return Single(active[0]);

  std::vector<Oid> names;
  for (const size_t k : active) names.push_back(columns_[k].cursor);
  Answer answer;
  int32_t status = SNMP_OK;
  if (repetitions_ != 0) {
    // Rows of the columns; fewer rows while the answer is too big, and a
    // column at a time (by GetNext) when one row is.
    for (uint32_t repetitions = repetitions_;; repetitions /= 2) {
      status = client_.Bulk(names, 0, repetitions, &answer);
      if (!TooBig(status) || repetitions == 1) break;
    }
  } else {
    status = client_.GetNext(names, &answer);
  }
  if (status == SNMP_OK) {
    if (answer.bindings.size() < active.size() && repetitions_ == 0) {
      Bound missing;
      missing.status = SNMP_VB_UNANSWERED;
      answer.bindings.resize(active.size(), missing);
    }
    for (size_t i = 0; i < answer.bindings.size(); ++i) {
      const int stop = Apply(active[i % active.size()], answer.bindings[i]);
      if (stop >= 0) return stop;
    }
    return -1;
  }
  if (TooBig(status)) {
    // Which column's row is too big the answer does not say: one by one.
    for (const size_t k : active) {
      const int stop = Single(k);
      if (stop >= 0) return stop;
    }
    return -1;
  }
  if (SNMP_IS_AGENT_CLASS(status)) {
    // The error answer carries no values: the column it names ends
    // (noSuchName is the end of the agent's tree), the others go again.
    const size_t index = answer.errorIndex;
    if (index < 1 || index > active.size()) {
      return Stop("the agent answered " + StatusText(status) + " for the columns of " +
                      OidFormat(table_),
                  columns_[active[0]].cursor, kExitAgentError);
    }
    Column& c = columns_[active[index - 1]];
    c.done = true;
    if (status != SNMP_AGENT_ERR_NOSUCHNAME) {
      printer_.Failure(c.cursor, StatusText(status) + "; rest of the column skipped");
      worst_ = kExitAgentError;
    }
    return -1;
  }
  return StopFailure(status, columns_[active[0]].cursor);
}

int TableWalk::Walk() {
  if (table_.size() + 2 > kOidMaxArcs) {
    Printer::Message(OidFormat(table_) + ": too long to be a table");
    notATable_ = true;
    return kExitUsage;
  }
  // What the names data knows as something else is no table: nothing is
  // asked, as snmptable asks nothing.
  const MibObject* known = MibObjectAt(IndexText(table_));
  if (known != nullptr && known->kind != "table") return NotATable();
  entry_ = Child(table_, 1);
  const int found = FindColumns();
  if (found >= 0) return found;
  for (;;) {
    const int stop = Round();
    if (stop == 0) break;
    if (stop > 0) return stop;
  }
  Flush(true);
  return worst_;
}

int TableWalk::Run() {
  const int status = Walk();
  if (printer_.json() || notATable_) return status;
  // What was read, in the layout: the table up to a failure, too.
  grid_.title = printer_.Name(table_);
  SnmpOid entry{};
  const bool named = OidToRecord(entry_, &entry);
  for (const Column& c : columns_) {
    grid_.columns.push_back(named && c.arc <= 0xFFFF
                                ? printer_.ColumnName(entry, static_cast<uint16_t>(c.arc))
                                : std::to_string(c.arc));
  }
  if (!columns_.empty() || status == kExitOk) {
    const std::string text = TableText(grid_, layout_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int CommandTable(Client& client, Printer& printer, const Oid& table, uint32_t repetitions,
                 const TableLayoutOptions& layout) {
  TableWalk walk(client, printer, table, repetitions, layout);
  return walk.Run();
}

}  // namespace vsnmp::tool
