// Prometheus's promtool, Debian's prometheus package, as an independent
// reader of the exposition format vsnmp poll writes.
#ifndef VANTSNMP_TESTS_COMMON_PROMTOOL_H
#define VANTSNMP_TESTS_COMMON_PROMTOOL_H

#include <string>

#include "tests/common/run_program.h"

namespace vsnmp::testkit {

// Whether promtool is on the PATH: the tests that need it skip without.
bool PromtoolFound();

// "promtool check metrics" of text: exit code 0 when it parses and its
// lint finds nothing (3 for lint problems, 1 for a parse error), with
// what promtool said in out.
ProgramResult PromtoolCheck(const std::string& text);

}  // namespace vsnmp::testkit

#endif  // VANTSNMP_TESTS_COMMON_PROMTOOL_H
