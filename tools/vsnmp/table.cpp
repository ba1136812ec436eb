// table: the columns of a table's entry walked side by side, twenty
// columns per GetNext request, and printed as one row per index.
//
// A row is printed as soon as every column has passed its index, so the
// output starts with the first row and what is held stays small: only the
// columns furthest behind are asked for their next row, which leaves each
// column at most one cell ahead of the last row printed. A failure keeps
// what was printed and says where the table stopped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"
#include "vsnmp/commands.h"
#include "vsnmp/walk.h"

namespace vsnmp::tool {

namespace {

constexpr char kTooBigText[] = "answer larger than 1024 bytes";

struct Column {
  uint16_t arc;
  SnmpOid prefix;  // entry.arc
  SnmpOid cursor;  // the last name met in this column
  bool done = false;
};

using Index = std::vector<uint16_t>;

// A cell waiting for the rest of its row: the binding without the
// record's full value field, of which it keeps the bytes received.
struct Cell {
  bool tooBig = false;
  uint32_t intValue = 0;
  int32_t status = SNMP_OK;
  uint16_t valueLen = 0;
  uint8_t valueType = 0;
  uint8_t ipAddr[4] = {};
  SnmpOid name{};
  SnmpOid oidValue{};
  std::string text;
};

std::string IndexText(const Index& index) {
  std::string out;
  for (size_t i = 0; i < index.size(); ++i) {
    if (i != 0) out += '.';
    out += std::to_string(index[i]);
  }
  return out;
}

// The value of a cell without its type word.
std::string CellText(const Printer& printer, const SnmpVarBind& vb) {
  const std::string text = printer.Value(vb);
  const std::string word = ValueTypeWord(vb) + ": ";
  return text.compare(0, word.size(), word) == 0 ? text.substr(word.size()) : text;
}

bool TooBig(int32_t status) {
  return status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG ||
         status == SNMP_ERR_MULTITOOBIG;
}

class TableWalk {
 public:
  TableWalk(Client& client, Printer& printer, const SnmpOid& table, SnmpPdu* pdu)
      : client_(client), printer_(printer), table_(table), pdu_(pdu),
        scratch_(new SnmpVarBind) {}

  int Run();

 private:
  // Returns -1 to go on to the rows, or the exit status.
  int FindColumns();
  // One round: the columns furthest behind, their next rows. Returns -1 to
  // go on, 0 when every column is done, or the exit status to stop with.
  int Round();
  // GetNext of one column alone. -1 to go on, or the exit status.
  int Single(size_t column);
  // The answer for a column; -1 to go on, or the exit status.
  int Apply(size_t column, const SnmpVarBind& vb);
  // The GetNext from the column's cursor answered too big.
  int StepOver(size_t column);

  void Keep(size_t column, const SnmpVarBind& vb);
  void KeepTooBig(size_t column, const SnmpOid& name);
  // Prints the rows every column has passed; all of them at the end.
  void Flush(bool all);
  void PrintRow(const Index& index, const std::map<size_t, Cell>& cells);
  Index IndexOf(size_t column, const SnmpOid& name) const;
  // Where a table that stops short stopped, for its message.
  std::string Where(const SnmpOid& at) const;
  int Stop(const std::string& text, const SnmpOid& at, int exit);
  // A failure that is not the agent's error, in the words Client reports it.
  int StopFailure(int32_t status, const SnmpOid& at);

