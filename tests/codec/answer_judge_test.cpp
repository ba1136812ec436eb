// The answer judge: its verdict on datagrams against the full path it stands
// in for (decode, then the rules of an answer checked the long way), over a
// table of cases and over generated and mutated datagrams, always through a
// matcher of several requests in flight; and the order of the questions it
// asks a matcher.
#include "codec/answer_judge.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/codec/answer_oracle.h"
#include "tests/codec/codec_fixtures.h"

namespace vsnmp {
namespace {

using answer_oracle::Arcs;
using answer_oracle::Awaited;
using answer_oracle::TableMatcher;
using answer_oracle::Verdict;
using codec_test::Bytes;
using codec_test::Cat;
using codec_test::Hex;
using codec_test::Int1;
using codec_test::Seq;
using codec_test::Str;
using codec_test::SysName;
using codec_test::Tlv;
using codec_test::ToHex;

const Arcs kSysDescr = {43, 6, 1, 2, 1, 1, 1, 0};
const Arcs kSysName = {43, 6, 1, 2, 1, 1, 5, 0};

// Runs the judge on one datagram. A caller that doesn't care about the status leaves it out, and a
// local takes the write instead, so the judge is handed a real pointer either way.
bool Judge(const Bytes& datagram, AnswerMatcher& matcher, uint32_t flags = 0,
           int32_t* status = nullptr) {
  std::vector<uint8_t> exact(datagram);  // so AddressSanitizer sees over-reads
  int32_t ignored = 0;
  // An empty datagram goes in as a null pointer with size 0, because data() of an empty vector may
  // or may not be null. The size is narrowed to 16 bits, so a datagram built here must stay under
  // 65536 bytes or the judge would be told a wrapped length.
  return SNMPJudgeAnswer(exact.empty() ? nullptr : exact.data(),
                         static_cast<uint16_t>(exact.size()), flags, matcher,
                         status != nullptr ? status : &ignored);
}

// The reference side of each comparison, given the same exact-size copy and the same null for an
// empty datagram as Judge. The status pointer is passed straight on, without the local that Judge
// falls back to.
Verdict FullPath(const Bytes& datagram, AnswerMatcher& matcher, uint32_t flags,
                 int32_t* status) {
  std::vector<uint8_t> exact(datagram);
  return answer_oracle::FullPath(exact.empty() ? nullptr : exact.data(),
                                 static_cast<uint16_t>(exact.size()), flags, matcher, status);
}

// Builds a version 0 message of community "public" around one PDU. requestId is a finished
// element, not a number, so a case can pass one with odd contents or none; rest is whatever
// follows it, well formed or not.
Bytes Pdu(uint8_t tag, const Bytes& requestId, const Bytes& rest) {
  return Seq({Int1(0), Str("public"), Tlv(tag, Cat({requestId, rest}))});
}

// An INTEGER element of exactly the given contents octets.
Bytes Integer(const Bytes& contents) { return Tlv(0x02, contents); }

// The leaf is the arc before the final 0: Binding(1) carries the name in kSysDescr and Binding(5)
// the one in kSysName. Without a value the binding holds a NULL element.
Bytes Binding(uint8_t leaf, const Bytes& value = Tlv(0x05, {})) {
  return Seq({SysName(leaf), value});
}

// Error-status 0, error-index 0 and one binding of sysName, which is what each request of InFlight
// asks for. A case that pairs the two therefore turns on its header or its id, not on names.
const Bytes kTail = Cat({Int1(0), Int1(0), Seq({Binding(5)})});

// Requests in flight with ids 5, 7 and 9: a Get of sysName each.
std::vector<Awaited> InFlight() {
  // The three ask for the same name, so the id is the one thing that tells them apart.
  return {{5, SNMP_PDU_GET, {kSysName}}, {7, SNMP_PDU_GET, {kSysName}},
          {9, SNMP_PDU_GET, {kSysName}}};
}

// One row of a table. The expectation in accepted is held against both the judge and the full
// path, and a label that starts with "..." carries on from the row above it.
struct Case {
  const char* what;
  Bytes datagram;
  std::vector<Awaited> awaited;
  uint32_t flags;
  bool accepted;
};

// Gives each path its own matcher over the same table, because a matcher remembers the request it
// found and the questions it was asked. The checks are non-fatal, so one failing row doesn't hide
// those after it.
void Check(const Case& c) {
  TableMatcher judged(c.awaited);
  TableMatcher full(c.awaited);
  // The two statuses start at different values, so a path that accepts without writing its status
  // can't pass the comparison below by leaving both untouched.
  int32_t judgedStatus = -1;
  int32_t decoded = -2;
  EXPECT_EQ(c.accepted, Judge(c.datagram, judged, c.flags, &judgedStatus))
      << c.what << ": " << ToHex(c.datagram);
  // A refusal has to come out as kStray exactly; any other verdict that is not an answer, such as
  // kInconsistent, fails the row.
  EXPECT_EQ(c.accepted ? Verdict::kAnswer : Verdict::kStray,
            FullPath(c.datagram, full, c.flags, &decoded))
      << c.what << " (the full path)";
  // On a refusal the two statuses are left uncompared; agreement on the verdict is enough there.
  if (c.accepted) {
    EXPECT_EQ(decoded, judgedStatus) << c.what;
  }
}

// Names and bindings are mostly right in this table, and the header, id, nesting or flags vary.
// Where a row is refused, its awaited list is often chosen to tempt a wrong match, such as
// awaiting both 0 and 7 when the version is left out.
TEST(AnswerJudge, Cases) {
  // Error-status 2 with error-index 1, the index counting bindings from 1.
  const Bytes agentError = Cat({Int1(2), Int1(1), Seq({Binding(5)})});
  // The 0xEE sits between the error-index and the binding list, where a decoder expects the list's
  // tag.
  const Bytes strayByte = Cat({Int1(0), Int1(0), Bytes{0xEE}, Seq({Binding(5)})});
  // Makes n bindings with leaves 0 to n - 1, in the order in which the awaited names below are
  // listed.
  auto bindings = [](int n) {
    Bytes list;
    for (int i = 0; i < n; ++i) list = Cat({list, Binding(uint8_t(i))});
    return Cat({Int1(0), Int1(0), Tlv(0x30, list)});
  };
  // Despite its name this request gets 21 names, leaves 0 to 20, so the datagram of 21 bindings
  // agrees with it in count and in names. Its refusal can then come from nothing but the limit of
  // twenty. twentyOnly drops the last name and fits the datagram of 20.
  std::vector<Awaited> twenty{{7, SNMP_PDU_GET, {}}};
  for (uint8_t i = 0; i < 21; ++i) twenty[0].names.push_back({43, 6, 1, 2, 1, 1, i, 0});
  std::vector<Awaited> twentyOnly = twenty;
  twentyOnly[0].names.pop_back();
  // Bindings nested one SEQUENCE deeper each time: the walk goes at most
  // six levels down.
  auto nested = [](int extra) {
    // Counting the message as level 1, the PDU is 2, the list 3, the binding 4 and its name 5. One
    // extra SEQUENCE moves the name to level 6, which is still reached; two move it to 7, which is
    // not.
    Bytes vb = Binding(5);
    for (int i = 0; i < extra; ++i) vb = Seq({vb});
    return Cat({Int1(0), Int1(0), Seq({vb})});
  };
  // The id rows guard against narrowing. 01 00 05 is 65536 + 5 = 65541 and FF 00 05 is -65531;
  // both have 5 in their low 16 bits, and 5 is in flight, so a 16-bit comparison would accept
  // them. The eight-octet id likewise has 7 in its low 32 bits. Five octets with leading zeros are
  // still plain 7, whereas nine octets are refused although their value is 7 too.
  const Case cases[] = {
      {"the answer", Pdu(0xA2, Int1(7), kTail), InFlight(), 0, true},
      {"the answer to another request in flight", Pdu(0xA2, Int1(9), kTail), InFlight(), 0,
       true},
      {"an id no request in flight has", Pdu(0xA2, Int1(8), kTail), InFlight(), 0, false},
      {"twenty bindings", Pdu(0xA2, Int1(7), bindings(20)), twentyOnly, 0, true},
      {"twenty-one bindings", Pdu(0xA2, Int1(7), bindings(21)), twenty, 0, false},
      {"a binding at the deepest level", Pdu(0xA2, Int1(7), nested(1)), InFlight(), 0, true},
      {"a binding one level deeper", Pdu(0xA2, Int1(7), nested(2)), InFlight(), 0, false},
      {"a Counter of nine octets",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(5, Tlv(0x41, Bytes(9, 1)))})})),
       InFlight(), 0, false},
      {"an agent error is an answer", Pdu(0xA2, Int1(7), agentError), InFlight(), 0, true},
      {"our own request echoed", Pdu(0xA0, Int1(7), kTail), InFlight(), 0, false},
      {"a trap", Pdu(0xA4, Int1(7), kTail), InFlight(), 0, false},
      // The request-id belongs to the PDU it is met in: a request whose
      // value carries a GetResponse tag leaves the record's type a
      // GetResponse, but its request-id was a request's.
      {"a request whose value carries a GetResponse",
       Pdu(0xA0, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(5, Tlv(0xA2, Int1(1)))})})),
       InFlight(), 0, false},
      {"a GetResponse whose value carries a request",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(5, Tlv(0xA0, Int1(1)))})})),
       InFlight(), 0, false},
      {"a session that takes only communities", Pdu(0xA2, Int1(7), kTail), InFlight(),
       SNMP_DEC_COMMUNITYONLY, false},
      // The whole signed value: 02 01 80 is -128, not 0x80 nor 0xFF80.
      {"a one-octet id with its top bit set", Pdu(0xA2, Integer({0x80}), kTail),
       {{-128, SNMP_PDU_GET, {kSysName}}}, 0, true},
      {"... which is not 0x80", Pdu(0xA2, Integer({0x80}), kTail),
       {{0x80, SNMP_PDU_GET, {kSysName}}, {0xFF80, SNMP_PDU_GET, {kSysName}}}, 0, false},
      {"65541 is not 5", Pdu(0xA2, Integer({0x01, 0x00, 0x05}), kTail), InFlight(), 0, false},
      {"-65531 is not 5", Pdu(0xA2, Integer({0xFF, 0x00, 0x05}), kTail), InFlight(), 0, false},
      {"65541 for a request that has it", Pdu(0xA2, Integer({0x01, 0x00, 0x05}), kTail),
       {{65541, SNMP_PDU_GET, {kSysName}}}, 0, true},
      {"an id in five octets, its high bits unused",
       Pdu(0xA2, Integer({0x00, 0x00, 0x00, 0x00, 0x07}), kTail), InFlight(), 0, true},
      {"an id of eight octets", Pdu(0xA2, Integer({1, 0, 0, 0, 0, 0, 0, 7}), kTail),
       InFlight(), 0, false},
      {"an id of nine octets", Pdu(0xA2, Integer({0, 0, 0, 0, 0, 0, 0, 0, 7}), kTail),
       InFlight(), 0, false},
      {"long-form lengths",
       Hex("30 82 00 27 02 01 00 04 81 06 70 75 62 6c 69 63 a2 19 02 01 07"
           "02 01 00 02 01 00 30 0e 30 0c 06 08 2b 06 01 02 01 01 05 00 05 00"),
       InFlight(), 0, true},
      // After 32767 the identifier sent is 0, which the record also holds
      // when the message has no request-id at all, or one without contents.
      {"no INTEGER in the PDU", Hex("30 0f 02 01 00 04 06 70 75 62 6c 69 63 a2 04 30 02 00 00"),
       {{0, SNMP_PDU_GET, {kSysName}}}, 0, false},
      {"a request-id without contents", Pdu(0xA2, Bytes{0x02, 0x00}, kTail),
       {{0, SNMP_PDU_GET, {kSysName}}}, 0, false},
      {"an error-status without contents",
       Pdu(0xA2, Int1(7), Cat({Bytes{0x02, 0x00}, Int1(0), Seq({Binding(5)})})), InFlight(), 0,
       false},
      {"an error-index without contents",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Bytes{0x02, 0x00}, Seq({Binding(5)})})), InFlight(), 0,
       false},
      {"no error-index before the bindings",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Seq({Binding(5, Int1(0))})})), InFlight(), 0, false},
      {"no error-status and error-index, the value INTEGER taken for one",
       Pdu(0xA2, Int1(7), Seq({Binding(5, Int1(0))})), InFlight(), 0, false},
      {"the header ends before the error-index", Pdu(0xA2, Int1(7), Int1(0)), InFlight(), 0,
       false},
      {"no version: the request-id would be read as one",
       Seq({Str("public"), Tlv(0xA2, Cat({Int1(0), Int1(7), Int1(0), Int1(0), Seq({Binding(5)})}))}),
       {{0, SNMP_PDU_GET, {kSysName}}, {7, SNMP_PDU_GET, {kSysName}}}, 0, false},
      {"the header's INTEGERs before the PDU tag",
       Seq({Int1(0), Int1(7), Int1(0), Int1(0), Str("public"), Tlv(0xA2, Seq({Binding(5)}))}),
       InFlight(), 0, false},
      {"an error-index beyond twenty bindings",
       Pdu(0xA2, Int1(7), Cat({Int1(2), Int1(21), Seq({Seq({SysName(5)})})})), InFlight(), 0,
       false},
      {"a value before any name",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Seq({Tlv(0x05, {})})})})), InFlight(), 0,
       false},
      {"a stray byte before the bindings, skipped on request", Pdu(0xA2, Int1(7), strayByte),
       InFlight(), SNMP_DEC_SKIPSTRAY, true},
      {"... and refused otherwise", Pdu(0xA2, Int1(7), strayByte), InFlight(), 0, false},
      {"a cut message", Bytes{0x30, 0x20, 0x02, 0x01}, InFlight(), 0, false},
      {"an element that claims more than the message holds",
       Hex("30 0e 02 01 00 04 06 70 75 62 6c 69 63 a2 7f 02 01 07"), InFlight(), 0, false},
  };
  for (const Case& c : cases) Check(c);
}

