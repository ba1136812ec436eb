// The poller's verdict on single answers, as a table of datagrams: each row
// is a request the poller makes (a Get, a GetNext or a walk of its names),
// the datagram that comes back in hex with the request-id put in where the
// row marks it, and what must follow: the result, or a refusal that leaves
// the request waiting, and which of the poller's counters moves. Every row
// runs on the request path itself (Poller::Process, the target's address as
// sender); the rows marked for the wire also run end to end through the C
// interface against a scripted agent on loopback.
//
// A refused answer must be as if it never came: no result, not even part
// of one, the same request still awaited, and once its attempts are used
// the operation ends SNMP_ERR_NORESPONSE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "poll/poller.h"
#include "poll/vantsnmp_poll.h"
#include "support/tick.h"
#include "tests/common/loopback_peer.h"
#include "tests/poll/poll_fixture.h"

namespace vsnmp::poll {
namespace {

using Bytes = std::vector<uint8_t>;
using Arcs = std::vector<uint64_t>;

// ---- Datagrams as hex text ----
//
// "RQ" in the text stands for the request-id element, 02 04 and the id of
// the request in flight in four octets; "RQW" for the same id in five
// octets, 02 05 01 and the four: equal in its low 32 bits only.

size_t Octets(const std::string& text) {
  size_t octets = 0, digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "RQW") == 0) {
      octets += 7;
      i += 2;
    } else if (text.compare(i, 2, "RQ") == 0) {
      octets += 6;
      i += 1;
    } else if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
      ++digits;
    }
  }
  return octets + digits / 2;
}

