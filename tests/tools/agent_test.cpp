// The test agent, driven by raw UDP and the library's codec.
#include "tools/agent/agent.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vsnmp::agent::Agent;
using vsnmp::agent::ParseDottedOid;
using Clock = std::chrono::steady_clock;

// The seven names are in ascending order, the order in which the GetNext walk below expects them.
const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";
const char* const kSysObjectId = "1.3.6.1.2.1.1.2.0";
const char* const kSysUpTime = "1.3.6.1.2.1.1.3.0";
const char* const kSysContact = "1.3.6.1.2.1.1.4.0";
const char* const kSysName = "1.3.6.1.2.1.1.5.0";
const char* const kSysLocation = "1.3.6.1.2.1.1.6.0";
const char* const kSysServices = "1.3.6.1.2.1.1.7.0";

// Text that does not parse fails the running test, but the function still returns, so the caller
// goes on with whatever the zeroed record then holds.
SnmpOid Oid(const char* dotted) {
  SnmpOid oid{};
  EXPECT_TRUE(ParseDottedOid(dotted, &oid)) << dotted;
  return oid;
}

// Entries beyond count are not compared, so leftovers from an earlier decode into the same record
// cannot make equal names differ.
bool SameOid(const SnmpOid& a, const SnmpOid& b) {
  return a.count == b.count &&
         std::memcmp(a.subIds, b.subIds, a.count * sizeof(uint16_t)) == 0;
}

// The length comes from valueLen and not from a terminator, so bytes of zero inside a value would
// be kept.
std::string Text(const SnmpVarBind& vb) {
  return std::string(vb.valueText, vb.valueLen);
}

// One binding of a request: a name and, for a Set, a value.
struct Binding {
  // The constructor is implicit and has defaults so that a request can be written as nested
  // braces, such as {{kSysDescr}, {kSysName}}. A name alone becomes a NULL binding, as a Get
  // needs.
  Binding(const char* dotted, uint8_t t = SNMP_TYPE_NULL, uint32_t n = 0,
          std::string s = {})
      : name(Oid(dotted)), type(t), number(n), text(std::move(s)) {}
  // Taking an SnmpOid directly lets a walk put a name from an answer straight into its next
  // request.
  Binding(const SnmpOid& oid) : name(oid) {}  // NOLINT: a plain name
  SnmpOid name;
  uint8_t type = SNMP_TYPE_NULL;
  uint32_t number = 0;
  std::string text;
};

// A raw UDP client of the agent.
class Client {
 public:
  explicit Client(uint16_t agentPort) {
    // The socket gets a port chosen by the system. It is bound but not connected, so it would also
    // accept datagrams from other senders.
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    agent_.sin_family = AF_INET;
    agent_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    agent_.sin_port = htons(agentPort);
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::vector<uint8_t> Encode(uint32_t pduType, const std::vector<Binding>& bindings,
                              uint16_t requestId, const char* community = "public") {
    // The braces zero the record, so fields not set below go to the encoder as zero.
    SnmpPdu* pdu = new SnmpPdu{};
    pdu->pduType = pduType;
    pdu->requestId = requestId;
    std::snprintf(pdu->community, sizeof(pdu->community), "%s", community);
    pdu->varBindCount = static_cast<uint8_t>(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
      SnmpVarBind& vb = pdu->varBinds[i];
      vb.name = bindings[i].name;
      vb.valueType = bindings[i].type;
      // Number and text are both copied whatever the type is; for a NULL binding they are simply
      // zero and empty.
      vb.intValue = bindings[i].number;
      // The text is copied without a length check, so it has to fit in valueText. The longest used
      // here is the 300 characters of the refused Set.
      std::memcpy(vb.valueText, bindings[i].text.data(), bindings[i].text.size());
      vb.valueLen = static_cast<uint16_t>(bindings[i].text.size());
    }
    uint8_t buffer[SNMP_MAX_MESSAGE];
    uint8_t* start = nullptr;
    uint16_t length = 0;
    // The message can begin anywhere in the buffer, so the result is built from start and length.
    EXPECT_EQ(SnmpEncode(pdu, buffer, sizeof(buffer), &start, &length), SNMP_OK);
    delete pdu;
    return std::vector<uint8_t>(start, start + length);
  }

  void SendRaw(const std::vector<uint8_t>& bytes) {
    // ASSERT_EQ leaves SendRaw but not the test that called it; after a failed send the test goes
    // on and then finds no answer.
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&agent_), sizeof(agent_)),
              static_cast<ssize_t>(bytes.size()));
  }

  void Send(uint32_t pduType, const std::vector<Binding>& bindings,
            uint16_t requestId, const char* community = "public") {
    SendRaw(Encode(pduType, bindings, requestId, community));
  }

  // One datagram within timeoutMs, or false.
  bool Receive(std::vector<uint8_t>* out, int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    // A timeout gives 0 and an error gives -1. Both count as nothing received, and *out keeps its
    // old content.
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    uint8_t buffer[4096];
    const ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
    if (got < 0) return false;
    out->assign(buffer, buffer + got);
    return true;
  }

  // Every datagram that arrives within windowMs.
  std::vector<std::vector<uint8_t>> ReceiveAll(int windowMs) {
    std::vector<std::vector<uint8_t>> all;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(windowMs);
    for (;;) {
      // The time left is measured against a fixed end, so a steady stream of datagrams cannot keep
      // the loop going past the window.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - Clock::now()).count();
      if (left <= 0) break;
      std::vector<uint8_t> d;
      if (!Receive(&d, static_cast<int>(left))) break;
      all.push_back(d);
    }
    return all;
  }

  // Sends one request and decodes the answer into *answer. Returns the
  // decoder's status, or -1 when nothing came within a second.
  int32_t Exchange(uint32_t pduType, const std::vector<Binding>& bindings,
                   SnmpPdu* answer, uint16_t requestId = 100) {
    // The first datagram to arrive is taken as the answer, with no look at its request-id. Tests
    // whose agent sends several answers use ReceiveAll instead, so that no leftover is read by a
    // later call.
    Send(pduType, bindings, requestId);
    std::vector<uint8_t> d;
    if (!Receive(&d, 1000)) return -1;
    // An error-status from the agent comes back as a status such as SNMP_AGENT_ERR_NOSUCHNAME with
    // *answer still filled in, so callers can go on to check the index and the bindings.
    return SnmpDecode(d.data(), static_cast<uint16_t>(d.size()), answer, 1, 0);
  }

 private:
  int fd_ = -1;
  sockaddr_in agent_{};
};

