// The tool's commands, each returning the exit status.
#ifndef VANTSNMP_TOOLS_VSNMP_COMMANDS_H
#define VANTSNMP_TOOLS_VSNMP_COMMANDS_H

#include <string>
#include <vector>

#include <vantsnmp.h>
#include "vsnmp/client.h"
#include "vsnmp/output.h"

namespace vsnmp::tool {

int CommandGet(Client& client, Printer& printer, const std::vector<SnmpOid>& names,
               bool next, SnmpPdu* pdu);
// pdu holds the bindings to set.
int CommandSet(Client& client, Printer& printer, SnmpPdu* pdu);
int CommandTable(Client& client, Printer& printer, const SnmpOid& table, SnmpPdu* pdu);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_COMMANDS_H
