/*
 * These helpers connect loopback agents to a poller and turn what the poller reports into values a
 * test can keep. Fleet starts the agents, and its addresses go to PollerHarness::Add; Define then
 * registers an operation, which the test starts for each target itself. RunAll runs the poller
 * until it is idle and copies each result into a list that Of filters by target. The list grows
 * over successive runs until Clear is called.
 */
#include "tests/poll/poll_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsnmp::polltest {

// The copy holds no pointer into the poller's result, so it can be kept after the callback
// returns.
Result Copy(const VsnmpPollResult& r) {
  Result out;
  out.target = r.target;
  out.user = reinterpret_cast<uintptr_t>(r.user);
  out.status = r.status;
  out.flags = r.flags;
  out.attempts = r.attempts;
  out.roundTripMs = r.roundTripMs;
  out.skipped = r.skippedColumns;
  for (uint32_t i = 0; i < r.bindingCount; ++i) {
    const VsnmpPollBinding& b = r.bindings[i];
    Binding c;
    c.name.assign(b.name, b.name + b.nameCount);
    c.type = b.type;
    c.intValue = b.intValue;
    // The length comes from byteCount, so zero bytes inside a value survive. A null pointer leaves
    // the string empty.
    if (b.bytes != nullptr) c.bytes.assign(reinterpret_cast<const char*>(b.bytes), b.byteCount);
    if (b.oidValue != nullptr) c.oidValue.assign(b.oidValue, b.oidValue + b.oidCount);
    c.status = b.status;
    c.column = b.column;
    out.bindings.push_back(c);
  }
  return out;
}

// Collects runs of digits and treats any other character as a separator. Empty runs add nothing,
// so ".1.30" gives {1, 30}. This is no validator: a number above 32 bits is cut to its low 32
// bits.
std::vector<uint32_t> Arcs(const char* dotted) {
  std::vector<uint32_t> arcs;
  uint64_t v = 0;
  bool any = false;
  for (const char* p = dotted;; ++p) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      any = true;
    } else {
      if (any) arcs.push_back(static_cast<uint32_t>(v));
      v = 0;
      any = false;
      // The end is tested after the push, so the last number is stored too.
      if (*p == '\0') break;
    }
  }
  return arcs;
}

std::string Dotted(const std::vector<uint32_t>& arcs) {
  std::string s;
  for (size_t i = 0; i < arcs.size(); ++i) {
    if (i != 0) s += '.';
    s += std::to_string(arcs[i]);
  }
  return s;
}

std::string AgentName(size_t index) { return "agent-" + std::to_string(index); }

// Each agent gets its own sysName, so a value in a result tells which agent sent it.
Fleet::Fleet(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    auto a = std::make_unique<agent::Agent>();
    agent::Variable name;
    agent::ParseDottedOid("1.3.6.1.2.1.1.5.0", &name.name);
    name.type = SNMP_TYPE_OCTETSTRING;
    name.bytes = AgentName(i);
    a->Put(name);
    EXPECT_TRUE(a->Start(0));
    agents_.push_back(std::move(a));
  }
}

VsnmpPollAddress Fleet::Address(size_t i) const {
  VsnmpPollAddress a{};
  // The port is read back from the running agent. As the text names it, the 161 passed below as
  // the default does not apply.
  const std::string text = "127.0.0.1:" + std::to_string(agents_[i]->Port());
  EXPECT_EQ(VsnmpPollParseAddress(text.c_str(), 161, &a), SNMP_OK);
  return a;
}

PollerHarness::PollerHarness(const VsnmpPollConfig* config) {
  EXPECT_EQ(VsnmpPollCreate(config, &poller_), SNMP_OK);
}

PollerHarness::~PollerHarness() { VsnmpPollDestroy(poller_); }

uint32_t PollerHarness::Add(const VsnmpPollAddress& address, const VsnmpPollWaits* waits) {
  VsnmpPollTarget t{};
  t.address = address;
  t.waits = waits != nullptr ? *waits
                             : VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                                              VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT};
  static const char kCommunity[] = "public";
  t.community = reinterpret_cast<const uint8_t*>(kCommunity);
  // The length leaves out the array's terminating zero.
  t.communityLength = 6;
  // Targets are numbered in the order added: the user value says which
  // one a result claims to be for, independently of its index.
  t.user = reinterpret_cast<void*>(static_cast<uintptr_t>(added_) + 1000);
  uint32_t index = 0;
  EXPECT_EQ(VsnmpPollAddTarget(poller_, &t, &index), SNMP_OK);
  // Tests use a fleet index as the target index, which holds only while indexes count up from 0 in
  // the order of adding.
  EXPECT_EQ(index, added_);
  ++added_;
  return index;
}

uint32_t PollerHarness::Define(uint32_t kind, const std::vector<const char*>& names) {
  std::vector<std::vector<uint32_t>> arcs;
  for (const char* n : names) arcs.push_back(Arcs(n));
  std::vector<VsnmpPollName> views;
  // The views point into the vectors of arcs, which must therefore live until VsnmpPollDefine has
  // returned.
  for (const auto& a : arcs) views.push_back(VsnmpPollName{a.data(), static_cast<uint32_t>(a.size()), 0});
  uint32_t op = 0;
  EXPECT_EQ(VsnmpPollDefine(poller_, kind, views.data(), static_cast<uint32_t>(views.size()), &op),
            SNMP_OK);
  return op;
}

void PollerHarness::RunAll() {
  // A lambda without captures converts to the plain callback pointer; the harness itself travels
  // as the context.
  auto collect = [](void* context, const VsnmpPollResult* r) {
    static_cast<PollerHarness*>(context)->results_.push_back(Copy(*r));
  };
  EXPECT_EQ(VsnmpPollRun(poller_, 30000, collect, this), VSNMP_POLL_IDLE);
}

std::vector<Result> PollerHarness::Of(uint32_t target) const {
  std::vector<Result> out;
  for (const Result& r : results_) {
    if (r.target == target) out.push_back(r);
  }
  return out;
}

VsnmpPollStats PollerHarness::Stats() const {
  VsnmpPollStats s{};
  VsnmpPollGetStats(poller_, &s);
  return s;
}

}  // namespace vsnmp::polltest