class AgentTest : public testing::Test {
 protected:
  // Each test gets an agent of its own, so table changes, fault settings and the record of
  // receptions do not carry over. The port is known once Start has succeeded.
  void SetUp() override { ASSERT_TRUE(agent.Start()); }
  Agent agent;
  // One record is reused by all exchanges of a test, and the next decode overwrites it. A value
  // needed later has to be copied out first.
  std::unique_ptr<SnmpPdu> answer = std::make_unique<SnmpPdu>();
};

TEST_F(AgentTest, GetAnswersTheSystemGroup) {
  Client client(agent.Port());
  ASSERT_EQ(client.Exchange(SNMP_PDU_GET,
                            {{kSysDescr}, {kSysObjectId}, {kSysUpTime},
                             {kSysServices}},
                            answer.get(), 4321),
            SNMP_OK);
  EXPECT_EQ(answer->pduType, SNMP_PDU_RESPONSE);
  EXPECT_EQ(answer->requestId, 4321);
  EXPECT_STREQ(answer->community, "public");
  EXPECT_EQ(answer->errorStatus, 0);
  ASSERT_EQ(answer->varBindCount, 4);
  // vb points into the shared record and is good until the next exchange.
  const SnmpVarBind* vb = answer->varBinds;
  EXPECT_TRUE(SameOid(vb[0].name, Oid(kSysDescr)));
  EXPECT_EQ(vb[0].valueType, SNMP_TYPE_OCTETSTRING);
  EXPECT_EQ(Text(vb[0]), "vsnmp-agent SNMPv1 test agent");
  EXPECT_EQ(vb[1].valueType, SNMP_TYPE_OID);
  EXPECT_TRUE(SameOid(vb[1].oidValue, Oid("1.3.6.1.4.1.32473.1")));
  EXPECT_EQ(vb[2].valueType, SNMP_TYPE_TIMETICKS);
  EXPECT_EQ(vb[3].valueType, SNMP_TYPE_INTEGER);
  EXPECT_EQ(vb[3].intValue, 72u);
}

TEST_F(AgentTest, UpTimeAdvances) {
  Client client(agent.Port());
  ASSERT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysUpTime}}, answer.get()), SNMP_OK);
  // The value is copied because the second exchange decodes into the same record.
  const uint32_t first = answer->varBinds[0].intValue;
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ASSERT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysUpTime}}, answer.get()), SNMP_OK);
  // TimeTicks are hundredths of a second, so a sleep of 120 ms is worth 12. Asking for 10 leaves
  // room for rounding.
  EXPECT_GE(answer->varBinds[0].intValue, first + 10);
}

