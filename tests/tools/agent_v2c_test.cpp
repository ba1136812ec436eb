// The test agent's SNMPv2c, through a raw UDP client: requests built by
// hand and answers read by hand, since the library speaks SNMPv1 only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/agent/agent.h"
#include "tools/agent/ber_append.h"
#include "tools/agent/ber_read.h"

namespace {

using vsnmp::agent::Agent;
using vsnmp::agent::AppendTlv;
using vsnmp::agent::MibTable;
using vsnmp::agent::ReadTlv;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGet = 0xA0, kGetNext = 0xA1, kSet = 0xA3, kGetBulk = 0xA5;
constexpr uint8_t kV1 = 0, kV2c = 1;

// The name past ifXTable in the fixture's table: the last there is.
const char* const kLast = "1.3.6.1.4.1.32473.9.1.0";

Bytes Oid(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  EXPECT_TRUE(vsnmp::agent::ParseDottedArcs(dotted, &arcs)) << dotted;
  Bytes out;
  vsnmp::agent::AppendArcs(&out, arcs);
  return out;
}

std::string Dotted(const uint8_t* c, size_t n) {
  std::vector<uint32_t> arcs;
  if (!vsnmp::agent::ReadArcs(c, n, &arcs) || arcs.empty()) return "?";
  std::string text = std::to_string(arcs[0] < 80 ? arcs[0] / 40 : 2);
  text += '.';
  text += std::to_string(arcs[0] < 80 ? arcs[0] % 40 : arcs[0] - 80);
  for (size_t i = 1; i < arcs.size(); ++i) {
    text += '.';
    text += std::to_string(arcs[i]);
  }
  return text;
}

std::string HexOf(const uint8_t* c, size_t n) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02x" : " %02x", c[i]);
    text += two;
  }
  return text;
}

// A binding of a request or an answer: its name, and its value's tag and
// contents in hex ("" for none).
struct Vb {
  std::string name;
  uint8_t tag = 0x05;
  std::string hex;
  bool operator==(const Vb& o) const { return name == o.name && tag == o.tag && hex == o.hex; }
};

std::ostream& operator<<(std::ostream& os, const Vb& vb) {
  char tag[8];
  std::snprintf(tag, sizeof tag, "%02x", vb.tag);
  return os << vb.name << " " << tag << " [" << vb.hex << "]";
}

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes Request(uint8_t version, uint8_t pduType, int64_t requestId, int64_t field1,
              int64_t field2, const std::vector<Vb>& bindings) {
  Bytes list;
  for (const Vb& vb : bindings) {
    Bytes binding;
    AppendTlv(&binding, 0x06, Oid(vb.name));
    AppendTlv(&binding, vb.tag, FromHex(vb.hex));
    AppendTlv(&list, 0x30, binding);
  }
  Bytes pdu, message, whole;
  vsnmp::agent::AppendSigned(&pdu, 0x02, requestId);
  vsnmp::agent::AppendSigned(&pdu, 0x02, field1);
  vsnmp::agent::AppendSigned(&pdu, 0x02, field2);
  AppendTlv(&pdu, 0x30, list);
  vsnmp::agent::AppendSigned(&message, 0x02, version);
  AppendTlv(&message, 0x04, {'p', 'u', 'b', 'l', 'i', 'c'});
  AppendTlv(&message, pduType, pdu);
  AppendTlv(&whole, 0x30, message);
  return whole;
}

struct Answer {
  int64_t version = -1;
  uint8_t pduType = 0;
  Bytes requestId;  // the element
  int64_t errorStatus = -1;
  int64_t errorIndex = -1;
  std::vector<Vb> bindings;
};