  Client& client_;
  Printer& printer_;
  SnmpOid table_;
  SnmpOid entry_{};
  SnmpPdu* pdu_;
  std::unique_ptr<SnmpVarBind> scratch_;
  std::vector<Column> columns_;
  std::map<Index, std::map<size_t, Cell>> pending_;
  long rows_ = 0;
  Index lastRow_;
  Index furthest_;  // the greatest index any column has met
  int worst_ = kExitOk;
};

Index TableWalk::IndexOf(size_t column, const SnmpOid& name) const {
  const SnmpOid& prefix = columns_[column].prefix;
  return Index(name.subIds + prefix.count, name.subIds + name.count);
}

void TableWalk::Keep(size_t column, const SnmpVarBind& vb) {
  Cell cell;
  cell.intValue = vb.intValue;
  cell.status = vb.status;
  cell.valueLen = vb.valueLen;
  cell.valueType = vb.valueType;
  std::memcpy(cell.ipAddr, vb.ipAddr, sizeof cell.ipAddr);
  cell.name = vb.name;
  cell.oidValue = vb.oidValue;
  const size_t size = vb.valueLen < SNMP_VALUE_TEXT_SIZE ? vb.valueLen : SNMP_VALUE_TEXT_SIZE - 1;
  cell.text.assign(vb.valueText, size);
  const Index index = IndexOf(column, vb.name);
  if (furthest_ < index) furthest_ = index;
  pending_[index][column] = std::move(cell);
}

void TableWalk::KeepTooBig(size_t column, const SnmpOid& name) {
  Cell cell;
  cell.tooBig = true;
  cell.name = name;
  const Index index = IndexOf(column, name);
  if (furthest_ < index) furthest_ = index;
  pending_[index][column] = std::move(cell);
}

void TableWalk::PrintRow(const Index& index, const std::map<size_t, Cell>& cells) {
  std::string line = IndexText(index);
  for (size_t k = 0; k < columns_.size(); ++k) {
    const auto it = cells.find(k);
    if (it == cells.end()) {
      line += " | -";
      continue;
    }
    const Cell& cell = it->second;
    if (cell.tooBig) {
      if (printer_.json()) {
        printer_.Failure(cell.name, kTooBigText);
      }
      line += " | (too big)";
      continue;
    }
    SnmpVarBind& vb = *scratch_;
    std::memset(&vb, 0, sizeof vb);
    vb.intValue = cell.intValue;
    vb.status = cell.status;
    vb.valueLen = cell.valueLen;
    vb.valueType = cell.valueType;
    std::memcpy(vb.ipAddr, cell.ipAddr, sizeof vb.ipAddr);
    vb.name = cell.name;
    vb.oidValue = cell.oidValue;
    std::memcpy(vb.valueText, cell.text.data(), cell.text.size());
    if (printer_.json()) {
      printer_.Binding(vb);
    } else {
      line += " | " + CellText(printer_, vb);
      printer_.Count(1);
    }
  }
  if (!printer_.json()) std::printf("%s\n", line.c_str());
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

std::string TableWalk::Where(const SnmpOid& at) const {
  std::string text = " (at " + OidFormat(at) + "; " + std::to_string(rows_) +
                     (rows_ == 1 ? " row" : " rows") + " printed";
  if (rows_ > 0) text += ", the last " + IndexText(lastRow_);
  if (!pending_.empty()) text += "; the rows after it are not complete and not shown";
  return text + ")";
}

int TableWalk::Stop(const std::string& text, const SnmpOid& at, int exit) {
  Flush(false);
  Printer::Message(text + Where(at));
  return exit;
}

int TableWalk::StopFailure(int32_t status, const SnmpOid& at) {
  Flush(false);
  client_.ReportFailure(status, "table stopped",
                        " in the rows of " + OidFormat(table_) + Where(at));
  return Client::ExitFor(status);
}

int TableWalk::FindColumns() {
  // The columns: from the entry, each GetNext lands in the next column
  // that has a row.
  SnmpOid probe = entry_;
  for (;;) {
    const int32_t status = client_.GetNext({probe}, pdu_);
    if (status == SNMP_AGENT_ERR_NOSUCHNAME) break;
    if (TooBig(status) && status != SNMP_ERR_MULTITOOBIG) {
      // The first row of the next column is too big: named and held as
      // a cell of its own; its name says which column it is in.
      SnmpOid resume{};
      bool fitted = false;
      std::vector<SnmpOid> named;
      Walker walker(client_, printer_, pdu_);
      const int stop = walker.StepOverTooBig(entry_, probe, &resume, &fitted, &named);
      // Nothing answered under the entry after the last column: the
      // table ends there, and an oversized object follows it.
      if (stop == Walker::kNothingFound) break;
      worst_ = std::max(worst_, kExitAgentError);
      if (stop >= 0) {
        if (stop != kExitAgentError) return stop;
        break;
      }
      if (resume.count < entry_.count + 2) break;
      const uint16_t arc = resume.subIds[entry_.count];
      Column c{arc, entry_, entry_};
      c.prefix.subIds[c.prefix.count++] = arc;
      c.cursor = resume;
      columns_.push_back(c);
      const size_t k = columns_.size() - 1;
      for (const SnmpOid& name : named) {
        if (OidHasPrefix(name, c.prefix) && name.count > c.prefix.count) KeepTooBig(k, name);
      }
      if (fitted) Keep(k, pdu_->varBinds[0]);
      if (arc == 0xFFFF) break;
      probe = entry_;
      probe.subIds[probe.count++] = static_cast<uint16_t>(arc + 1);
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
    const SnmpVarBind& vb = pdu_->varBinds[0];
    if (vb.status == SNMP_VB_UNANSWERED) {
      Printer::Message(OidFormat(probe) + ": the agent's answer held no value for it "
                       "(looking for the columns of " + OidFormat(table_) + ")");
      return kExitAgentError;
    }
    if (IsException(vb)) break;
    // A name cut back to the entry itself means the next column's arc is
    // what is too wide, and so are all the columns after it. This comes
    // before the end test below, which would take it for the table's end.
    // A cut name that still holds the column's arc names the column; only
    // its rows' indexes are too wide.
    if (vb.status == SNMP_ERR_WIDENAME && vb.name.count == entry_.count &&
        OidHasPrefix(vb.name, entry_)) {
      Printer::Message("skipped the columns of " + OidFormat(entry_) +
                       " after " + OidFormat(probe) + ": arcs above 65535");
      worst_ = kExitAgentError;
      break;
    }
    if (!OidHasPrefix(vb.name, entry_) || vb.name.count <= entry_.count) break;
    if (OidOrder(vb.name, probe) <= 0) {
      Printer::Message("the agent answered " + OidFormat(vb.name) + " after " +
                       OidFormat(probe) + ", which does not increase (looking for the "
                       "columns of " + OidFormat(table_) + ")");
      return kExitAgentError;
    }
    if (vb.name.count == entry_.count + 1) {
      // An object right under the entry, with no row index: what was
      // given holds objects, not the rows of a table.
      const std::string given = OidFormat(table_);
      std::string text;
      if (vb.name.subIds[vb.name.count - 1] == 0) {
        text = given + " holds single objects such as " + OidFormat(vb.name) +
               ", not a table: walk it instead";
      } else if (table_.subIds[table_.count - 1] == 1 && table_.count > 1) {
        SnmpOid up = table_;
        --up.count;
        text = given + " is a table's entry, not a table: give the table, " + OidFormat(up);
      } else {
        text = given + " is not a table: " + OidFormat(vb.name) +
               " has no row index (give a table such as ifTable)";
      }
      Printer::Message(text);
      return kExitAgentError;
    }
    const uint16_t arc = vb.name.subIds[entry_.count];
    Column c{arc, entry_, entry_};
    c.prefix.subIds[c.prefix.count++] = arc;
    c.cursor = c.prefix;
    columns_.push_back(c);
    if (arc == 0xFFFF) break;
    probe = entry_;
    probe.subIds[probe.count++] = static_cast<uint16_t>(arc + 1);
  }
  if (columns_.empty()) {
    // Every column too wide to name has been reported already.
    if (worst_ != kExitOk) return worst_;
    Printer::Message("no rows under " + OidFormat(table_) +
                     " (give a table such as ifTable, not its entry)");
    return kExitAgentError;
  }
  return -1;
}

int TableWalk::StepOver(size_t column) {
  Column& c = columns_[column];
  SnmpOid resume{};
  bool fitted = false;
  std::vector<SnmpOid> named;
  Walker walker(client_, printer_, pdu_);
  const int stop = walker.StepOverTooBig(c.prefix, c.cursor, &resume, &fitted, &named);
  if (stop == Walker::kNothingFound) {
    // The column's end, with an oversized object after it, unless other
    // columns have rows past this one: then those rows of this column are
    // what is too big.
    c.done = true;
    if (!(IndexOf(column, c.cursor) < furthest_)) return -1;
    Printer::Message("skipped the rest of column " + OidFormat(c.prefix) + " after " +
                     OidFormat(c.cursor) + ": answers larger than 1024 bytes");
    worst_ = kExitAgentError;
    return -1;
  }
  worst_ = std::max(worst_, kExitAgentError);
  if (stop >= 0) {
    // The rest of the column could not be read; the message said so.
    c.done = true;
    return stop == kExitAgentError ? -1 : stop;
  }
  for (const SnmpOid& name : named) {
    if (OidHasPrefix(name, c.prefix) && name.count > c.prefix.count &&
        OidOrder(name, c.cursor) > 0) {
      KeepTooBig(column, name);
    }
  }
  if (fitted) Keep(column, pdu_->varBinds[0]);
  if (!OidHasPrefix(resume, c.prefix) || OidOrder(resume, c.cursor) <= 0) {
    c.done = true;
    return -1;
  }
  c.cursor = resume;
  return -1;
}

int TableWalk::Apply(size_t column, const SnmpVarBind& vb) {
  Column& c = columns_[column];
  if (vb.status == SNMP_VB_UNANSWERED) {
    printer_.Failure(c.cursor, "the agent's answer held no value for it; rest of the column skipped");
    worst_ = kExitAgentError;
    c.done = true;
    return -1;
  }
  if (IsException(vb)) {
    c.done = true;
    return -1;
  }
  // A cut name that holds the column's prefix: the next row's index is
  // what is too wide. One shorter than the prefix lies past the column
  // (a wider column, reported when the columns were found, or past the
  // table), so the column simply ends.
  if (vb.status == SNMP_ERR_WIDENAME && OidHasPrefix(vb.name, c.prefix)) {
    Printer::Message("skipped the rest of column " + OidFormat(c.prefix) +
                     ": indexes with an arc above 65535");
    worst_ = kExitAgentError;
    c.done = true;
    return -1;
  }
  if (!OidHasPrefix(vb.name, c.prefix) || vb.name.count == c.prefix.count) {
    c.done = true;
    return -1;
  }
  if (OidOrder(vb.name, c.cursor) <= 0) {
    return Stop("the agent answered " + OidFormat(vb.name) + " after " + OidFormat(c.cursor) +
                    ", which does not increase; table stopped",
                c.cursor, kExitAgentError);
  }
  c.cursor = vb.name;
  // The JSON printer says so itself as it prints the binding.
  if (vb.status == SNMP_ERR_WIDEVALUE && !printer_.json()) {
    Printer::Message(OidFormat(vb.name) + ": the value has an arc above 65535; shown cut");
  }
  if (vb.status == SNMP_ERR_WIDEVALUE) worst_ = kExitAgentError;
  Keep(column, vb);
  return -1;
}

int TableWalk::Single(size_t column) {
  Column& c = columns_[column];
  const int32_t status = client_.GetNext({c.cursor}, pdu_);
  if (status == SNMP_OK) return Apply(column, pdu_->varBinds[0]);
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
    if (at == least && active.size() < SNMP_MAX_VARBINDS) active.push_back(k);
  }
  if (active.empty()) return 0;
  if (active.size() == 1) return Single(active[0]);

  std::vector<SnmpOid> names;
  for (const size_t k : active) names.push_back(columns_[k].cursor);
  const int32_t status = client_.GetNext(names, pdu_);
  if (status == SNMP_OK) {
    for (size_t i = 0; i < active.size(); ++i) {
      const int stop = Apply(active[i], pdu_->varBinds[i]);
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
    const size_t index = pdu_->errorIndex;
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

int TableWalk::Run() {
  if (table_.count >= SNMP_MAX_SUBIDS - 2) {
    Printer::Message(OidFormat(table_) + ": too long to be a table");
    return kExitUsage;
  }
  entry_ = table_;
  entry_.subIds[entry_.count++] = 1;
  const int found = FindColumns();
  if (found >= 0) return found;

  if (!printer_.json()) {
    std::string header = "index";
    for (const Column& c : columns_) header += " | " + printer_.ColumnName(entry_, c.arc);
    std::printf("%s\n", header.c_str());
  }
  for (;;) {
    const int stop = Round();
    if (stop == 0) break;
    if (stop > 0) return stop;
  }
  Flush(true);
  return worst_;
}

}  // namespace

int CommandTable(Client& client, Printer& printer, const SnmpOid& table, SnmpPdu* pdu) {
  TableWalk walk(client, printer, table, pdu);
  return walk.Run();
}

}  // namespace vsnmp::tool