// An answer without error is held to the request's names; one with an
// agent error to its id alone.
TEST(AnswerJudge, NamesOfAnAnswer) {
  // These lack the final 0 of the instance. A Get for one is not met by the name with the 0, while
  // for a GetNext that longer name counts as coming after it.
  const Arcs sysDescrEntry = {43, 6, 1, 2, 1, 1, 1};
  const Arcs sysNameEntry = {43, 6, 1, 2, 1, 1, 5};
  // Builds an answer to id 7 from any number of bindings. The error-index is 1 when there is an
  // error-status and 0 otherwise.
  auto answer = [](uint8_t errorStatus, std::vector<Bytes> vbs) {
    Bytes list;
    for (const Bytes& vb : vbs) list = Cat({list, vb});
    return Pdu(0xA2, Int1(7), Cat({Int1(errorStatus), Int1(errorStatus ? 1 : 0),
                                   Tlv(0x30, list)}));
  };
  // get, next and set each make a table of one request with id 7 and differ in its PDU type alone,
  // which selects the rule for names: equal for a Get or a Set, later for a GetNext.
  auto get = [](std::vector<Arcs> names) {
    return std::vector<Awaited>{{7, SNMP_PDU_GET, std::move(names)}};
  };
  auto next = [](std::vector<Arcs> names) {
    return std::vector<Awaited>{{7, SNMP_PDU_GETNEXT, std::move(names)}};
  };
  auto set = [](std::vector<Arcs> names) {
    return std::vector<Awaited>{{7, SNMP_PDU_SET, std::move(names)}};
  };
  // The exception tags, with no contents. They let a GetNext answer repeat the name asked; 0x83,
  // one past them, is in the table to show that a neighbouring tag doesn't.
  const Bytes noSuchObject = Tlv(0x80, {});
  const Bytes noSuchInstance = Tlv(0x81, {});
  const Bytes endOfMibView = Tlv(0x82, {});
  // Three rows need working out. The wide arc 84 80 05 is base 128: 4 * 16384 + 0 * 128 + 5 =
  // 65541, whose low 16 bits are the 5 of sysName. In the row on position, sysName does follow the
  // first name asked, but sysDescr comes before the second, so the pair fails. In the row on the
  // last value, a NULL follows endOfMibView and is the value that counts, so the repeated name
  // isn't excused.
  const Case cases[] = {
      {"a Get: the names asked, in order", answer(0, {Binding(1), Binding(5)}),
       get({kSysDescr, kSysName}), 0, true},
      {"... not in another order", answer(0, {Binding(5), Binding(1)}),
       get({kSysDescr, kSysName}), 0, false},
      {"... not one binding fewer", answer(0, {Binding(1)}), get({kSysDescr, kSysName}), 0,
       false},
      {"... not one binding more", answer(0, {Binding(1), Binding(5), Binding(6)}),
       get({kSysDescr, kSysName}), 0, false},
      {"... not another name", answer(0, {Binding(2)}), get({kSysDescr}), 0, false},
      {"... not a longer name", answer(0, {Binding(1)}), get({sysDescrEntry}), 0, false},
      {"... not a shorter one", answer(0, {Seq({Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 1}),
                                                Tlv(0x05, {})})}),
       get({kSysDescr}), 0, false},
      {"... nor without a binding list", Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0)})),
       get({kSysDescr}), 0, false},
      {"a Get answered noSuchObject under the name asked", answer(0, {Binding(1, noSuchObject)}),
       get({kSysDescr}), 0, true},
      {"a Set: the names asked", answer(0, {Binding(5, Str("router"))}), set({kSysName}), 0,
       true},
      {"... not another", answer(0, {Binding(6, Str("router"))}), set({kSysName}), 0, false},
      {"a GetNext: names after those asked", answer(0, {Binding(1), Binding(5)}),
       next({sysDescrEntry, sysNameEntry}), 0, true},
      {"... a name far after", answer(0, {Binding(9)}), next({kSysDescr}), 0, true},
      {"... not the name asked", answer(0, {Binding(1)}), next({kSysDescr}), 0, false},
      {"... not a name before it", answer(0, {Binding(1)}), next({kSysName}), 0, false},
      {"... not the prefix of the name asked",
       answer(0, {Seq({Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 5}), Tlv(0x05, {})})}), next({kSysName}),
       0, false},
      {"... each binding by its own position", answer(0, {Binding(5), Binding(1)}),
       next({sysDescrEntry, sysNameEntry}), 0, false},
      {"... not one binding fewer", answer(0, {Binding(5)}), next({sysDescrEntry, sysNameEntry}),
       0, false},
      {"... endOfMibView under the name asked", answer(0, {Binding(1, endOfMibView)}),
       next({kSysDescr}), 0, true},
      {"... noSuchInstance under the name asked", answer(0, {Binding(1, noSuchInstance)}),
       next({kSysDescr}), 0, true},
      {"... noSuchObject under the name asked", answer(0, {Binding(1, noSuchObject)}),
       next({kSysDescr}), 0, true},
      {"... an exception after it", answer(0, {Binding(5, endOfMibView)}), next({kSysDescr}), 0,
       true},
      {"... but not before it", answer(0, {Binding(1, endOfMibView)}), next({kSysName}), 0,
       false},
      {"... and no other tag under the name asked",
       answer(0, {Binding(1, Tlv(0x83, {}))}), next({kSysDescr}), 0, false},
      {"... the exception is the binding's last value",
       answer(0, {Seq({SysName(1), endOfMibView, Tlv(0x05, {})})}), next({kSysDescr}), 0, false},
      // 1.3.6.1.2.1.1.65541.0 is no sysName: the whole arc is compared.
      {"a wide arc is not its low 16 bits",
       answer(0, {Seq({Tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 0x84, 0x80, 0x05, 0}), Tlv(0x05, {})})}),
       get({kSysName}), 0, false},
      {"an agent error: its id alone, whatever the bindings",
       answer(2, {Binding(9), Binding(9), Binding(9)}), get({kSysDescr}), 0, true},
      {"... or none", Pdu(0xA2, Int1(7), Cat({Int1(5), Int1(0)})), get({kSysDescr, kSysName}), 0,
       true},
      {"... for a GetNext too", answer(2, {Binding(1)}), next({kSysDescr}), 0, true},
      {"... but not under another id", Pdu(0xA2, Int1(8), Cat({Int1(2), Int1(1)})),
       get({kSysDescr}), 0, false},
  };
  for (const Case& c : cases) Check(c);
}