// Reads every element strictly: an answer laid out wrong fails the test.
bool Parse(const Bytes& d, Answer* a) {
  uint8_t tag = 0;
  size_t h = 0, n = 0, pos = 0;
  auto integer = [&](int64_t* out) {
    if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x02) return false;
    vsnmp::agent::ReadSigned(d.data() + pos + h, n, out);
    pos += h + n;
    return true;
  };
  if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x30 || h + n != d.size()) {
    return false;
  }
  pos += h;
  if (!integer(&a->version)) return false;
  if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x04) return false;
  pos += h + n;
  if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n)) return false;
  a->pduType = tag;
  pos += h;
  if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x02) return false;
  a->requestId.assign(d.begin() + pos, d.begin() + pos + h + n);
  pos += h + n;
  if (!integer(&a->errorStatus) || !integer(&a->errorIndex)) return false;
  if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x30 || pos + h + n != d.size()) {
    return false;
  }
  pos += h;
  while (pos < d.size()) {
    if (!ReadTlv(d.data(), d.size(), pos, &tag, &h, &n) || tag != 0x30) return false;
    const size_t next = pos + h + n;
    pos += h;
    Vb vb;
    if (!ReadTlv(d.data(), next, pos, &tag, &h, &n) || tag != 0x06) return false;
    vb.name = Dotted(d.data() + pos + h, n);
    pos += h + n;
    if (!ReadTlv(d.data(), next, pos, &vb.tag, &h, &n) || pos + h + n != next) return false;
    vb.hex = HexOf(d.data() + pos + h, n);
    a->bindings.push_back(vb);
    pos = next;
  }
  return true;
}

class V2cAgent : public testing::Test {
 protected:
  void SetUp() override {
    MibTable table = MibTable::Interfaces();
    vsnmp::agent::Variable top;
    ASSERT_TRUE(vsnmp::agent::ParseDottedOid(kLast, &top.name));
    top.type = vsnmp::agent::kTypeCounter64;
    top.counter64 = UINT64_MAX;
    table.Put(top);
    agent.SetTable(std::move(table));
    ASSERT_TRUE(agent.Start());
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(agent.Port());
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  // The one answer to `request`; false when none came in time.
  bool Ask(const Bytes& request, Bytes* answer, int waitMs = 1000) {
    sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
           sizeof to_);
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) != 1) return false;
    answer->resize(65536);
    const ssize_t got = recv(fd_, answer->data(), answer->size(), 0);
    if (got < 0) return false;
    answer->resize(static_cast<size_t>(got));
    return true;
  }

  Answer AskParsed(const Bytes& request) {
    Bytes d;
    Answer a;
    EXPECT_TRUE(Ask(request, &d)) << "no answer";
    EXPECT_TRUE(Parse(d, &a)) << HexOf(d.data(), d.size());
    return a;
  }

  Agent agent;
  int fd_ = -1;
  sockaddr_in to_{};
};

Vb Name(const std::string& dotted) { return Vb{dotted, 0x05, ""}; }

const char* const kIfDescr = "1.3.6.1.2.1.2.2.1.2";
const char* const kIfX = "1.3.6.1.2.1.31.1.1.1";
std::string IfX(int column, int row) {
  std::string name = kIfX;
  name += '.';
  name += std::to_string(column);
  name += '.';
  name += std::to_string(row);
  return name;
}

// 5000000000 + 1000 * row, and twice that, as Counter64 contents.
const char* const kHcIn1 = "01 2a 05 f5 e8";
const char* const kHcOut1 = "02 54 0b eb d0";
const char* const kHcIn2 = "01 2a 05 f9 d0";
const char* const kHcOut2 = "02 54 0b f3 a0";

TEST_F(V2cAgent, AnswersInTheRequestsVersionWithItsRequestId) {
  for (const uint8_t version : {kV1, kV2c}) {
    const Answer a =
        AskParsed(Request(version, kGet, 0x7abcdef0, 0, 0, {Name("1.3.6.1.2.1.1.5.0")}));
    EXPECT_EQ(a.version, version);
    EXPECT_EQ(a.pduType, 0xA2);
    EXPECT_EQ(HexOf(a.requestId.data(), a.requestId.size()), "02 04 7a bc de f0");
    ASSERT_EQ(a.bindings.size(), 1u);
    EXPECT_EQ(a.bindings[0], (Vb{"1.3.6.1.2.1.1.5.0", 0x04, "76 73 6e 6d 70 2d 61 67 65 6e 74"}));
  }
}