TEST_F(AgentTest, GetNextWalksInOrderAndStopsPastTheEnd) {
  Client client(agent.Port());
  const char* expected[] = {kSysDescr, kSysObjectId, kSysUpTime, kSysContact,
                            kSysName, kSysLocation, kSysServices};
  // The walk starts from the group's own prefix, which is no object itself, so the first GetNext
  // has to find the first name after it.
  SnmpOid cursor = Oid("1.3.6.1.2.1.1");
  for (const char* name : expected) {
    SCOPED_TRACE(name);
    // The previous answer's name goes back, as a walk does.
    ASSERT_EQ(client.Exchange(SNMP_PDU_GETNEXT, {{cursor}}, answer.get()), SNMP_OK);
    ASSERT_EQ(answer->varBindCount, 1);
    EXPECT_TRUE(SameOid(answer->varBinds[0].name, Oid(name)));
    cursor = answer->varBinds[0].name;
  }
  // kSysServices is the last entry of the table. SNMPv1 has no end marker, so noSuchName on the
  // first binding, with the name sent back unchanged, is how a walk learns that it is done.
  EXPECT_EQ(client.Exchange(SNMP_PDU_GETNEXT, {{kSysServices}}, answer.get()),
            SNMP_AGENT_ERR_NOSUCHNAME);
  EXPECT_EQ(answer->errorIndex, 1);
  EXPECT_TRUE(SameOid(answer->varBinds[0].name, Oid(kSysServices)));
}

TEST_F(AgentTest, NoSuchNameNamesTheBindingAndEchoesTheRequest) {
  Client client(agent.Port());
  // The unknown name sits between two known ones, which shows that one bad binding refuses the
  // whole Get and that error-index counts from 1.
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET,
                            {{kSysDescr}, {"1.3.6.1.2.1.1.99.0"}, {kSysName}},
                            answer.get()),
            SNMP_AGENT_ERR_NOSUCHNAME);
  EXPECT_EQ(answer->pduType, SNMP_PDU_RESPONSE);
  EXPECT_EQ(answer->errorStatus, 2);
  EXPECT_EQ(answer->errorIndex, 2);
  ASSERT_EQ(answer->varBindCount, 3);
  EXPECT_TRUE(SameOid(answer->varBinds[1].name, Oid("1.3.6.1.2.1.1.99.0")));
  EXPECT_EQ(answer->varBinds[0].valueType, SNMP_TYPE_NULL)
      << "a refused request comes back as it was sent";
}

TEST_F(AgentTest, SetOutcomes) {
  // The cases run against one agent in this order, so the Get at the end sees what they did
  // together. A DisplayString holds at most 255 characters, which the 300 used here exceed.
  struct Case {
    const char* what;
    std::vector<Binding> bindings;
    int32_t expected;
    uint8_t errorIndex;
  } cases[] = {
      {"writable string", {{kSysContact, SNMP_TYPE_OCTETSTRING, 0, "ops"}}, SNMP_OK, 0},
      {"read-only object", {{kSysDescr, SNMP_TYPE_OCTETSTRING, 0, "x"}},
       SNMP_AGENT_ERR_READONLY, 1},
      {"wrong type", {{kSysName, SNMP_TYPE_INTEGER, 5, ""}}, SNMP_AGENT_ERR_BADVALUE, 1},
      {"too long for a DisplayString",
       {{kSysName, SNMP_TYPE_OCTETSTRING, 0, std::string(300, 'n')}},
       SNMP_AGENT_ERR_BADVALUE, 1},
      {"unknown object", {{kSysName, SNMP_TYPE_OCTETSTRING, 0, "a"},
                          {"1.3.6.1.2.1.1.42.0", SNMP_TYPE_INTEGER, 1, ""}},
       SNMP_AGENT_ERR_NOSUCHNAME, 2},
      {"second binding read-only", {{kSysLocation, SNMP_TYPE_OCTETSTRING, 0, "moved"},
                                    {kSysServices, SNMP_TYPE_INTEGER, 1, ""}},
       SNMP_AGENT_ERR_READONLY, 2},
  };
  Client client(agent.Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client.Exchange(SNMP_PDU_SET, c.bindings, answer.get()), c.expected);
    EXPECT_EQ(answer->errorIndex, c.errorIndex);
    // A refused Set also returns all of its bindings, so the index can be matched to the binding
    // at fault.
    EXPECT_EQ(answer->varBindCount, c.bindings.size());
  }
  // The successful Set took; the refused ones changed nothing, the first
  // binding of a refused two-binding Set included.
  ASSERT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysContact}, {kSysName}, {kSysLocation}},
                            answer.get()),
            SNMP_OK);
  EXPECT_EQ(Text(answer->varBinds[0]), "ops");
  EXPECT_EQ(Text(answer->varBinds[1]), "vsnmp-agent");
  // The refused Set had "moved" in its first, writable binding. Finding the old text shows that
  // the agent settles on all bindings before it changes one.
  EXPECT_EQ(Text(answer->varBinds[2]), "loopback");
}