// Tests the name rule directly, without a datagram, so a failure here points at the comparison and
// not at the parsing around it.
TEST(AnswerJudge, NameFits) {
  // Order is decided at the first arc that differs, and by length if there is none. {43, 6, 0, 9}
  // is longer than {43, 6, 1} yet comes before it, since 0 < 1, while {43, 6, 1, 0} extends it and
  // comes after. The arc 65537 would equal 1 if cut to 16 bits. This local type hides the Case
  // used by the tables above.
  struct Case {
    uint32_t type;
    Arcs asked;
    Arcs got;
    uint8_t tag;
    bool fits;
  } const cases[] = {
      {SNMP_PDU_GET, {43, 6, 1}, {43, 6, 1}, SNMP_TYPE_NULL, true},
      {SNMP_PDU_GET, {43, 6, 1}, {43, 6, 2}, SNMP_TYPE_NULL, false},
      {SNMP_PDU_GET, {43, 6, 1}, {43, 6}, SNMP_TYPE_NULL, false},
      {SNMP_PDU_GET, {43, 6}, {43, 6, 1}, SNMP_TYPE_NULL, false},
      {SNMP_PDU_GET, {43, 6, 1}, {43, 6, 65537}, SNMP_TYPE_NULL, false},
      {SNMP_PDU_GET, {43, 6, 1}, {43, 6, 1}, kTagEndOfMibView, true},
      {SNMP_PDU_SET, {43, 6, 1}, {43, 6, 1}, SNMP_TYPE_INTEGER, true},
      {SNMP_PDU_SET, {43, 6, 1}, {43, 6, 0}, SNMP_TYPE_INTEGER, false},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1, 0}, SNMP_TYPE_INTEGER, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 2}, SNMP_TYPE_INTEGER, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 7}, SNMP_TYPE_INTEGER, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1}, SNMP_TYPE_INTEGER, false},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6}, SNMP_TYPE_INTEGER, false},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 0, 9}, SNMP_TYPE_INTEGER, false},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1}, kTagNoSuchObject, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1}, kTagNoSuchInstance, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1}, kTagEndOfMibView, true},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 0}, kTagEndOfMibView, false},
      {SNMP_PDU_GETNEXT, {43, 6, 1}, {43, 6, 1}, 0x83, false},
      // Compared as 32-bit arcs: 4294967295 comes after 65535.
      {SNMP_PDU_GETNEXT, {43, 6, 65535}, {43, 6, 4294967295u}, SNMP_TYPE_INTEGER, true},
      {SNMP_PDU_GETNEXT, {43, 6, 4294967295u}, {43, 6, 65535}, SNMP_TYPE_INTEGER, false},
  };
  for (const Case& c : cases) {
    // The name is made from the row's own storage, which outlives both calls below.
    const AnswerName name{c.got.data(), uint32_t(c.got.size())};
    EXPECT_EQ(c.fits, SNMPAnswerNameFits(c.type, c.asked.data(), uint32_t(c.asked.size()), name,
                                         c.tag))
        << c.type << " " << ::testing::PrintToString(c.asked) << " "
        << ::testing::PrintToString(c.got);
    // The same with the 16-bit elements of a record, where they fit.
    bool narrow = true;
    // Narrowness is judged by the asked name alone; the answered one stays 32 bits wide. Asked
    // 65535 against got 4294967295 is therefore run in both widths, which checks that a 16-bit arc
    // is widened and the other isn't cut. The row asking for 4294967295 is left out, as the cast
    // would make it 65535 and turn its "not after" into equality.
    std::vector<uint16_t> asked16;
    for (uint32_t a : c.asked) {
      narrow = narrow && a <= 0xFFFF;
      asked16.push_back(uint16_t(a));
    }
    if (narrow) {
      EXPECT_EQ(c.fits, SNMPAnswerNameFits(c.type, asked16.data(), uint32_t(asked16.size()),
                                           name, c.tag));
    }
  }
}

