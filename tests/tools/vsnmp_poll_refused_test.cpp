// vsnmp poll against an agent whose answers the poller must refuse whole:
// a walk step naming an arc above 32 bits (once a crash of any program that
// walked), and a Get whose first value is an empty identifier (once a
// result with its second binding lost). Each is retried, then reported as
// not answering; nothing crashes and no binding goes missing quietly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/answer_bytes.h"
#include "tests/common/loopback_peer.h"
#include "tests/common/run_program.h"

#ifndef VSNMP_PROGRAM
#error "VSNMP_PROGRAM must name the built vsnmp"
#endif

namespace vsnmp {
namespace {

using testkit::Bytes;
using testkit::Cat;
using testkit::Tlv;

Bytes Response(const std::vector<Bytes>& bindings) { return testkit::Response(0, bindings); }

Bytes VarBind(const Bytes& name, const Bytes& value) { return Tlv(0x30, Cat({Tlv(0x06, name), value})); }

// 1.3.6.1.2.1.2.2.1.2 (ifDescr) and its row 1.
const Bytes kIfDescr = {0x2B, 6, 1, 2, 1, 2, 2, 1, 2};
const Bytes kIfDescr1 = {0x2B, 6, 1, 2, 1, 2, 2, 1, 2, 1};
// The same column with a last sub-identifier of 2^32 and more.
const Bytes kWide = {0x2B, 6, 1, 2, 1, 2, 2, 1, 2, 0x90, 0x80, 0x80, 0x80, 0x00};

class PollRefused : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ::testing::TempDir() + "vsnmp_poll_refused_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override { std::remove(file_.c_str()); }

  testkit::ProgramResult Poll(uint16_t port, std::vector<std::string> args) {
    std::ofstream(file_) << "127.0.0.1:" << port << "\n";
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-q", "-f", file_, "--tries", "2",
                               "--retries", "0", "--short-wait", "100"});
    return testkit::RunProgram(args);
  }

  std::string file_;
};

TEST_F(PollRefused, WalkStepWithAnArcAbove32Bits) {
  testkit::ScriptedAgent agent([](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                  const SnmpPdu&, int index) {
    const Bytes& name = index == 0 ? kIfDescr1 : kWide;
    self.Reply(in, testkit::WithRequestIdOf(Response({VarBind(name, Tlv(0x04, {'e'}))}),
                                            in.bytes));
  });
  const auto r = Poll(agent.port(), {"--walk", "1.3.6.1.2.1.2.2.1.2"});
  // -1 is a death by signal: the crash this guards against.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // The first row, then the refused step asked twice and not answered.
  EXPECT_NE(r.out.find(".1.3.6.1.2.1.2.2.1.2.1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("4294967296"), std::string::npos) << r.out;
  EXPECT_EQ(agent.Count(), 3);
}

TEST_F(PollRefused, GetWithAnEmptyIdentifierValue) {
  testkit::ScriptedAgent agent([](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                  const SnmpPdu&, int) {
    const Bytes sysDescr = {0x2B, 6, 1, 2, 1, 1, 1, 0};
    const Bytes sysName = {0x2B, 6, 1, 2, 1, 1, 5, 0};
    self.Reply(in, testkit::WithRequestIdOf(
                       Response({VarBind(sysDescr, Tlv(0x06, {})),
                                 VarBind(sysName, Tlv(0x04, {'n'}))}),
                       in.bytes));
  });
  const auto r = Poll(agent.port(), {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"});
  // -1 is a death by signal: the crash this guards against.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out.find("\"status\":\"ok\""), std::string::npos) << r.out;
  EXPECT_EQ(agent.Count(), 2);
}

}  // namespace
}  // namespace vsnmp