TEST_F(AgentTest, TooBigAnswersWithTheRequestsBindings) {
  Client client(agent.Port());
  // In the shortest BER form this request takes 54 bytes, so sending it back fits under 60. A real
  // answer does not fit, since the text of sysDescr alone adds 29 bytes.
  agent.faults().maxAnswerSize = 60;
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysDescr}, {kSysContact}}, answer.get()),
            SNMP_AGENT_ERR_TOOBIG);
  EXPECT_EQ(answer->errorIndex, 1) << "error-index 0 reads as 1";
  ASSERT_EQ(answer->varBindCount, 2);
  // A NULL value shows that the request's own bindings came back and not values that were already
  // filled in.
  EXPECT_EQ(answer->varBinds[0].valueType, SNMP_TYPE_NULL);
  EXPECT_TRUE(SameOid(answer->varBinds[1].name, Oid(kSysContact)));

  // The size limit is raised again first, so the refusal that follows can come from the number of
  // bindings alone. Two is above 1 and refused; one is not.
  agent.faults().maxAnswerSize = 1024;
  agent.faults().tooBigAboveBindings = 1;
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysDescr}, {kSysContact}}, answer.get()),
            SNMP_AGENT_ERR_TOOBIG);
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysDescr}}, answer.get()), SNMP_OK);
}

TEST_F(AgentTest, AnswerThatWouldPassTheMessageLimitIsTooBig) {
  vsnmp::agent::Variable big;
  big.name = Oid("1.3.6.1.4.1.32473.9.0");
  big.type = SNMP_TYPE_OCTETSTRING;
  // One such value fits in a message. Two come to 1400 bytes of text, so the second Get must fail
  // although each binding could be answered alone.
  big.bytes = std::string(700, 'b');
  agent.Put(big);
  Client client(agent.Port());
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{"1.3.6.1.4.1.32473.9.0"}}, answer.get()),
            SNMP_OK);
  // The same name may appear twice in one request, and both bindings count towards the size.
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET,
                            {{"1.3.6.1.4.1.32473.9.0"}, {"1.3.6.1.4.1.32473.9.0"}},
                            answer.get()),
            SNMP_AGENT_ERR_TOOBIG);
}

TEST_F(AgentTest, CommunityIsChecked) {
  agent.SetCommunity("secret");
  Client client(agent.Port());
  client.Send(SNMP_PDU_GET, {{kSysDescr}}, 1, "public");
  std::vector<uint8_t> d;
  // A wrong community gets silence and not an error answer, so the test has to wait out a timeout
  // to see it.
  EXPECT_FALSE(client.Receive(&d, 200));
  client.Send(SNMP_PDU_GET, {{kSysDescr}}, 2, "secret");
  EXPECT_TRUE(client.Receive(&d, 1000));
  const auto received = agent.Received();
  // The request that went unanswered is on record as well, with the community it carried.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].community, "public");
  EXPECT_EQ(received[1].community, "secret");
}

TEST_F(AgentTest, SilentAndDropFirst) {
  Client client(agent.Port());
  std::vector<uint8_t> d;
  agent.faults().silent = true;
  client.Send(SNMP_PDU_GET, {{kSysDescr}}, 1);
  EXPECT_FALSE(client.Receive(&d, 200));
  // Silence is switched off before the next part, so what is lost there is due to dropFirst.
  agent.faults().silent = false;

  // Requests 2 and 3 use up the count and request 4 is answered, so the loop expects an answer for
  // the last id alone.
  agent.faults().dropFirst = 2;
  for (uint16_t id = 2; id <= 4; ++id) {
    client.Send(SNMP_PDU_GET, {{kSysDescr}}, id);
    const bool answered = client.Receive(&d, 200);
    EXPECT_EQ(answered, id == 4) << "request " << id;
  }
  // The knob is a countdown that the agent itself lowers, and it must rest at 0 once it is used
  // up.
  EXPECT_EQ(agent.faults().dropFirst.load(), 0);
  // One request went out under silent and three under dropFirst, which makes 4.
  EXPECT_EQ(agent.ReceivedCount(), 4u) << "ignored requests are still counted";
}

TEST_F(AgentTest, DelayHoldsTheAnswerButNotTheReception) {
  agent.faults().delayMs = 600;
  Client client(agent.Port());
  // Taken before the send, so the measured wait cannot come out shorter than the real one.
  const Clock::time_point sent = Clock::now();
  client.Send(SNMP_PDU_GET, {{kSysDescr}}, 9);
  std::vector<uint8_t> d;
  ASSERT_TRUE(client.Receive(&d, 2000));
  const auto waited = std::chrono::duration<double>(Clock::now() - sent).count();
  // The lower bound gives 10 ms away for timer rounding. The upper one is loose, to allow for a
  // busy machine.
  EXPECT_GE(waited, 0.59);
  EXPECT_LT(waited, 2.5);
  const auto received = agent.Received();
  ASSERT_EQ(received.size(), 1u);
  // The limit of 0.3 s is half the delay: a stamp taken when the answer left would be at 0.6 s or
  // more and fail.
  EXPECT_LT(std::chrono::duration<double>(received[0].when - sent).count(), 0.3)
      << "receptions are stamped when they arrive";
}