TEST_F(V2cAgent, AnswersCases) {
  struct Case {
    const char* what;
    uint8_t version;
    uint8_t pduType;
    int64_t field1, field2;  // non-repeaters and max-repetitions in a GetBulk
    std::vector<Vb> ask;
    int64_t errorStatus, errorIndex;
    std::vector<Vb> expected;
  } cases[] = {
      {"Counter64 above 2^32, whole", kV2c, kGet, 0, 0, {Name(IfX(6, 1)), Name(IfX(10, 1))}, 0, 0,
       {{IfX(6, 1), 0x46, kHcIn1}, {IfX(10, 1), 0x46, kHcOut1}}},
      {"Counter64 with its top bit set takes a leading zero", kV2c, kGet, 0, 0, {Name(kLast)}, 0, 0,
       {{kLast, 0x46, "00 ff ff ff ff ff ff ff ff"}}},
      {"each exception", kV2c, kGet, 0, 0,
       {Name(std::string(kIfDescr) + ".9"), Name("1.3.6.1.2.1.2.2.1.99.1"),
        Name("1.3.6.1.2.1.1.1"), Name("1.3.6.1.2.1.1"), Name("1.3.6.1.2.1.1.1.0.1")},
       0, 0,
       {{std::string(kIfDescr) + ".9", 0x81, ""}, {"1.3.6.1.2.1.2.2.1.99.1", 0x80, ""},
        {"1.3.6.1.2.1.1.1", 0x81, ""}, {"1.3.6.1.2.1.1", 0x80, ""},
        {"1.3.6.1.2.1.1.1.0.1", 0x81, ""}}},
      {"GetNext into and past the end", kV2c, kGetNext, 0, 0,
       {Name(IfX(15, 4)), Name(kLast), Name("2.1")}, 0, 0,
       {{kLast, 0x46, "00 ff ff ff ff ff ff ff ff"}, {kLast, 0x82, ""}, {"2.1", 0x82, ""}}},
      {"GetBulk: non-repeaters once, then row after row", kV2c, kGetBulk, 1, 2,
       {Name("1.3.6.1.2.1.1.4.0"), Name(std::string(kIfX) + ".6"), Name(std::string(kIfX) + ".10")},
       0, 0,
       {{"1.3.6.1.2.1.1.5.0", 0x04, "76 73 6e 6d 70 2d 61 67 65 6e 74"},
        {IfX(6, 1), 0x46, kHcIn1}, {IfX(10, 1), 0x46, kHcOut1},
        {IfX(6, 2), 0x46, kHcIn2}, {IfX(10, 2), 0x46, kHcOut2}}},
      {"GetBulk: endOfMibView fills the row, and a row all at the end is the last", kV2c,
       kGetBulk, 0, 10, {Name(IfX(15, 3)), Name(IfX(15, 4))}, 0, 0,
       {{IfX(15, 4), 0x42, "03 e8"}, {kLast, 0x46, "00 ff ff ff ff ff ff ff ff"},
        {kLast, 0x46, "00 ff ff ff ff ff ff ff ff"}, {kLast, 0x82, ""},
        {kLast, 0x82, ""}, {kLast, 0x82, ""}}},
      {"GetBulk: non-repeaters beyond the names are all of them", kV2c, kGetBulk, 5, 3,
       {Name(IfX(1, 1))}, 0, 0, {{IfX(1, 2), 0x04, "65 74 68 31"}}},
      {"GetBulk: no repetitions", kV2c, kGetBulk, 0, 0, {Name(IfX(1, 1))}, 0, 0, {}},
      {"SNMPv1 Get of a Counter64 is noSuchName", kV1, kGet, 0, 0,
       {Name("1.3.6.1.2.1.1.5.0"), Name(IfX(6, 1))}, 2, 2,
       {Name("1.3.6.1.2.1.1.5.0"), Name(IfX(6, 1))}},
      {"SNMPv1 GetNext steps over Counter64 columns", kV1, kGetNext, 0, 0,
       {Name(IfX(1, 4)), Name(IfX(15, 4))}, 2, 2,
       {Name(IfX(1, 4)), Name(IfX(15, 4))}},
      {"SNMPv1 GetNext lands past a Counter64", kV1, kGetNext, 0, 0, {Name(IfX(1, 4))}, 0, 0,
       {{IfX(15, 1), 0x42, "03 e8"}}},
      {"Set: a served read-only object is notWritable", kV2c, kSet, 0, 0,
       {{"1.3.6.1.2.1.1.5.0", 0x04, "61"}, {"1.3.6.1.2.1.1.1.0", 0x04, "61"}}, 17, 2,
       {{"1.3.6.1.2.1.1.5.0", 0x04, "61"}, {"1.3.6.1.2.1.1.1.0", 0x04, "61"}}},
      {"Set: a name the table lacks cannot be created", kV2c, kSet, 0, 0,
       {{"1.3.6.1.2.1.1.99.0", 0x02, "01"}}, 11, 1, {{"1.3.6.1.2.1.1.99.0", 0x02, "01"}}},
      {"Set: the wrong type", kV2c, kSet, 0, 0, {{"1.3.6.1.2.1.1.5.0", 0x02, "01"}}, 7, 1,
       {{"1.3.6.1.2.1.1.5.0", 0x02, "01"}}},
      {"Set: a Counter64 is notWritable", kV2c, kSet, 0, 0, {{IfX(6, 1), 0x46, "01"}}, 17, 1,
       {{IfX(6, 1), 0x46, "01"}}},
  };
  int64_t id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = AskParsed(Request(c.version, c.pduType, ++id, c.field1, c.field2, c.ask));
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.errorStatus, c.errorStatus);
    EXPECT_EQ(a.errorIndex, c.errorIndex);
    EXPECT_EQ(a.bindings, c.expected);
  }
}