// The GetResponse of a GET of sysDescr.0 without its request-id: version,
// error-status and error-index present, so the decoder reads error-status
// into requestId (0) and the value "hello" into the binding.
TEST(AnswerJudge, AnswerThatLacksItsRequestIdIsNone) {
  // The PDU holds two INTEGERs, both 0, before its list, where a full header has three. Reading
  // them in order makes the first the request-id.
  const Bytes lacking = Hex(
      "30 28 02 01 00 04 06 70 75 62 6C 69 63 A2 1B 02 01 00 02 01 00 30 13 30 11"
      "06 08 2B 06 01 02 01 01 01 00 04 05 68 65 6C 6C 6F");
  // Two octets of tag and length plus the 0x28 = 40 they announce; this catches a slip in the hex
  // above before it is taken for a refusal.
  ASSERT_EQ(42u, lacking.size());
  auto pdu = std::make_unique<SnmpPdu>();
  // These two are fatal because the test rests on them: a message that failed to decode, or gave
  // another id, would be refused for a different reason and prove nothing.
  ASSERT_EQ(SNMP_OK, codec_test::Decode(lacking, pdu.get()));
  ASSERT_EQ(0, pdu->requestId);
  // Awaits id 0 and the very name the message carries, so everything but the absent INTEGER speaks
  // for accepting it.
  TableMatcher matcher({{0, SNMP_PDU_GET, {kSysDescr}}});
  EXPECT_FALSE(Judge(lacking, matcher));
}