// Each fault knob that changes what goes back, and what arrives for it.
TEST_F(AgentTest, AnswerShapingKnobs) {
  enum Knob { kWrongId, kOversized, kGarbage, kTwice, kEcho };
  struct Case {
    const char* what;
    Knob knob;
  } cases[] = {{"wrong id first", kWrongId}, {"oversized", kOversized},
               {"garbage", kGarbage}, {"answer twice", kTwice}, {"echo", kEcho}};
  Client client(agent.Port());
  uint16_t id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vsnmp::agent::Faults& f = agent.faults();
    // All five knobs are assigned in each round, which also switches off the one set in the round
    // before.
    f.wrongIdFirst = c.knob == kWrongId;
    f.oversized = c.knob == kOversized;
    f.garbage = c.knob == kGarbage;
    f.answerTwice = c.knob == kTwice;
    f.echo = c.knob == kEcho;
    // A fresh id per round keeps an answer left over from an earlier round from passing for the
    // current one.
    ++id;
    // The encoded request is kept because the echo case compares it byte for byte with what comes
    // back.
    const std::vector<uint8_t> request = client.Encode(SNMP_PDU_GET, {{kSysName}}, id);
    client.SendRaw(request);
    // The number of datagrams is part of what is checked, so the whole window is waited out even
    // after a first answer.
    const auto got = client.ReceiveAll(250);
    // The lambda decodes into the fixture's answer, so each check of answer's fields must come
    // after the decode it is about.
    auto decode = [&](const std::vector<uint8_t>& d) {
      return SnmpDecode(d.data(), static_cast<uint16_t>(d.size()), answer.get(), 1, 0);
    };
    switch (c.knob) {
      case kWrongId:
        ASSERT_EQ(got.size(), 2u);
        ASSERT_EQ(decode(got[0]), SNMP_OK);
        // The stray answer comes first and decodes without error; a client that took the first
        // datagram without comparing ids would accept it.
        EXPECT_NE(answer->requestId, id);
        EXPECT_EQ(answer->pduType, SNMP_PDU_RESPONSE);
        ASSERT_EQ(decode(got[1]), SNMP_OK);
        EXPECT_EQ(answer->requestId, id);
        EXPECT_EQ(Text(answer->varBinds[0]), "vsnmp-agent");
        break;
      case kOversized:
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), 1500u);
        EXPECT_EQ(decode(got[0]), SNMP_OK) << "well formed, only too long";
        EXPECT_EQ(answer->requestId, id);
        break;
      case kGarbage: {
        ASSERT_EQ(got.size(), 1u);
        const int32_t status = decode(got[0]);
        // The bytes must fail in the decoder itself, so a status that stands for an agent's
        // error-status does not count.
        EXPECT_TRUE(status != SNMP_OK && !SNMP_IS_AGENT_CLASS(status)) << status;
        break;
      }
      case kTwice:
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], got[1]);
        ASSERT_EQ(decode(got[0]), SNMP_OK);
        EXPECT_EQ(answer->requestId, id);
        break;
      case kEcho:
        ASSERT_EQ(got.size(), 1u);
        // The request comes back unchanged, so its PDU type is still that of a Get and not of a
        // response.
        EXPECT_EQ(got[0], request);
        break;
    }
  }
}