TEST_F(V2cAgent, SetChangesTheVariableAsV1Does) {
  const Vb contact{"1.3.6.1.2.1.1.4.0", 0x04, "6f 70 73"};
  Answer a = AskParsed(Request(kV2c, kSet, 7, 0, 0, {contact}));
  EXPECT_EQ(a.errorStatus, 0);
  EXPECT_EQ(a.bindings, std::vector<Vb>{contact});
  a = AskParsed(Request(kV2c, kGet, 8, 0, 0, {Name(contact.name)}));
  EXPECT_EQ(a.bindings, std::vector<Vb>{contact});
}

TEST_F(V2cAgent, GetBulkIsNotAnSnmpV1Request) {
  Bytes d;
  EXPECT_FALSE(Ask(Request(kV1, kGetBulk, 9, 0, 5, {Name(kIfDescr)}), &d, 200));
}

// Every answer limit from one that holds nothing to one that holds all
// ten rows: the answer fits the limit, and holds the most whole rows that
// fit, or tooBig with no bindings when not even the non-repeater does.
TEST_F(V2cAgent, GetBulkSendsTheWholeRowsThatFit) {
  const std::vector<Vb> ask{Name("1.3.6.1.2.1.1.4.0"), Name(kIfDescr), Name(std::string(kIfX) + ".6")};
  const Bytes request = Request(kV2c, kGetBulk, 77, 1, 4, ask);
  const Answer full = AskParsed(request);
  ASSERT_EQ(full.bindings.size(), 1u + 2 * 4);
  std::map<size_t, size_t> sizeOfRows;  // rows -> answer size, as seen
  std::map<int, std::pair<size_t, size_t>> seen;  // limit -> rows, size
  bool sawTooBig = false;
  for (int limit = 40; limit <= 400; ++limit) {
    agent.faults().maxAnswerSize = limit;
    Bytes d;
    ASSERT_TRUE(Ask(request, &d)) << limit;
    Answer a;
    ASSERT_TRUE(Parse(d, &a)) << limit;
    EXPECT_LE(d.size(), static_cast<size_t>(limit));
    if (a.errorStatus == 1) {
      EXPECT_TRUE(a.bindings.empty());
      EXPECT_TRUE(seen.empty()) << "tooBig at " << limit << " after answers below it";
      sawTooBig = true;
      continue;
    }
    ASSERT_EQ(a.errorStatus, 0) << limit;
    ASSERT_EQ((a.bindings.size() - 1) % 2, 0u) << "half a row at " << limit;
    const size_t rows = (a.bindings.size() - 1) / 2;
    EXPECT_EQ(a.bindings,
              std::vector<Vb>(full.bindings.begin(),
                              full.bindings.begin() + static_cast<std::ptrdiff_t>(a.bindings.size())));
    sizeOfRows[rows] = d.size();
    seen[limit] = {rows, d.size()};
  }
  EXPECT_TRUE(sawTooBig);
  ASSERT_EQ(sizeOfRows.size(), 5u);  // 0 to 4 rows
  for (const auto& [limit, got] : seen) {
    size_t most = 0;
    for (const auto& [rows, size] : sizeOfRows) {
      if (size <= static_cast<size_t>(limit)) most = rows;
    }
    EXPECT_EQ(got.first, most) << "at limit " << limit;
  }
}

}  // namespace