std::string HexOf(const Bytes& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

// An element: tag, definite length (short or long form), the parts.
std::string T(uint8_t tag, std::initializer_list<std::string> parts) {
  std::string contents;
  for (const std::string& p : parts) contents += p + " ";
  const size_t n = Octets(contents);
  Bytes head{tag};
  if (n < 0x80) {
    head.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    head.insert(head.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    head.insert(head.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  return HexOf(head) + contents;
}

Bytes Patch(const std::string& text, uint32_t id) {
  Bytes out;
  const Bytes idOctets{static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                       static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  int high = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "RQW") == 0) {
      out.insert(out.end(), {0x02, 0x05, 0x01});
      out.insert(out.end(), idOctets.begin(), idOctets.end());
      i += 2;
      continue;
    }
    if (text.compare(i, 2, "RQ") == 0) {
      out.insert(out.end(), {0x02, 0x04});
      out.insert(out.end(), idOctets.begin(), idOctets.end());
      i += 1;
      continue;
    }
    const char ch = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                                                               : std::tolower(ch) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

Arcs Dotted(const std::string& dotted) {
  Arcs arcs;
  uint64_t v = 0;
  for (char ch : dotted + ".") {
    if (ch == '.') {
      arcs.push_back(v);
      v = 0;
    } else {
      v = v * 10 + static_cast<uint64_t>(ch - '0');
    }
  }
  return arcs;
}

std::string DottedText(const Arcs& arcs) {
  std::string s;
  // Appended piece by piece: GCC 12 at -O3 warns of "literal + string&&".
  for (size_t i = 0; i < arcs.size(); ++i) {
    if (i != 0) s += '.';
    s += std::to_string(arcs[i]);
  }
  return s;
}

// n arcs: 1.3 and then 1s.
Arcs LongName(size_t n) {
  Arcs arcs{1, 3};
  while (arcs.size() < n) arcs.push_back(1);
  return arcs;
}

// The contents of an identifier written by hand, so that sub-identifiers
// wider than 32 bits can be sent: base 128, the first two arcs combined.
std::string OidContents(const Arcs& arcs) {
  Bytes out;
  auto sub = [&](uint64_t v) {
    Bytes groups{static_cast<uint8_t>(v & 0x7F)};
    for (v >>= 7; v != 0; v >>= 7) groups.insert(groups.begin(), 0x80 | (v & 0x7F));
    out.insert(out.end(), groups.begin(), groups.end());
  };
  sub(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) sub(arcs[i]);
  return HexOf(out);
}

std::string Oid(const Arcs& arcs) { return T(0x06, {OidContents(arcs)}); }
std::string Oid(const std::string& dotted) { return Oid(Dotted(dotted)); }
std::string Vb(const std::string& name, const std::string& value = "05 00") {
  return T(0x30, {name, value});
}
std::string Filled(uint8_t tag, size_t n, const char* octet = "61") {
  std::string contents;
  for (size_t i = 0; i < n; ++i) contents += octet;
  return T(tag, {contents});
}

const std::string kV1 = "02 01 00";
const std::string kPublic = "04 06 70 75 62 6C 69 63";
const std::string kNoError = "02 01 00 02 01 00";

// A GetResponse with the header's parts as given.
std::string Answer(std::initializer_list<std::string> bindings,
                   const std::string& errors = kNoError, const std::string& version = kV1,
                   const std::string& community = kPublic, uint8_t listTag = 0x30, const char* id = "RQ") {
  std::string list;
  for (const std::string& b : bindings) list += b + " ";
  return T(0x30, {version, community, T(0xA2, {id, errors, T(listTag, {list})})});
}

// ---- The table ----

const char* const kIfDescr = "1.3.6.1.2.1.2.2.1.2";
const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";
const char* const kSysName = "1.3.6.1.2.1.1.5.0";
const char* const kTopArc = "1.3.6.1.4.1.4294967295";

enum Counter { kAnswers, kLate, kDuplicates, kForeign, kUndecodable, kMismatched, kOversized };
constexpr uint64_t VsnmpPollStats::*kCounters[] = {
    &VsnmpPollStats::answers,     &VsnmpPollStats::late,       &VsnmpPollStats::duplicates,
    &VsnmpPollStats::foreign,     &VsnmpPollStats::undecodable, &VsnmpPollStats::mismatched,
    &VsnmpPollStats::oversized};
const char* const kCounterNames[] = {"answers",     "late",       "duplicates", "foreign",
                                     "undecodable", "mismatched", "oversized"};

// A refusal: no result, the request still awaited.
constexpr int32_t kRefused = -1;

// What the first binding of a result must hold, when type is not 0: size
// is byteCount for byte strings and addresses, oidCount for identifiers,
// intValue for numbers; nameCount is checked when not 0.
struct First {
  uint8_t type = 0;
  uint32_t size = 0;
  uint32_t nameCount = 0;
};

struct Row {
  std::string what;
  uint32_t kind;
  std::vector<std::string> names;  // dotted
  // Answers taken before the row's own, one per request (the walk's steps).
  std::vector<std::string> before;
  std::string datagram;
  std::vector<Counter> moves;  // the counters that move, by one each
  int32_t status;              // the result's, or kRefused
  uint32_t bindings = 0;
  bool final = true;
  First first = {};
  uint32_t cut = 0;         // octets kept by a receive buffer that cut it short
  bool otherPort = false;   // sent from another port of the target's host
  uint32_t idDelta = 0;     // added to the id put in
  bool wire = false;        // also run through the C interface
};

std::vector<Row> Rows() {
  const std::string sysDescr = Vb(Oid(kSysDescr), "04 03 61 62 63");
  const std::string sysName = Vb(Oid(kSysName), "04 02 76 73");
  const std::string ifDescr1 = Vb(Oid(std::string(kIfDescr) + ".1"), "04 03 6C 6F 30");
  const std::string wideIfDescr = Vb("06 0E 2B 06 01 02 01 02 02 01 02 90 80 80 80 00", "05 00");
  const std::string long128 = DottedText(LongName(128));
  // The OCTET STRING that fills the receive buffer's 4096 bytes exactly:
  // 53 octets of header, binding and tags around it.
  const std::string fullBuffer = Answer({Vb(Oid(kSysName), Filled(0x04, 4096 - 53))});
  EXPECT_EQ(Octets(fullBuffer), 4096u);
  const auto G = VSNMP_POLL_GET;
  const auto N = VSNMP_POLL_GETNEXT;
  const auto W = VSNMP_POLL_WALK;
  std::vector<Row> rows = {
      // The answer as agents send it.
      {"a Get of two names, answered", G, {kSysDescr, kSysName}, {}, Answer({sysDescr, sysName}),
       {kAnswers}, SNMP_OK, 2, true, {SNMP_TYPE_OCTETSTRING, 3, 9}},
      {"a GetNext, answered with the next name", N, {kSysDescr}, {},
       Answer({Vb(Oid("1.3.6.1.2.1.1.2.0"), "06 03 2B 06 01")}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_OID, 4, 9}},

      // Identifiers a 32-bit, 128-arc name cannot hold are refused whole.
      {"a walk whose second answer names an arc of 2^32", W, {kIfDescr}, {Answer({ifDescr1})},
       Answer({wideIfDescr}), {kUndecodable}, kRefused, 0, false, {}, false, false, 0, true},
      {"a Get whose first value is an empty identifier", G, {kSysDescr, kSysName}, {},
       Answer({Vb(Oid(kSysDescr), "06 00"), sysName}), {kUndecodable}, kRefused, 0, false, {},
       false, false, 0, true},
      {"a Get whose first name has an arc of 2^32", G, {kSysDescr, kSysName}, {},
       Answer({Vb("06 0D 2B 06 01 02 01 01 01 90 80 80 80 00", "05 00"), sysName}),
       {kUndecodable}, kRefused},
      {"a Get whose first value has an arc of 2^32", G, {kSysDescr, kSysName}, {},
       Answer({Vb(Oid(kSysDescr), Oid("1.3.6.4294967296")), sysName}), {kUndecodable},
       kRefused},
      {"a name with an arc of 2^32-1", G, {kTopArc}, {}, Answer({Vb(Oid(kTopArc), "02 01 07")}),
       {kAnswers}, SNMP_OK, 1, true, {SNMP_TYPE_INTEGER, 7, 7}},
      {"a GetNext answered with an arc of 2^32", N, {"1.3.6.1.4.1"}, {},
       Answer({Vb(Oid("1.3.6.1.4.1.4294967296"), "02 01 07")}), {kUndecodable}, kRefused},
      {"an identifier value with an arc of 2^32-1", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), Oid(kTopArc))}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_OID, 7, 9}},
      {"an identifier value with an arc of 2^32", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), Oid("1.3.6.1.4.1.4294967296"))}), {kUndecodable}, kRefused},
      {"an empty identifier as a name", G, {kSysName}, {}, Answer({Vb("06 00", "05 00")}),
       {kUndecodable}, kRefused},
      {"an unfinished identifier as a name", G, {kSysName}, {},
       Answer({Vb("06 08 2B 06 01 02 01 01 05 80", "05 00")}), {kUndecodable}, kRefused},
      {"a name of one sub-identifier, asked", G, {"1.3"}, {}, Answer({Vb("06 01 2B", "05 00")}),
       {kAnswers}, SNMP_OK, 1, true, {SNMP_TYPE_NULL, 0, 2}},
      {"a name of one sub-identifier, before the one asked", N, {kSysName}, {},
       Answer({Vb("06 01 2B", "05 00")}), {kMismatched}, kRefused},
      {"a name of 128 arcs", G, {long128}, {}, Answer({Vb(Oid(LongName(128)), "05 00")}),
       {kAnswers}, SNMP_OK, 1, true, {SNMP_TYPE_NULL, 0, 128}},
      {"a name of 129 arcs, after the one asked", N, {long128}, {},
       Answer({Vb(Oid(LongName(129)), "05 00")}), {kUndecodable}, kRefused},
      {"an identifier value of 128 arcs", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), Oid(LongName(128)))}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_OID, 128, 9}},
      {"an identifier value of 129 arcs", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), Oid(LongName(129)))}), {kUndecodable}, kRefused},

      // The names and their number are the request's.
      {"one binding for two names", G, {kSysDescr, kSysName}, {}, Answer({sysDescr}),
       {kMismatched}, kRefused},
      {"three bindings for two names", G, {kSysDescr, kSysName}, {},
       Answer({sysDescr, sysName, sysName}), {kMismatched}, kRefused},
      {"the two names swapped", G, {kSysDescr, kSysName}, {}, Answer({sysName, sysDescr}),
       {kMismatched}, kRefused},
      {"a GetNext answered with the name asked", N, {kSysName}, {}, Answer({sysName}),
       {kMismatched}, kRefused},
      {"a GetNext answered with the name asked and an exception", N, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "82 00")}), {kAnswers}, SNMP_OK, 1, true, {0x82, 0, 9}},
      {"a walk step that names its cursor again", W, {kIfDescr}, {Answer({ifDescr1})},
       Answer({ifDescr1}), {kMismatched}, kRefused, 0, false},
      {"a walk answered with its root", W, {kIfDescr}, {}, Answer({Vb(Oid(kIfDescr))}),
       {kMismatched}, kRefused, 0, false},

      // A walk's column ends at the first name past it, an exception or
      // noSuchName; tooBig on one column gives it up.
      {"a walk step past the column", W, {kIfDescr}, {Answer({ifDescr1})},
       Answer({Vb(Oid("1.3.6.1.2.1.2.2.1.3.1"), "02 01 06")}), {kAnswers}, SNMP_OK, 0, true},
      {"a walk step with an exception", W, {kIfDescr}, {Answer({ifDescr1})},
       Answer({Vb(Oid(std::string(kIfDescr) + ".2"), "82 00")}), {kAnswers}, SNMP_OK, 0, true},
      {"a walk step with noSuchName", W, {kIfDescr}, {Answer({ifDescr1})},
       Answer({Vb(Oid(std::string(kIfDescr) + ".1"))}, "02 01 02 02 01 01"), {kAnswers}, SNMP_OK,
       0, true},
      {"a walk of one column told tooBig", W, {kIfDescr}, {},
       Answer({Vb(Oid(kIfDescr))}, "02 01 01 02 01 00"), {kAnswers}, SNMP_OK, 0, true},

      // Each value type at its longest.
      {"an INTEGER of 8 octets", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "02 08 FF 00 00 00 80 00 00 01")}), {kAnswers}, SNMP_OK, 1,
       true, {SNMP_TYPE_INTEGER, 0x80000001u, 9}},
      {"an INTEGER of 9 octets", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "02 09 00 00 00 00 00 00 00 00 01")}), {kUndecodable},
       kRefused},
      {"an OCTET STRING that fills the receive buffer", G, {kSysName}, {}, fullBuffer, {kAnswers},
       SNMP_OK, 1, true, {SNMP_TYPE_OCTETSTRING, 4096 - 53, 9}},
      {"an IpAddress", G, {kSysName}, {}, Answer({Vb(Oid(kSysName), "40 04 0A 00 00 01")}),
       {kAnswers}, SNMP_OK, 1, true, {SNMP_TYPE_IPADDRESS, 4, 9}},
      {"a Counter with its leading zero", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "41 05 00 FF FF FF FF")}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_COUNTER, 0xFFFFFFFFu, 9}},
      {"a Gauge with its leading zero", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "42 05 00 80 00 00 00")}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_GAUGE, 0x80000000u, 9}},
      {"TimeTicks with a leading zero", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "43 05 00 FF FF FF FE")}), {kAnswers}, SNMP_OK, 1, true,
       {SNMP_TYPE_TIMETICKS, 0xFFFFFFFEu, 9}},
      {"a Counter of 9 octets", G, {kSysName}, {},
       Answer({Vb(Oid(kSysName), "41 09 00 00 00 00 00 00 00 00 01")}), {kUndecodable},
       kRefused},
      {"an Opaque of 300 octets", G, {kSysName}, {}, Answer({Vb(Oid(kSysName), Filled(0x44, 300))}),
       {kAnswers}, SNMP_OK, 1, true, {SNMP_TYPE_OPAQUE, 300, 9}},

      // The header is SNMPv1's.
      {"an SNMPv2c answer", G, {kSysName}, {}, Answer({sysName}, kNoError, "02 01 01"),
       {kUndecodable}, kRefused},
      {"an SNMPv3 version", G, {kSysName}, {}, Answer({sysName}, kNoError, "02 01 03"),
       {kUndecodable}, kRefused},
      {"a community tagged Opaque", G, {kSysName}, {},
       Answer({sysName}, kNoError, kV1, "44 06 70 75 62 6C 69 63"), {kUndecodable}, kRefused},
      {"a VarBindList tagged as a GetResponse", G, {kSysName}, {},
       Answer({sysName}, kNoError, kV1, kPublic, 0xA2), {kUndecodable}, kRefused},
      {"a VarBindList tagged as a SET", G, {kSysName}, {},
       Answer({sysName}, kNoError, kV1, kPublic, 0x31), {kUndecodable}, kRefused},

      // Whose answer it is.
      {"an id no request has", G, {kSysName}, {}, Answer({sysName}), {kForeign}, kRefused, 0,
       false, {}, false, false, 1},
      {"the right id from another port", G, {kSysName}, {}, Answer({sysName}), {kForeign},
       kRefused, 0, false, {}, false, true},
      {"cut short, with the request's id", G, {kSysName}, {}, Answer({sysName}),
       {kOversized, kAnswers}, SNMP_ERR_TOOBIG, 0, true, {}, 30},
      {"cut short, an id of five octets equal in the low 32 bits", G, {kSysName}, {},
       Answer({sysName}, kNoError, kV1, kPublic, 0x30, "RQW"), {kOversized}, kRefused, 0, false,
       {}, 31},
  };
  return rows;
}