// What a matcher is asked, in order, and where a judgement stops.
TEST(AnswerJudge, QuestionsToTheMatcher) {
  using Q = TableMatcher::Question;
  // The asked list is compared whole, so a question too many fails a row just as a missing or
  // misplaced one does.
  struct Order {
    const char* what;
    Bytes datagram;
    bool accepted;
    std::vector<Q> asked;
  };
  const std::vector<Awaited> two = {{7, SNMP_PDU_GET, {kSysDescr, kSysName}}};
  // The order runs from id to binding count to each name, and stops at the first no: one binding
  // of two ends at the count, before any name is looked at. The undecodable row shows that the id
  // is asked about before the bindings have been parsed, so a matcher may find a request for a
  // datagram that is refused afterwards.
  const Order orders[] = {
      {"an answer of two bindings",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(1), Binding(5)})})), true,
       {Q::kRequest, Q::kBindings, Q::kBinding, Q::kBinding}},
      {"the first name wrong ends it there",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(2), Binding(5)})})), false,
       {Q::kRequest, Q::kBindings, Q::kBinding}},
      {"one binding of two", Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(1)})})),
       false, {Q::kRequest, Q::kBindings}},
      {"an agent error: the id alone",
       Pdu(0xA2, Int1(7), Cat({Int1(2), Int1(1), Seq({Binding(9)})})), true, {Q::kRequest}},
      {"an id not awaited: nothing more",
       Pdu(0xA2, Int1(8), Cat({Int1(0), Int1(0), Seq({Binding(1), Binding(5)})})), false,
       {Q::kRequest}},
      {"undecodable after the id",
       Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Seq({Tlv(0x05, {})})})})), false,
       {Q::kRequest}},
      {"an echoed request: not asked", Pdu(0xA0, Int1(7), kTail), false, {}},
  };
  for (const Order& o : orders) {
    // A new matcher for each row, so that asked() holds the questions of that row alone.
    TableMatcher matcher(two);
    EXPECT_EQ(o.accepted, Judge(o.datagram, matcher)) << o.what;
    EXPECT_EQ(o.asked, matcher.asked()) << o.what;
  }
}

