// The exit statuses of vsnmp, in the order of net-snmp's tools, so that a
// script written for snmpget or snmpwalk reads ours the same way.
#ifndef VANTSNMP_TOOLS_VSNMP_EXIT_STATUS_H
#define VANTSNMP_TOOLS_VSNMP_EXIT_STATUS_H

namespace vsnmp::tool {

// The one-agent commands (get, getnext, set, walk, table).
constexpr int kExitOk = 0;
// No answer ("Timeout: No Response from HOST."), or a request that could
// not be sent at all: the agent said nothing.
constexpr int kExitNoResponse = 1;
// Bad usage, as net-snmp's tools count it: nothing was sent.
constexpr int kExitUsage = 1;
// The agent answered with an error ("Error in packet"); also a walk or a
// table that could not show all the agent answered.
constexpr int kExitAgentError = 2;

// vsnmp poll counts a fleet: 0 every target answered without error, 1
// some did not answer or could not be polled, 2 all answered but some with
// an agent's error. Its bad usage keeps a status of its own, since 1
// already says that targets went unanswered.
constexpr int kExitPollAllAnswered = 0;
constexpr int kExitPollSomeNot = 1;
// Every target answered, some with an error of the agent's: the agents
// were reached, so a fault of theirs (a wrong OID, a community without
// the view) reads apart from one of the network or of this host.
constexpr int kExitPollAgentError = 2;
constexpr int kExitPollUsage = 3;

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_EXIT_STATUS_H