std::string Describe(const Row& row) {
  return row.what + " [" + std::to_string(row.kind) + "]";
}

// ---- The request path ----

class PathRig {
 public:
  explicit PathRig(const Row& row) {
    OSTickSetFake(1000);
    VsnmpPollConfig c;
    VsnmpPollConfigInit(&c);
    c.waits = VsnmpPollWaits{1, 0, kWaitMs, kWaitMs};
    EXPECT_EQ(Poller::Create(c, &poller_), SNMP_OK);
    VsnmpPollTarget t{};
    EXPECT_EQ(VsnmpPollParseAddress("127.0.0.1", quiet_.port(), &t.address), SNMP_OK);
    t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                             VSNMP_POLL_DEFAULT};
    t.community = reinterpret_cast<const uint8_t*>("public");
    t.communityLength = 6;
    address_ = t.address;
    uint32_t index = 0;
    EXPECT_EQ(poller_->AddTarget(t, &index), SNMP_OK);
    std::vector<std::vector<uint32_t>> arcs;
    for (const std::string& n : row.names) {
      const Arcs wide = Dotted(n);
      arcs.emplace_back(wide.begin(), wide.end());
    }
    std::vector<VsnmpPollName> names;
    for (const auto& a : arcs) names.push_back({a.data(), static_cast<uint32_t>(a.size()), 0});
    uint32_t op = 0;
    EXPECT_EQ(poller_->Define(row.kind, names.data(), static_cast<uint32_t>(names.size()),
                              nullptr, &op),
              SNMP_OK);
    EXPECT_EQ(poller_->Start(0, op), SNMP_OK);
    VsnmpPollResult r;
    EXPECT_EQ(poller_->Next(0, &r), SNMP_ERR_NODATA);  // the request is sent
  }
  ~PathRig() { OSTickClearFake(); }

  // The id of the target's request in flight, 0 for none.
  uint32_t Id() const {
    uint32_t id = 0;
    NameView names[VSNMP_POLL_MAX_COLUMNS];
    return poller_->InFlight(0, &id, names) != 0 ? id : 0;
  }
  // The datagram as received; cut to its first cut octets when not 0.
  bool Feed(Bytes bytes, uint32_t cut, bool otherPort, VsnmpPollResult* r) {
    if (cut != 0 && cut < bytes.size()) bytes.resize(cut);
    Datagram d;
    d.data = bytes.data();
    d.length = static_cast<uint32_t>(bytes.size());
    d.capacity = d.length;
    d.truncated = cut != 0;
    d.address = address_;
    if (otherPort) ++d.address.port;
    return poller_->Process(d, r);
  }
  // Lets the send of a request the last answer started go out.
  void Flush() {
    VsnmpPollResult r;
    EXPECT_EQ(poller_->Next(0, &r), SNMP_ERR_NODATA);
  }
  // Time past every wait, until the operation's last result.
  bool Expire(VsnmpPollResult* r) {
    for (int i = 0; i < 4; ++i) {
      OSTickAdvanceFake(2 * kWaitMs);
      if (poller_->Next(0, r) == SNMP_OK) return true;
    }
    return false;
  }
  VsnmpPollStats Stats() const {
    VsnmpPollStats s;
    poller_->Stats(&s);
    return s;
  }

 private:
  static constexpr uint32_t kWaitMs = 1000;
  testkit::UdpEndpoint quiet_;  // the target: it never answers
  std::unique_ptr<Poller> poller_;
  VsnmpPollAddress address_{};
};

