// vsnmp poll: many agents at once through the fleet poller
// (vantsnmp_poll.h), one result line per agent as each completes.
#ifndef VANTSNMP_TOOLS_VSNMP_POLL_H
#define VANTSNMP_TOOLS_VSNMP_POLL_H

namespace vsnmp::tool {

// argv[0] is "poll"; returns the exit status: 0 when every agent answered,
// 1 when some did not, 3 for bad usage.
int PollMain(int argc, char** argv);

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_POLL_H