// Turns pairs of hex digits into bytes and skips spaces, so "02 04" gives 2 and 4. The digits must
// come in pairs, because p moves on by two at a time.
std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> bytes;
  for (const char* p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

// Managers draw request-ids wider than the record's 16 bits; the answer
// must repeat the request's own. Other versions than SNMPv1 get nothing.
TEST_F(AgentTest, AnswerRepeatsAWideRequestIdAndIgnoresOtherVersions) {
  // GetRequest for sysName.0, community "public", request-id 0x12345678.
  const char* const v1 =
      "30 29 02 01 00 04 06 70 75 62 6c 69 63 a0 1c 02 04 12 34 56 78"
      " 02 01 00 02 01 00 30 0e 30 0c 06 08 2b 06 01 02 01 01 05 00 05 00";
  Client client(agent.Port());
  client.SendRaw(Hex(v1));
  std::vector<uint8_t> d;
  ASSERT_TRUE(client.Receive(&d, 1000));
  const std::vector<uint8_t> id = Hex("02 04 12 34 56 78");
  EXPECT_NE(std::search(d.begin(), d.end(), id.begin(), id.end()), d.end());
  ASSERT_EQ(SnmpDecode(d.data(), static_cast<uint16_t>(d.size()), answer.get(), 1, 0),
            SNMP_OK);
  EXPECT_EQ(answer->pduType, SNMP_PDU_RESPONSE);
  EXPECT_EQ(answer->requestId, 0x5678);
  EXPECT_EQ(Text(answer->varBinds[0]), "vsnmp-agent");

  // SNMPv2c is answered in its own version (v2c_test.cpp has the rest);
  // a version the agent does not speak gets nothing.
  std::vector<uint8_t> other = Hex(v1);
  other[4] = 0x03;
  client.SendRaw(other);
  EXPECT_FALSE(client.Receive(&d, 200));
}

TEST_F(AgentTest, RecordsEveryDatagramWithItsTime) {
  Client client(agent.Port());
  agent.faults().silent = true;  // the records must not depend on answering
  client.Send(SNMP_PDU_GET, {{kSysDescr}, {kSysName}}, 11, "one");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client.Send(SNMP_PDU_GETNEXT, {{kSysDescr}}, 12, "two");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The header promises five bytes of content and one follows, so decoding must fail; the datagram
  // still has to be recorded, with its size of 3.
  client.SendRaw({0x30, 0x05, 0x02});  // undecodable
  // No answer will come to wait for, so the test polls the count until the last datagram has been
  // taken in. The limit of two seconds keeps a lost one from hanging the test.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  while (agent.ReceivedCount() < 3 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto r = agent.Received();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].pduType, SNMP_PDU_GET);
  EXPECT_EQ(r[0].requestId, 11);
  EXPECT_EQ(r[0].varBindCount, 2);
  EXPECT_EQ(r[0].community, "one");
  EXPECT_EQ(r[0].decodeStatus, SNMP_OK);
  EXPECT_EQ(r[1].pduType, SNMP_PDU_GETNEXT);
  EXPECT_EQ(r[1].requestId, 12);
  // For the third entry, status and size are all that is checked, since there is no decoded
  // request behind it.
  EXPECT_NE(r[2].decodeStatus, SNMP_OK);
  EXPECT_EQ(r[2].size, 3u);
  const double gap1 = std::chrono::duration<double>(r[1].when - r[0].when).count();
  const double gap2 = std::chrono::duration<double>(r[2].when - r[1].when).count();
  // Sent 100 ms apart; the margin is for a loaded machine's scheduling.
  EXPECT_GE(gap1, 0.05);
  EXPECT_GE(gap2, 0.05);
  EXPECT_LT(gap1, 1.0);

  // Clearing has to reset the count along with the list.
  agent.ClearReceived();
  EXPECT_EQ(agent.ReceivedCount(), 0u);
  EXPECT_TRUE(agent.Received().empty());
}

TEST(AgentFile, LoadsEveryTypeAndReplacesTheTable) {
  const std::string path = testing::TempDir() + "agent_table.txt";
  {
    // The stream lives in its own block, so the file is flushed and closed before LoadFile opens
    // it.
    std::ofstream out(path);
    out << "# a comment line\n"
           "\n"
           "1.3.6.1.4.1.32473.1.1.0 integer -5\n"
           "1.3.6.1.4.1.32473.1.2.0 string \"two words # not a comment\" rw\n"
           "1.3.6.1.4.1.32473.1.3.0 oid 1.3.6.1.4.1.32473\n"
           "1.3.6.1.4.1.32473.1.4.0 ipaddress 10.1.2.3\n"
           "1.3.6.1.4.1.32473.1.5.0 counter 4294967295\n"
           "1.3.6.1.4.1.32473.1.6.0 gauge 7   # trailing comment\n"
           "1.3.6.1.4.1.32473.1.7.0 timeticks 360000\n"
           "1.3.6.1.4.1.32473.1.8.0 null\n"
           "1.3.6.1.4.1.32473.1.9.0 string plain\n";
  }
  Agent agent;
  // The table is loaded before Start, so the first request already meets the new objects.
  ASSERT_TRUE(agent.LoadFile(path));
  ASSERT_TRUE(agent.Start());
  Client client(agent.Port());
  auto answer = std::make_unique<SnmpPdu>();
  ASSERT_EQ(client.Exchange(SNMP_PDU_GET,
                            {{"1.3.6.1.4.1.32473.1.1.0"}, {"1.3.6.1.4.1.32473.1.2.0"},
                             {"1.3.6.1.4.1.32473.1.3.0"}, {"1.3.6.1.4.1.32473.1.4.0"},
                             {"1.3.6.1.4.1.32473.1.5.0"}, {"1.3.6.1.4.1.32473.1.6.0"},
                             {"1.3.6.1.4.1.32473.1.7.0"}, {"1.3.6.1.4.1.32473.1.8.0"},
                             {"1.3.6.1.4.1.32473.1.9.0"}},
                            answer.get()),
            SNMP_OK);
  const SnmpVarBind* vb = answer->varBinds;
  EXPECT_EQ(vb[0].valueType, SNMP_TYPE_INTEGER);
  // intValue is unsigned, so -5 is stored as 4294967291 and the cast brings the sign back.
  EXPECT_EQ(static_cast<int32_t>(vb[0].intValue), -5);
  // Inside quotes, blanks and the # sign belong to the value; outside them, as on the gauge line,
  // # starts a comment.
  EXPECT_EQ(Text(vb[1]), "two words # not a comment");
  EXPECT_TRUE(SameOid(vb[2].oidValue, Oid("1.3.6.1.4.1.32473")));
  const uint8_t ip[4] = {10, 1, 2, 3};
  EXPECT_EQ(std::memcmp(vb[3].ipAddr, ip, 4), 0);
  EXPECT_EQ(vb[4].valueType, SNMP_TYPE_COUNTER);
  // The largest 32-bit value has its top bit set, so it would come out wrong if a counter were
  // handled as a signed number anywhere on the way.
  EXPECT_EQ(vb[4].intValue, 4294967295u);
  EXPECT_EQ(vb[5].valueType, SNMP_TYPE_GAUGE);
  EXPECT_EQ(vb[5].intValue, 7u);
  EXPECT_EQ(vb[6].valueType, SNMP_TYPE_TIMETICKS);
  EXPECT_EQ(vb[6].intValue, 360000u);
  EXPECT_EQ(vb[7].valueType, SNMP_TYPE_NULL);
  EXPECT_EQ(Text(vb[8]), "plain");
  // The system group is gone: the file replaced the table.
  EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysDescr}}, answer.get()),
            SNMP_AGENT_ERR_NOSUCHNAME);
  // Only the line marked rw is writable.
  EXPECT_EQ(client.Exchange(SNMP_PDU_SET,
                            {{"1.3.6.1.4.1.32473.1.2.0", SNMP_TYPE_OCTETSTRING, 0, "x"}},
                            answer.get()),
            SNMP_OK);
  // The same Set as before, on a string without the flag, so the missing rw is the one thing that
  // can refuse it.
  EXPECT_EQ(client.Exchange(SNMP_PDU_SET,
                            {{"1.3.6.1.4.1.32473.1.9.0", SNMP_TYPE_OCTETSTRING, 0, "x"}},
                            answer.get()),
            SNMP_AGENT_ERR_READONLY);
}

