// Every status code of the library and of the poller in words, for
// messages: one table, so a code is never shown bare.
#ifndef VANTSNMP_TOOLS_COMMON_STATUS_TEXT_H
#define VANTSNMP_TOOLS_COMMON_STATUS_TEXT_H

#include <cstdint>
#include <string>

namespace vsnmp::tool {

// "noSuchName", "answer larger than 1024 bytes", ...; an agent error the
// table does not name reads "agent error N", any other code "status 0xNNNN".
std::string StatusText(int32_t status);

// StatusText for a result of the fleet poller (vantsnmp_poll.h), whose
// limits are not the library's: SNMP_ERR_TOOBIG there is an answer larger
// than the poller reads (VSNMP_POLL_MAX_ANSWER bytes).
std::string PollStatusText(int32_t status);

// The "Reason: " of an agent's error-status (SNMP_AGENT_ERR_BASE + N) in
// net-snmp's own words, so that a message reads as snmpget's does:
// "(noSuchName) There is no such variable name in this MIB.". A status
// past SNMPv2c's reads "Unknown Error", as net-snmp's does.
std::string NetSnmpReason(int32_t status);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_COMMON_STATUS_TEXT_H
