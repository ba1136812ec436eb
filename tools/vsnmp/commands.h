// The tool's commands, each returning the exit status.
#ifndef VANTSNMP_TOOLS_VSNMP_COMMANDS_H
#define VANTSNMP_TOOLS_VSNMP_COMMANDS_H

#include <string>
#include <vector>

#include "common/oid_text.h"
#include "vsnmp/client.h"
#include "vsnmp/output.h"
#include "vsnmp/table_layout.h"

namespace vsnmp::tool {

int CommandGet(Client& client, Printer& printer, const std::vector<Oid>& names, bool next);
// names[i] set to values[i], in one request.
int CommandSet(Client& client, Printer& printer, const std::vector<Oid>& names,
               const std::vector<VsnmpPollValue>& values);
// One GetBulk of the names (at most twenty), the first nonRepeaters of them
// asked once, the rest up to maxRepetitions times.
int CommandBulkGet(Client& client, Printer& printer, const std::vector<Oid>& names,
                   uint32_t nonRepeaters, uint32_t maxRepetitions);
// repetitions: 0 walks by GetNext, else by GetBulk of so many rows.
int CommandTable(Client& client, Printer& printer, const Oid& table, uint32_t repetitions,
                 const TableLayoutOptions& layout);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_COMMANDS_H
