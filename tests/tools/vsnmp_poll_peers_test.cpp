// vsnmp poll -v2c against agents written on other SNMP stacks, started by
// the test: one on pysnmp (Debian's python3-pysnmp4) and one on npm's
// net-snmp package. Both serve the same few objects (see
// tests/tools/agents/): a Counter64 above 2^32, a string longer than a
// library record holds, a negative INTEGER, and what gives each of the
// three exception values. A peer that cannot be loaded is skipped, with
// the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/peer_process.h"
#include "tests/common/run_program.h"
#include "tests/common/snmpd_process.h"

#if defined(VSNMP_PROGRAM) && defined(VSNMP_PEER_AGENTS) && defined(VSNMP_NPM_DIR)

namespace {

using vsnmp::testkit::Lines;
using vsnmp::testkit::PeerProcess;
using vsnmp::testkit::ProgramResult;
using vsnmp::testkit::RunProgram;
using Clock = std::chrono::steady_clock;

const char kCommunity[] = "peer-v2c";
const std::string kSubtree = ".1.3.6.1.4.1.32473.7";
const std::string kLongText = [] {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "abcdefghij";
  return text;
}();

// How to start a peer on a port; "" from a step that finds it missing,
// with *why saying what is.
struct Peer {
  const char* name;
  std::vector<std::string> (*argv)(uint16_t port, std::string* why);
};

std::vector<std::string> PysnmpArgv(uint16_t port, std::string* why) {
  const ProgramResult probe = RunProgram({"/usr/bin/python3", "-c", "import pysnmp"});
  if (probe.exitCode != 0) {
    *why = "pysnmp cannot be imported by /usr/bin/python3 (Debian package python3-pysnmp4)";
    return {};
  }
  return {"/usr/bin/python3", std::string(VSNMP_PEER_AGENTS) + "/pysnmp_agent.py",
          std::to_string(port), kCommunity};
}

// The package is installed into the build folder once, by scripts/test or
// here; flock keeps tests run side by side from installing it together.
std::vector<std::string> NodeArgv(uint16_t port, std::string* why) {
  const std::string dir = VSNMP_NPM_DIR;
  const std::string modules = dir + "/node_modules";
  if (RunProgram({"/bin/sh", "-c", "command -v node npm flock"}).exitCode != 0) {
    *why = "node, npm or flock is not installed";
    return {};
  }
  if (access((modules + "/net-snmp/package.json").c_str(), R_OK) != 0) {
    const ProgramResult npm =
        RunProgram({"/bin/sh", "-c",
                    "mkdir -p \"$0\" && flock \"$0/.lock\" npm install --no-audit --no-fund "
                    "--prefix \"$0\" net-snmp",
                    dir});
    if (access((modules + "/net-snmp/package.json").c_str(), R_OK) != 0) {
      *why = "npm could not install net-snmp (no registry?): " + npm.err.substr(0, 300);
      return {};
    }
  }
  const ProgramResult node = RunProgram({"/bin/sh", "-c", "command -v node"});
  std::string program = node.out.substr(0, node.out.find('\n'));
  return {program, std::string(VSNMP_PEER_AGENTS) + "/netsnmp_node_agent.js", modules,
          std::to_string(port), kCommunity};
}

const Peer kPeers[] = {{"pysnmp", PysnmpArgv}, {"npm_net_snmp", NodeArgv}};

void PrintTo(const Peer& peer, std::ostream* out) { *out << peer.name; }

class VsnmpPollPeer : public testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    file_ = testing::TempDir() + "vsnmp_poll_peer_" + GetParam().name + "_" +
            std::to_string(getpid()) + ".txt";
    // The free port may be taken again before the peer binds it: try afresh.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const uint16_t port = vsnmp::testkit::FreeLoopbackPort();
      ASSERT_NE(0, port);
      std::string why;
      const std::vector<std::string> argv = GetParam().argv(port, &why);
      if (argv.empty()) GTEST_SKIP() << GetParam().name << ": " << why;
      peer_ = std::make_unique<PeerProcess>(argv);
      target_ = "127.0.0.1:" + std::to_string(port);
      std::ofstream(file_) << target_ << "\n";
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < until && peer_->Running()) {
        if (peer_->Log().find("ready") != std::string::npos &&
            Poll({kSubtree + ".3.0"}).exitCode == 0) {
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!peer_->Running() && peer_->Log().find("cannot be") != std::string::npos) {
        GTEST_SKIP() << GetParam().name << ": " << peer_->Log();
      }
      peer_.reset();
    }
    FAIL() << GetParam().name << " never answered";
  }
  void TearDown() override { std::remove(file_.c_str()); }

  ProgramResult Poll(std::vector<std::string> args) {
    args.insert(args.begin(), {VSNMP_PROGRAM, "poll", "-q", "-v2c", "-f", file_, "-c", kCommunity,
                               "--short-wait", "500", "--long-wait", "2000"});
    return RunProgram(args);
  }

  // The binding lines of a --text run, without the target in front.
  std::vector<std::string> Bindings(const ProgramResult& r) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(r.out)) {
      if (line.rfind(target_ + " .", 0) == 0) out.push_back(line.substr(target_.size() + 1));
    }
    return out;
  }

  std::unique_ptr<PeerProcess> peer_;
  std::string target_;
  std::string file_;
};

