// table: the columns of a table's entry walked side by side, twenty
// columns per GetNext request, and printed as one row per index.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/oid_text.h"
#include "common/status_text.h"
#include "common/value_text.h"
#include "vsnmp/commands.h"

namespace vsnmp::tool {

namespace {

struct Column {
  uint16_t arc;
  SnmpOid prefix;  // entry.arc
  SnmpOid cursor;  // the last name met in this column
  bool done = false;
};

using Index = std::vector<uint16_t>;

struct Cell {
  SnmpVarBind vb;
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
std::string CellText(const SnmpVarBind& vb) {
  const std::string text = ValueText(vb);
  const std::string word = ValueTypeWord(vb) + ": ";
  return text.compare(0, word.size(), word) == 0 ? text.substr(word.size()) : text;
}

}  // namespace

int CommandTable(Client& client, Printer& printer, const SnmpOid& table, SnmpPdu* pdu) {
  if (table.count >= SNMP_MAX_SUBIDS - 2) {
    Printer::Message(OidFormat(table) + ": too long to be a table");
    return kExitUsage;
  }
  SnmpOid entry = table;
  entry.subIds[entry.count++] = 1;

  // The columns: from the entry, each GetNext lands in the next column
  // that has a row.
  std::vector<Column> columns;
  int worst = kExitOk;
  SnmpOid probe = entry;
  for (;;) {
    const int32_t status = client.GetNext({probe}, pdu);
    if (status == SNMP_AGENT_ERR_NOSUCHNAME) break;
    if (status != SNMP_OK) {
      Printer::Message((SNMP_IS_AGENT_CLASS(status) ? StatusText(status)
                                                    : client.FailureText(status)) +
                       " (looking for the columns of " + OidFormat(table) + ")");
      return SNMP_IS_AGENT_CLASS(status) ? kExitAgentError : Client::ExitFor(status);
    }
    const SnmpVarBind& vb = pdu->varBinds[0];
    // A name cut back to the entry itself means the next column's arc is
    // what is too wide, and so are all the columns after it. This comes
    // before the end test below, which would take it for the table's end.
    // A cut name that still holds the column's arc names the column; only
    // its rows' indexes are too wide.
    if (vb.status == SNMP_ERR_WIDENAME && vb.name.count == entry.count &&
        OidHasPrefix(vb.name, entry)) {
      Printer::Message("skipped the columns of " + OidFormat(entry) +
                       " after " + OidFormat(probe) + ": arcs above 65535");
      worst = kExitAgentError;
      break;
    }
    if (!OidHasPrefix(vb.name, entry) || vb.name.count <= entry.count) break;
    const uint16_t arc = vb.name.subIds[entry.count];
    Column c{arc, entry, entry};
    c.prefix.subIds[c.prefix.count++] = arc;
    c.cursor = c.prefix;
    columns.push_back(c);
    if (arc == 0xFFFF) break;
    probe = entry;
    probe.subIds[probe.count++] = static_cast<uint16_t>(arc + 1);
  }
  if (columns.empty()) {
    // Every column too wide to name has been reported already.
    if (worst != kExitOk) return worst;
    Printer::Message("no rows under " + OidFormat(table) + " (give a table such as ifTable, not its entry)");
    return worst == kExitOk ? kExitAgentError : worst;
  }

  std::map<Index, std::map<uint16_t, Cell>> rows;
  for (;;) {
    std::vector<Column*> active;
    for (Column& c : columns) {
      if (!c.done) active.push_back(&c);
      if (active.size() == SNMP_MAX_VARBINDS) break;
    }
    if (active.empty()) break;
    std::vector<SnmpOid> names;
    for (const Column* c : active) names.push_back(c->cursor);
    const int32_t status = client.GetNext(names, pdu);
    if (SNMP_IS_AGENT_CLASS(status) && status != SNMP_AGENT_ERR_TOOBIG) {
      // The error answer carries no values: the column it names ends
      // (noSuchName is the end of the agent's tree), the others go again.
      const size_t index = pdu->errorIndex;
      if (index < 1 || index > active.size()) {
        Printer::Message("the agent answered " + StatusText(status) + " for the columns of " +
                         OidFormat(table));
        return kExitAgentError;
      }
      active[index - 1]->done = true;
      if (status != SNMP_AGENT_ERR_NOSUCHNAME) {
        printer.Failure(active[index - 1]->cursor, StatusText(status));
        worst = kExitAgentError;
      }
      continue;
    }
    if (status != SNMP_OK) {
      if ((status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG ||
           status == SNMP_ERR_MULTITOOBIG) && active.size() == 1) {
        printer.Failure(active[0]->cursor,
                        "the next row's answer is larger than 1024 bytes; rest of the column skipped");
        active[0]->done = true;
        worst = kExitAgentError;
        continue;
      }
      if (status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG ||
          status == SNMP_ERR_MULTITOOBIG) {
        // Ask the columns of this round one by one instead: mark all but
        // the first as waiting by walking them singly next time.
        Column* first = active[0];
        const int32_t single = client.GetNext({first->cursor}, pdu);
        if (single != SNMP_OK) {
          printer.Failure(first->cursor, client.FailureText(single));
          first->done = true;
          worst = kExitAgentError;
          continue;
        }
        active.resize(1);
      } else {
        Printer::Message(client.FailureText(status) + " (in the rows of " + OidFormat(table) + ")");
        return Client::ExitFor(status);
      }
    }
    for (size_t k = 0; k < active.size(); ++k) {
      Column& c = *active[k];
      const SnmpVarBind& vb = pdu->varBinds[k];
      if (vb.status == SNMP_VB_UNANSWERED) {
        printer.Failure(c.cursor, "the agent's answer held no value for it; rest of the column skipped");
        worst = kExitAgentError;
        c.done = true;
        continue;
      }
      // A cut name that holds the column's prefix: the next row's index is
      // what is too wide. One shorter than the prefix lies past the column
      // (a wider column, reported when the columns were found, or past the
      // table), so the column simply ends.
      if (vb.status == SNMP_ERR_WIDENAME && OidHasPrefix(vb.name, c.prefix)) {
        Printer::Message("skipped the rest of column " + OidFormat(c.prefix) +
                         ": indexes with an arc above 65535");
        worst = kExitAgentError;
        c.done = true;
        continue;
      }
      if (!OidHasPrefix(vb.name, c.prefix) || vb.name.count == c.prefix.count) {
        c.done = true;
        continue;
      }
      if (OidOrder(vb.name, c.cursor) <= 0) {
        Printer::Message("the agent answered " + OidFormat(vb.name) + " after " +
                         OidFormat(c.cursor) + ", which does not increase");
        return kExitAgentError;
      }
      c.cursor = vb.name;
      // The JSON printer says so itself as it prints the binding.
      if (vb.status == SNMP_ERR_WIDEVALUE && !printer.json()) {
        Printer::Message(OidFormat(vb.name) + ": the value has an arc above 65535; shown cut");
        worst = kExitAgentError;
      }
      Index index(vb.name.subIds + c.prefix.count, vb.name.subIds + vb.name.count);
      rows[index][c.arc].vb = vb;
    }
  }

  if (printer.json()) {
    for (const auto& [index, cells] : rows) {
      for (const auto& [arc, cell] : cells) printer.Binding(cell.vb);
    }
  } else {
    std::string header = "index";
    for (const Column& c : columns) header += " | " + std::to_string(c.arc);
    std::printf("%s\n", header.c_str());
    for (const auto& [index, cells] : rows) {
      std::string line = IndexText(index);
      for (const Column& c : columns) {
        const auto it = cells.find(c.arc);
        line += " | " + (it == cells.end() ? std::string("-") : CellText(it->second.vb));
      }
      std::printf("%s\n", line.c_str());
    }
  }
  return worst;
}

}  // namespace vsnmp::tool