// The matcher keeps what it found for the later questions: the answer to
// the second of three requests is held to that request's names, not the
// first one's.
TEST(AnswerJudge, EachAnswerIsHeldToItsOwnRequest) {
  // One matcher serves all three judgements below, so each new find has to replace the one before.
  TableMatcher matcher({{5, SNMP_PDU_GET, {kSysDescr}},
                        {6, SNMP_PDU_GET, {kSysName}},
                        {7, SNMP_PDU_GET, {kSysDescr, kSysName}}});
  const Bytes toSix = Pdu(0xA2, Int1(6), Cat({Int1(0), Int1(0), Seq({Binding(5)})}));
  EXPECT_TRUE(Judge(toSix, matcher));
  // Fatal, because the next line follows the pointer.
  ASSERT_NE(nullptr, matcher.found());
  EXPECT_EQ(6, matcher.found()->id);
  // sysDescr is what request 5 awaits, so this datagram would be accepted if the names were looked
  // up in the first entry and not in the one its id found.
  const Bytes sixNamedLikeFive = Pdu(0xA2, Int1(6), Cat({Int1(0), Int1(0), Seq({Binding(1)})}));
  EXPECT_FALSE(Judge(sixNamedLikeFive, matcher));
  const Bytes toSeven =
      Pdu(0xA2, Int1(7), Cat({Int1(0), Int1(0), Seq({Binding(1), Binding(5)})}));
  EXPECT_TRUE(Judge(toSeven, matcher));
  EXPECT_EQ(7, matcher.found()->id);
}