void CheckMoves(const Row& row, const VsnmpPollStats& before, const VsnmpPollStats& after,
                uint64_t times) {
  for (int c = kAnswers; c <= kOversized; ++c) {
    uint64_t expected = 0;
    for (Counter m : row.moves) {
      if (m == c) expected = times;
    }
    EXPECT_EQ(after.*kCounters[c] - before.*kCounters[c], expected) << kCounterNames[c];
  }
}

void CheckFirst(const Row& row, const VsnmpPollBinding& b) {
  if (row.first.type == 0) return;
  EXPECT_EQ(b.type, row.first.type);
  switch (b.type) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
      EXPECT_EQ(b.intValue, row.first.size);
      break;
    case SNMP_TYPE_OID:
      EXPECT_EQ(b.oidCount, row.first.size);
      break;
    default:
      EXPECT_EQ(b.byteCount, row.first.size);
      break;
  }
  if (row.first.nameCount != 0) {
    EXPECT_EQ(b.nameCount, row.first.nameCount);
  }
}

void RunRow(const Row& row) {
  PathRig rig(row);
  VsnmpPollResult r{};
  for (const std::string& step : row.before) {
    const uint32_t id = rig.Id();
    ASSERT_NE(id, 0u);
    const uint64_t answers = rig.Stats().answers;
    ASSERT_TRUE(rig.Feed(Patch(step, id), 0, false, &r)) << "an earlier step was not taken";
    ASSERT_EQ(rig.Stats().answers, answers + 1);
    ASSERT_EQ(r.flags & VSNMP_POLL_FINAL, 0u) << "the walk ended before the row's answer";
    rig.Flush();
  }
  const uint32_t id = rig.Id();
  ASSERT_NE(id, 0u);
  const Bytes datagram = Patch(row.datagram, id + row.idDelta);
  const VsnmpPollStats before = rig.Stats();
  r = VsnmpPollResult{};
  const bool taken = rig.Feed(datagram, row.cut, row.otherPort, &r);
  CheckMoves(row, before, rig.Stats(), 1);
  if (row.status == kRefused) {
    EXPECT_FALSE(taken) << "a result of status " << r.status << " with " << r.bindingCount
                        << " bindings";
    EXPECT_EQ(rig.Id(), id) << "the request is no longer awaited";
    VsnmpPollResult last{};
    ASSERT_TRUE(rig.Expire(&last));
    EXPECT_EQ(last.status, SNMP_ERR_NORESPONSE);
    EXPECT_EQ(last.flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
    EXPECT_EQ(last.bindingCount, 0u);
    return;
  }
  ASSERT_TRUE(taken);
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(r.target, 0u);
  EXPECT_EQ(r.flags & VSNMP_POLL_FINAL, row.final ? VSNMP_POLL_FINAL : 0u);
  ASSERT_EQ(r.bindingCount, row.bindings);
  if (r.bindingCount != 0) CheckFirst(row, r.bindings[0]);
  for (uint32_t i = 0; i < r.bindingCount; ++i) {
    EXPECT_LE(r.bindings[i].nameCount, uint32_t{VSNMP_POLL_MAX_ARCS});
    EXPECT_LE(r.bindings[i].oidCount, uint32_t{VSNMP_POLL_MAX_ARCS});
  }
}

TEST(AnswerTable, RequestPath) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(Describe(row));
    RunRow(row);
  }
}