TEST(AgentFile, BadLinesAreRefusedAndLeaveTheTable) {
  // One fault per line and one line per file, so a load that succeeds points straight at the rule
  // that was missed. For the third line, an INTEGER ends at 2147483647.
  const char* bad[] = {
      "1.3.6.1.4.1.32473.1.0 integer",             // no value
      "1.3.6.1.4.1.32473.1.0 integer 12x",         // not a number
      "1.3.6.1.4.1.32473.1.0 integer 3000000000",  // out of range
      "1.3.6.1.4.1.32473.1.0 counter -1",
      "1.3.6.1.4.1.32473.1.0 float 1.5",           // unknown type
      "1.3.6.1.4.1.32473.1.0 ipaddress 10.1.2",
      "1.3.6.1.4.1.32473.1.0 string x ro",         // unknown flag
      "1.3.6.1.4.1.32473.1.0 string \"unclosed",
      "1.3.x.1 integer 1",                         // bad identifier
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    const std::string path = testing::TempDir() + "agent_bad.txt";
    {
      std::ofstream out(path);
      out << line << "\n";
    }
    // A new agent per line starts with the built-in table, so what one load did cannot hide the
    // effect of the next.
    Agent agent;
    EXPECT_FALSE(agent.LoadFile(path));
    ASSERT_TRUE(agent.Start());
    Client client(agent.Port());
    auto answer = std::make_unique<SnmpPdu>();
    // sysDescr comes from the built-in table, so an answer shows that the failed load did not
    // empty it and that the agent can still serve.
    EXPECT_EQ(client.Exchange(SNMP_PDU_GET, {{kSysDescr}}, answer.get()), SNMP_OK);
  }
  Agent agent;
  EXPECT_FALSE(agent.LoadFile(testing::TempDir() + "no_such_file.txt"));
}