// Each exception value is its own, beside ordinary values in one Get; the
// Counter64 is whole and the INTEGER keeps its sign, in text as in JSON.
TEST_P(VsnmpPollPeer, GetShowsEachExceptionAndWholeNumbers) {
  const std::vector<std::string> names = {kSubtree + ".1.0", kSubtree + ".1.1", kSubtree + ".9.0",
                                          kSubtree + ".3.0"};
  std::vector<std::string> args = names;
  args.push_back("--text");
  const ProgramResult text = Poll(args);
  EXPECT_EQ(0, text.exitCode) << text.err << peer_->Log();
  EXPECT_EQ((std::vector<std::string>{
                kSubtree + ".1.0 = Counter64: 5000000000",
                kSubtree + ".1.1 = No Such Instance currently exists at this OID",
                kSubtree + ".9.0 = No Such Object available on this agent at this OID",
                kSubtree + ".3.0 = INTEGER: -5"}),
            Bindings(text))
      << text.out;
  EXPECT_NE(std::string::npos, text.out.find(target_ + ": ok (")) << text.out;

  const ProgramResult json = Poll(names);
  EXPECT_EQ(0, json.exitCode) << json.err;
  ASSERT_EQ(1u, Lines(json.out).size()) << json.out;
  EXPECT_NE(std::string::npos, json.out.find("\"status\":\"ok\",\"code\":0,")) << json.out;
  EXPECT_NE(std::string::npos,
            json.out.find("\"bindings\":[{\"oid\":\"" + kSubtree +
                          ".1.0\",\"type\":\"Counter64\",\"value\":5000000000},"
                          "{\"oid\":\"" + kSubtree +
                          ".1.1\",\"type\":\"noSuchInstance\",\"value\":null},"
                          "{\"oid\":\"" + kSubtree +
                          ".9.0\",\"type\":\"noSuchObject\",\"value\":null},"
                          "{\"oid\":\"" + kSubtree + ".3.0\",\"type\":\"INTEGER\",\"value\":-5}]}"))
      << json.out;
}

// A GetNext past the last object of the agent's view.
TEST_P(VsnmpPollPeer, NextPastTheEndIsEndOfMibView) {
  const ProgramResult text = Poll({"--next", "--text", kSubtree + ".3.0"});
  EXPECT_EQ(0, text.exitCode) << text.err;
  const std::vector<std::string> got = Bindings(text);
  ASSERT_EQ(1u, got.size()) << text.out;
  EXPECT_NE(std::string::npos,
            got[0].find(" = No more variables left in this MIB View (It is past the end of the "
                        "MIB tree)"))
      << got[0];
  const ProgramResult json = Poll({"--next", kSubtree + ".3.0"});
  EXPECT_NE(std::string::npos, json.out.find("\"type\":\"endOfMibView\",\"value\":null}]}"))
      << json.out;
}

// A GetBulk walk of the subtree, with one object per request and with
// several: every object once, the long string whole, and the walk ends
// at the end of the agent's view with nothing more printed.
TEST_P(VsnmpPollPeer, BulkWalkReadsTheSubtreeWhole) {
  for (const char* repetitions : {"1", "2", "25"}) {
    SCOPED_TRACE(repetitions);
    const ProgramResult r = Poll({"--walk", "--text", "--repetitions", repetitions, kSubtree});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<std::string>{kSubtree + ".1.0 = Counter64: 5000000000",
                                        kSubtree + ".2.0 = STRING: \"" + kLongText + "\"",
                                        kSubtree + ".3.0 = INTEGER: -5"}),
              Bindings(r))
        << r.out.substr(0, 2000);
    EXPECT_NE(std::string::npos, r.out.find(target_ + ": ok (")) << r.out.substr(0, 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, VsnmpPollPeer, testing::ValuesIn(kPeers),
                         [](const testing::TestParamInfo<Peer>& info) { return info.param.name; });

}  // namespace

#endif