// ---- End to end ----

// The request-id of a request as the poller sends it: version, community,
// then the first element inside the PDU.
uint32_t RequestIdOf(const std::vector<uint8_t>& m) {
  size_t at = 0;
  auto header = [&](size_t* length) {
    if (at + 2 > m.size()) return false;
    ++at;
    const uint8_t first = m[at++];
    if (first < 0x80) {
      *length = first;
      return true;
    }
    *length = 0;
    for (uint8_t i = 0; i < (first & 0x7F) && at < m.size(); ++i) *length = *length << 8 | m[at++];
    return true;
  };
  size_t length = 0;
  if (!header(&length)) return 0;                      // SEQUENCE
  for (int skip = 0; skip < 2; ++skip) {               // version, community
    if (!header(&length)) return 0;
    at += length;
  }
  if (!header(&length) || !header(&length)) return 0;  // the PDU, the id
  uint32_t id = 0;
  for (size_t i = 0; i < length && at < m.size(); ++i) id = id << 8 | m[at++];
  return id;
}

// A row end to end: a scripted agent sends the row's answers in turn, the
// last again for every retry, each with the id of the request it answers.
void RunRowOnTheWire(const Row& row) {
  constexpr uint32_t kAttempts = 2;
  {
    std::vector<std::string> script = row.before;
    script.push_back(row.datagram);
    testkit::ScriptedAgent agent([&](testkit::ScriptedAgent& self, const testkit::Datagram& in,
                                     const SnmpPdu&, int index) {
      const size_t step = std::min(static_cast<size_t>(index), script.size() - 1);
      self.Reply(in, Patch(script[step], RequestIdOf(in.bytes) + row.idDelta));
    });
    polltest::PollerHarness p;
    VsnmpPollAddress a{};
    ASSERT_EQ(VsnmpPollParseAddress("127.0.0.1", agent.port(), &a), SNMP_OK);
    const VsnmpPollWaits waits{kAttempts, 0, 150, 150};
    p.Add(a, &waits);
    std::vector<const char*> names;
    for (const std::string& n : row.names) names.push_back(n.c_str());
    ASSERT_EQ(VsnmpPollStart(p.get(), 0, p.Define(row.kind, names)), SNMP_OK);
    p.RunAll();
    const auto results = p.Of(0);
    ASSERT_EQ(results.size(), row.before.size() + 1);
    const polltest::Result& last = results.back();
    EXPECT_EQ(last.flags & VSNMP_POLL_FINAL, VSNMP_POLL_FINAL);
    const VsnmpPollStats s = p.Stats();
    if (row.status == kRefused) {
      EXPECT_EQ(last.status, SNMP_ERR_NORESPONSE);
      EXPECT_TRUE(last.bindings.empty());
      EXPECT_EQ(last.attempts, kAttempts);
      EXPECT_EQ(agent.Count(), static_cast<int>(row.before.size() + kAttempts));
      for (Counter m : row.moves) EXPECT_EQ(s.*kCounters[m], kAttempts) << kCounterNames[m];
      EXPECT_EQ(s.answers, row.before.size());
    } else {
      EXPECT_EQ(last.status, row.status);
      EXPECT_EQ(last.bindings.size(), row.bindings);
      EXPECT_EQ(s.answers, row.before.size() + 1);
    }
  }
}

TEST(AnswerTable, ThroughTheInterface) {
  for (const Row& row : Rows()) {
    if (!row.wire) continue;
    SCOPED_TRACE(Describe(row));
    RunRowOnTheWire(row);
  }
}

}  // namespace
}  // namespace vsnmp::poll