// Records of every PDU type, encoded by the library, then mutated the ways
// a damaged or hostile datagram differs: bytes changed (often into tags and
// length octets), cut, extended, a byte inserted or taken out.
class Datagrams {
 public:
  // A fixed seed repeats the same run on a given standard library. The engine's numbers are set by
  // the C++ standard but the distribution's use of them is not, so another library may yield other
  // datagrams.
  explicit Datagrams(uint32_t seed) : rng_(seed) {}
  // Uniform over 0 to n - 1. n must not be 0: n - 1 would wrap and the result could be any 32-bit
  // value.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  // The message and the request it would answer.
  Bytes Encoded(Awaited* request) {
    auto pdu = std::make_unique<SnmpPdu>();
    // The response type is listed twice to be drawn two times in five; the other types make
    // messages that must be refused as they stand.
    const uint32_t types[] = {SNMP_PDU_GET, SNMP_PDU_GETNEXT, SNMP_PDU_RESPONSE,
                              SNMP_PDU_RESPONSE, SNMP_PDU_SET};
    *pdu = codec_test::Request(types[Below(5)], Below(4) ? "public" : "");
    // One id in four is 0, 1 or 2, so that small ids, and above all the 0 that one of the tables
    // awaits, turn up often enough to matter.
    pdu->requestId = Below(4) == 0 ? uint16_t(Below(3)) : uint16_t(Below(65536));
    // About one message in six reports an error, which moves a response onto the rule that looks
    // at its id and not at its names.
    if (Below(6) == 0) {
      pdu->errorStatus = uint8_t(1 + Below(5));
      pdu->errorIndex = uint8_t(Below(3));
    }
    const uint32_t count = 1 + Below(4);
    static const uint8_t kTypes[] = {SNMP_TYPE_INTEGER, SNMP_TYPE_OCTETSTRING, SNMP_TYPE_NULL,
                                     SNMP_TYPE_COUNTER, SNMP_TYPE_TIMETICKS};
    // The type of the request is drawn apart from that of the message, so the same kind of answer
    // is held now to equality and now to order.
    request->pduType = Below(3) == 0 ? SNMP_PDU_GETNEXT : SNMP_PDU_GET;
    request->names.clear();
    for (uint32_t k = 0; k < count; ++k) {
      const uint16_t leaf = uint16_t(Below(300));
      SnmpVarBind& vb = codec_test::AddBinding(
          *pdu, codec_test::Oid({43, 6, 1, 2, 1, leaf, 0}), kTypes[Below(5)]);
      // Number and text are both filled whatever type was drawn.
      vb.intValue = uint32_t(rng_());
      vb.valueLen = uint16_t(Below(6));
      for (uint16_t i = 0; i < vb.valueLen; ++i) vb.valueText[i] = char(Below(256));
      // Asked: the same name, or one before it (a GetNext's answer comes
      // after), now and then one more or one fewer binding than answered.
      Arcs asked = {43, 6, 1, 2, 1, leaf, 0};
      // Without its final 0 the asked name is a prefix of the answered one: right for a GetNext,
      // wrong for a Get.
      if (Below(3) == 0) asked.pop_back();
      request->names.push_back(asked);
    }
    if (Below(10) == 0) request->names.push_back({43, 6, 1});
    // The list has at least one name at this point, since count starts at 1, so there is something
    // to take out; it may be left empty.
    if (Below(10) == 0) request->names.pop_back();
    request->id = pdu->requestId;
    return codec_test::Encode(*pdu);
  }