TEST(AgentOid, ParseDottedOid) {
  // The first two numbers are packed into one as 40 times the first plus the second: 1.3 gives 43
  // and 2.100 gives 180. That is why 1.40 is refused, as it would collide with 2.0, and why a lone
  // "1" cannot be stored. Each later number has to fit in 16 bits, so 65535 passes and 65536 does
  // not.
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint16_t> subIds;
  } cases[] = {
      {"1.3.6.1.2.1.1.1.0", true, {43, 6, 1, 2, 1, 1, 1, 0}},
      {".1.3.6.1", true, {43, 6, 1}},
      {"0.0", true, {0}},
      {"2.100.3", true, {180, 3}},
      {"1.3.65535", true, {43, 65535}},
      {"1.3.65536", false, {}},
      {"1", false, {}},
      {"1.40", false, {}},
      {"3.1", false, {}},
      {"1..3", false, {}},
      {"1.3.", false, {}},
      {"", false, {}},
      {"1.3.6a", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SnmpOid oid{};
    // An ASSERT, because the values below mean something only when the parser's verdict was the
    // expected one.
    ASSERT_EQ(ParseDottedOid(c.text, &oid), c.ok);
    if (!c.ok) continue;
    ASSERT_EQ(oid.count, c.subIds.size());
    for (size_t i = 0; i < c.subIds.size(); ++i) EXPECT_EQ(oid.subIds[i], c.subIds[i]);
  }
  // "1.3" takes one place and 63 more numbers fill the other 63, which makes 64. One number more
  // must be refused and not cut off.
  std::string longest = "1.3";
  for (int i = 0; i < 63; ++i) longest += ".1";
  SnmpOid oid{};
  EXPECT_TRUE(ParseDottedOid(longest, &oid));
  EXPECT_EQ(oid.count, 64);
  EXPECT_FALSE(ParseDottedOid(longest + ".1", &oid));
}

TEST(AgentLifecycle, StopIsPromptEvenWithAnswersHeldBack) {
  Agent agent;
  ASSERT_TRUE(agent.Start());
  // Start leaves the choice of port to the system, so a test has to ask for the number.
  EXPECT_NE(agent.Port(), 0);
  EXPECT_FALSE(agent.Start()) << "already running";
  // Ten seconds is far longer than the one second that Stop is given below, so a Stop that waited
  // for the held answer would fail the check.
  agent.faults().delayMs = 10000;
  Client client(agent.Port());
  client.Send(SNMP_PDU_GET, {{kSysDescr}}, 1);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  // Stop must not run before the agent has the request, or there would be no answer held back and
  // the test would show nothing.
  while (agent.ReceivedCount() < 1 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Clock::time_point start = Clock::now();
  agent.Stop();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
  agent.Stop();  // a second Stop does nothing

  Agent other;
  // An address that does not parse is refused, and the same object must still be able to start
  // afterwards. Port 0 again means one that the system picks.
  EXPECT_FALSE(other.StartOn("not an address", 0));
  EXPECT_TRUE(other.StartOn("127.0.0.1", 0));
}

// Several clients at once while the table changes under them.
TEST_F(AgentTest, ConcurrentClientsAndPuts) {
  constexpr int kClients = 4;
  constexpr int kRequests = 50;
  // The count is raised from four threads at once, so it has to be atomic.
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      // Each thread has its own socket and its own record. With a shared socket, one thread could
      // take the answer meant for another.
      Client client(agent.Port());
      auto pdu = std::make_unique<SnmpPdu>();
      for (int i = 0; i < kRequests; ++i) {
        // Threads start 1000 apart and send 50 requests each, so ids run from 0 to 3049 without a
        // repeat.
        const uint16_t id = static_cast<uint16_t>(t * 1000 + i);
        // Exchange does not compare ids, so it is done here; an answer to another request would
        // not be counted.
        if (client.Exchange(SNMP_PDU_GET, {{kSysName}}, pdu.get(), id) == SNMP_OK &&
            pdu->requestId == id) {
          ++answered;
        }
      }
    });
  }
  // This thread replaces the value that the clients are reading, and touches a fault setting and
  // the record as well, so that the shared state is used from several threads during the run.
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      vsnmp::agent::Variable v;
      v.name = Oid(kSysName);
      v.type = SNMP_TYPE_OCTETSTRING;
      v.bytes = "name-" + std::to_string(i);
      v.writable = true;
      agent.Put(v);
      agent.faults().answerTwice = false;
      (void)agent.Received();
    }
  });
  // All threads are joined before the counts are read, so both totals are final.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answered.load(), kClients * kRequests);
  // A request is sent once and not repeated, so the agent must have recorded exactly 4 times 50,
  // which is 200.
  EXPECT_EQ(agent.ReceivedCount(), static_cast<size_t>(kClients * kRequests));
}

}  // namespace