  // Works on its own copy, so the caller's original stays as encoded. The result may be empty.
  Bytes Mutated(Bytes b) {
    // Mostly tags the decoder looks for. 0x81 and 0x82 also open a long-form length, and 0x00 and
    // 0xFF are extreme lengths or contents.
    static const uint8_t kInteresting[] = {0x02, 0x04, 0x05, 0x06, 0x30, 0x80, 0x81,
                                           0x82, 0x00, 0xFF, 0xA0, 0xA2, 0xA4};
    const uint32_t steps = 1 + Below(3);
    // The test for empty comes before each step because a cut at 0 or an erased last byte can
    // leave nothing, and Below(0) has no valid result.
    for (uint32_t s = 0; s < steps && !b.empty(); ++s) {
      const size_t at = Below(uint32_t(b.size()));
      switch (Below(6)) {
        case 0: b[at] = uint8_t(Below(256)); break;
        case 1: b[at] = kInteresting[Below(sizeof kInteresting)]; break;
        // Keeps the bytes before the chosen one, so at least one is lost and a cut at 0 removes
        // them all.
        case 2: b.resize(at); break;
        case 3: b.push_back(uint8_t(Below(256))); break;
        case 4: b.insert(b.begin() + long(at), kInteresting[Below(sizeof kInteresting)]); break;
        default: b.erase(b.begin() + long(at)); break;
      }
    }
    return b;
  }

 private:
  std::mt19937 rng_;
};

// The judgement against the full path over generated and mutated
// datagrams, each under several decoder flags and with three tables in
// flight: the request it answers among others, others only, and one
// awaiting 0.
TEST(AnswerJudge, MatchesTheFullPath) {
  Datagrams gen(1157);
  const uint32_t kFlags[] = {0, SNMP_DEC_SKIPSTRAY, SNMP_DEC_LENIENTSEQ,
                             SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ, SNMP_DEC_COMMUNITYONLY,
                             SNMP_DEC_MARKWIDE | SNMP_DEC_SKIPSTRAY};
  // These count judgements, not datagrams: one round makes 6 * 3 = 18 of them, and 30000 rounds
  // make 540000.
  int accepted = 0;
  int stray = 0;
  for (int round = 0; round < 30000; ++round) {
    Awaited request{0, SNMP_PDU_GET, {}};
    const Bytes original = gen.Encoded(&request);
    // An empty encoding would be refused by both paths and pass for agreement.
    ASSERT_FALSE(original.empty());
    // Rounds 0, 4, 8 and so on, 7500 in all, keep the message as encoded, which gives a steady
    // supply of datagrams that can be accepted; the rest are damaged.
    const Bytes datagram = round % 4 == 0 ? original : gen.Mutated(original);
    Awaited other = request;
    // Same names under the next id, so an untouched answer misses this entry by its id alone. For
    // 65535 the sum is 65536, not 0, as ids are held wider than 16 bits.
    other.id = request.id + 1;
    Awaited zero = request;
    zero.id = 0;
    const std::vector<Awaited> tables[] = {
        {other, request}, {other}, {zero, Awaited{request.id + 2, SNMP_PDU_GET, {}}}};
    for (uint32_t flags : kFlags) {
      for (const std::vector<Awaited>& table : tables) {
        // New matchers for each combination, so nothing found under one set of flags or one table
        // carries over to the next.
        TableMatcher judgedMatcher(table);
        TableMatcher fullMatcher(table);
        int32_t decoded = -2;
        int32_t judged = -1;
        const Verdict full = FullPath(datagram, fullMatcher, flags, &decoded);
        // Ruled out first, since the comparison below would otherwise take it for an ordinary
        // refusal.
        ASSERT_NE(Verdict::kInconsistent, full) << ToHex(datagram);
        ASSERT_EQ(full == Verdict::kAnswer, Judge(datagram, judgedMatcher, flags, &judged))
            << "round " << round << ", flags " << flags << ": " << ToHex(datagram);
        if (full == Verdict::kAnswer) {
          ++accepted;
          ASSERT_EQ(decoded, judged) << ToHex(datagram);
          // Agreeing to accept isn't enough: with two requests in a table, both paths must have
          // settled on the same one.
          ASSERT_EQ(fullMatcher.found()->id, judgedMatcher.found()->id);
        } else if (decoded == SNMP_OK) {
          ++stray;  // decodes, yet is no answer
        }
      }
    }
  }
  // Both verdicts were exercised, on datagrams that decode.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(stray, 5000);
}

}  // namespace
}  // namespace vsnmp
