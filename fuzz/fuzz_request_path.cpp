// The request path under whatever arrives: the input sets up one request
// (operation, bindings, tries and retries, waits, decoder flags) and then
// scripts the datagrams and socket events that reach the socket during it,
// each at a time of its own, from the agent or from others. They are
// handed to the library through the socket layer's seam, on the library's
// fake tick: no network, no sleeping.
//
// Asserted for every input:
// - the call ends at the first event that ends it, with its result: the
//   awaited answer (a GetResponse from the agent whose three INTEGERs are
//   there, whose whole request-id is the one sent and, without an error,
//   whose bindings are those asked, or past them for a GetNext; see Judge
//   for headers that are not plain BER), an
//   oversized datagram from the agent, a failed receive; with no such
//   event, SNMP_ERR_NORESPONSE after every send;
// - the answer's bindings are those the decoder reads from it;
// - a discarded datagram leaves no trace: the same request with only the
//   drained datagrams and the ending event gives the same result, the
//   same record byte for byte, the same counters and the same end time;
// - every send waits exactly its wait, and no wait runs past its deadline.
//
// Input: op, settings, short wait, long wait; then events, each a kind, a
// delay in ms after the previous event, a 16-bit length and the bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "engine/request_counter.h"
#include "frame/vantsnmp.h"
#include "support/tick.h"
#include "tools/agent/ber_read.h"
#include "transport/socket_layer.h"
#include "transport/socket_seam.h"

namespace {

using vsnmp::OSTickAdvanceFake;
using vsnmp::OSTickCount;

constexpr int kMaxEvents = 48;
constexpr int kMaxSends = 16;
constexpr int kMaxWaits = 512;
constexpr uint32_t kStartTick = 1000000;
constexpr uint16_t kSentId = 0x1234;
constexpr uint16_t kAgentPort = 161;

enum Kind : uint8_t {
  kFromAgent,         // a datagram from the agent's address and port
  kFromOtherPort,     // the same address, another port
  kFromOtherAddress,  // another address, the agent's port
  kEmpty,             // a datagram of 0 bytes from the agent
  kOversizedAgent,    // a datagram above the buffer, from the agent
  kOversizedOther,    // the same from another port
  kNetworkError,      // an ICMP error read instead of a datagram
  kWouldBlock,        // readable, then nothing there
  kReceiveFails,      // the receive fails outright
  kKinds
};

struct Event {
  Kind kind;
  uint32_t arrival;  // absolute tick
  const uint8_t* bytes;
  uint16_t length;
};

struct Script {
  Event events[kMaxEvents];
  int count = 0;
  int next = 0;
  int sends = 0;
  uint32_t sendTicks[kMaxSends];
  int sendsAtDelivery[kMaxEvents];
  struct Wait {
    uint32_t now;
    uint64_t timeoutUs;
    int sends;
  } waits[kMaxWaits];
  int waitCount = 0;
};

Script* script = nullptr;

uint32_t CeilMs(uint64_t us) { return static_cast<uint32_t>((us + 999) / 1000); }

// As the socket layer does, only when the caller asks for the sender.
void FillSender(uint8_t* sender, uint32_t address, uint16_t port) {
  if (sender == nullptr) return;
  std::memset(sender, 0, XPORT_SOCKADDR_SIZE);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  in.sin_port = htons(port);
  std::memcpy(sender, &in, sizeof in);
}

int32_t SeamWait(void*, uint32_t, uint64_t timeoutUs) {
  Script& s = *script;
  const uint32_t now = OSTickCount();
  if (s.waitCount < kMaxWaits) s.waits[s.waitCount++] = {now, timeoutUs, s.sends};
  if (s.waitCount >= kMaxWaits) return SNMP_ERR_BADARG;  // a wait that spins
  // An event due at the very end of the wait comes after it: it is the
  // next wait's, so that whether it is read does not hang on a tie.
  const uint32_t until = now + CeilMs(timeoutUs);
  if (s.next < s.count &&
      (s.events[s.next].arrival <= now || s.events[s.next].arrival < until)) {
    if (s.events[s.next].arrival > now) OSTickAdvanceFake(s.events[s.next].arrival - now);
    return SNMP_OK;
  }
  OSTickAdvanceFake(until - now);
  return SNMP_ERR_NODATA;
}

int32_t SeamReceive(void*, uint32_t, uint8_t* buffer, uint16_t capacity,
                    uint16_t* received, uint8_t* sender) {
  Script& s = *script;
  if (s.next >= s.count || s.events[s.next].arrival > OSTickCount()) return vsnmp::SOCK_WOULDBLOCK;
  const int index = s.next++;
  s.sendsAtDelivery[index] = s.sends;
  const Event& e = s.events[index];
  const uint32_t loopback = 0x7F000001;
  switch (e.kind) {
    case kFromAgent:
    case kFromOtherPort:
    case kFromOtherAddress:
      FillSender(sender, e.kind == kFromOtherAddress ? loopback + 1 : loopback,
                 e.kind == kFromOtherPort ? kAgentPort + 1000 : kAgentPort);
      if (e.length > capacity) return SNMP_ERR_TOOBIG;
      if (e.length == 0) return vsnmp::SOCK_EMPTY_DATAGRAM;
      std::memcpy(buffer, e.bytes, e.length);
      *received = e.length;
      return SNMP_OK;
    case kEmpty:
      FillSender(sender, loopback, kAgentPort);
      return vsnmp::SOCK_EMPTY_DATAGRAM;
    case kOversizedAgent:
    case kOversizedOther:
      FillSender(sender, loopback, e.kind == kOversizedAgent ? kAgentPort : kAgentPort + 1);
      return SNMP_ERR_TOOBIG;
    case kNetworkError:
      return vsnmp::SOCK_NETWORK_ERROR;
    case kWouldBlock:
      return vsnmp::SOCK_WOULDBLOCK;
    default:
      return SNMP_ERR_BADARG;
  }
}

int32_t SeamSend(void*, uint32_t, const uint8_t*, uint16_t, const uint8_t*, int32_t) {
  Script& s = *script;
  if (s.sends < kMaxSends) s.sendTicks[s.sends] = OSTickCount();
  ++s.sends;
  return SNMP_OK;
}

const vsnmp::SocketSeam kSeam{nullptr, SeamWait, SeamReceive, SeamSend};

// One element at data[pos] within [pos, end): its tag, contents and end,
// by the agent's reader of element headers.
bool Element(const uint8_t* d, size_t end, size_t pos, uint8_t* tag, size_t* contents,
             size_t* next) {
  vsnmp::agent::Element e;
  if (!vsnmp::agent::ReadElement(d, end, pos, &e)) return false;
  *tag = e.tag;
  *contents = e.contents;
  *next = e.end;
  return true;
}

// The three INTEGERs at the head of the PDU, each with contents; the
// request-id's whole value and the error-status.
bool HeadIntegers(const uint8_t* d, size_t size, int64_t* id, int64_t* status) {
  uint8_t tag = 0;
  size_t contents = 0, next = 0;
  if (!Element(d, size, 0, &tag, &contents, &next) || tag != 0x30) return false;
  const size_t end = next;
  size_t pos = contents;
  for (const uint8_t expected : {uint8_t{0x02}, uint8_t{0x04}}) {  // version, community
    if (!Element(d, end, pos, &tag, &contents, &next) || tag != expected) return false;
    pos = next;
  }
  if (!Element(d, end, pos, &tag, &contents, &next) || tag != SNMP_PDU_RESPONSE) return false;
  const size_t pduEnd = next;
  pos = contents;
  int64_t values[3];
  for (int64_t& v : values) {
    if (!Element(d, pduEnd, pos, &tag, &contents, &next) || tag != 0x02 || next == contents) {
      return false;
    }
    if (next - contents > 8) {
      v = INT64_MIN;  // no request-id the library sends is that wide
    } else {
      uint64_t u = (d[contents] & 0x80) ? ~uint64_t{0} : 0;
      for (size_t i = contents; i < next; ++i) u = (u << 8) | d[i];
      v = static_cast<int64_t>(u);
    }
    pos = next;
  }
  *id = values[0];
  *status = values[1];
  return true;
}

int CompareOid(const SnmpOid& a, const SnmpOid& b) {
  const uint16_t n = a.count < b.count ? a.count : b.count;
  for (uint16_t i = 0; i < n; ++i) {
    if (a.subIds[i] != b.subIds[i]) return a.subIds[i] < b.subIds[i] ? -1 : 1;
  }
  return a.count == b.count ? 0 : (a.count < b.count ? -1 : 1);
}

struct Request {
  int op;  // 0 Get, 1 GetNext, 2 Set, 3 a multi call in whole mode
  uint32_t pduType;
  int count;
  int tries, retries;
  uint32_t shortMs, longMs;
  uint32_t flags;
};

SnmpOid Asked(int i) {
  SnmpOid oid{};
  const uint16_t arcs[] = {43, 6, 1, 2, 1, 1, static_cast<uint16_t>(i + 1), 0};
  oid.count = 8;
  std::memcpy(oid.subIds, arcs, sizeof arcs);
  return oid;
}

enum class Verdict { kStray, kAnswer, kEither };

// Whether a datagram from the agent is the answer the request awaits; its
// decoder status in *decoded. The decoder reads many a malformed header
// (tags left out, lengths padded, elements out of place); where the header
// is not plain BER, or a name has an arc wider than the record keeps, what
// the answer's three INTEGERs and names are is the judge's to say, and
// its own fuzz target holds it to the decoder: here either verdict is
// taken, as long as the call then follows it.
Verdict Judge(const Event& e, const Request& r, SnmpPdu* scratch, int32_t* decoded) {
  if (e.kind != kFromAgent || e.length == 0 || e.length > SNMP_MAX_MESSAGE) {
    return Verdict::kStray;
  }
  std::memset(scratch, 0, sizeof *scratch);
  const int32_t marked = SnmpDecode(e.bytes, e.length, scratch, 1, r.flags | SNMP_DEC_MARKWIDE);
  bool wide = false;
  for (int i = 0; i < scratch->varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
    wide = wide || scratch->varBinds[i].status == SNMP_ERR_WIDENAME;
  }
  std::memset(scratch, 0, sizeof *scratch);
  *decoded = SnmpDecode(e.bytes, e.length, scratch, 1, r.flags);
  if (*decoded != SNMP_OK && !SNMP_IS_AGENT_CLASS(*decoded)) return Verdict::kStray;
  if (scratch->pduType != SNMP_PDU_RESPONSE || scratch->requestId != kSentId) {
    return Verdict::kStray;
  }
  int64_t id = 0, status = 0;
  const bool plain = HeadIntegers(e.bytes, e.length, &id, &status) && marked == *decoded &&
                     (status != 0) == SNMP_IS_AGENT_CLASS(*decoded);
  if (plain && id != kSentId) return Verdict::kStray;
  if (SNMP_IS_AGENT_CLASS(*decoded)) return plain ? Verdict::kAnswer : Verdict::kEither;
  if (scratch->varBindCount != r.count) return Verdict::kStray;
  for (int i = 0; i < r.count; ++i) {
    const SnmpVarBind& vb = scratch->varBinds[i];
    const int order = CompareOid(vb.name, Asked(i));
    if (r.pduType == SNMP_PDU_GETNEXT) {
      // Agents that send an exception value send it under the name asked.
      const bool exception = vb.valueType >= 0x80 && vb.valueType <= 0x82;
      if (order < 0 || (order == 0 && !exception)) return wide ? Verdict::kEither : Verdict::kStray;
    } else if (order != 0) {
      return wide ? Verdict::kEither : Verdict::kStray;
    }
  }
  return plain && !wide ? Verdict::kAnswer : Verdict::kEither;
}

struct Outcome {
  int32_t result;
  int32_t sent, answered, lastRetries;
  uint32_t roundTrip, endTick;
};

// What a run allocates once and reuses.
struct Fixture {
  SnmpSession* session = nullptr;
  int socket = -1;
  std::unique_ptr<SnmpPdu> start{new SnmpPdu};
  std::unique_ptr<SnmpPdu> pdu{new SnmpPdu};
  std::unique_ptr<SnmpPdu> other{new SnmpPdu};
  std::unique_ptr<SnmpPdu> scratch{new SnmpPdu};
  std::unique_ptr<Script> first{new Script};
  std::unique_ptr<Script> second{new Script};
  uint32_t names = 0;
  Fixture() {
    SNMPInit(&session);
    // A real socket, so that the look at its broadcast option works; the
    // seam stands in for everything else.
    socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    vsnmp::SOCKSetSeamForTest(&kSeam);
  }
};

Outcome Run(Fixture& f, const Request& r, Script* s, SnmpPdu* pdu) {
  std::memcpy(pdu, f.start.get(), sizeof *pdu);
  s->next = 0;
  s->sends = 0;
  s->waitCount = 0;
  script = s;
  SNMPSetConfig(f.session, r.tries, r.retries, static_cast<int32_t>(r.shortMs),
                static_cast<int32_t>(r.longMs), SNMP_MULTI_WHOLE,
                static_cast<int32_t>(r.flags), 1, 0);
  f.session->sentCount = 0;
  f.session->answeredCount = 0;
  f.session->lastRetries = 0;
  f.session->lastRoundTripMs = 0;
  // A name of its own for every run: the memory of unresponsive agents
  // would otherwise refuse the next run's Get.
  char name[16];
  std::snprintf(name, sizeof name, "fz%u", f.names++);
  XportAddr addr{};
  XPORTFillAddrPts(0, &addr, name, nullptr, 0, static_cast<uint32_t>(f.socket), 0,
                   XPORT_FAMILY_IP);
  FillSender(addr.sockAddr, 0x7F000001, kAgentPort);
  vsnmp::RequestCounterSetForTest(kSentId - 1);
  vsnmp::OSTickSetFake(kStartTick);

  static const uint8_t kNames[3][8] = {{1, 3, 6, 1, 2, 1, 1, 1}, {1, 3, 6, 1, 2, 1, 1, 2},
                                       {1, 3, 6, 1, 2, 1, 1, 3}};
  uint8_t instance[3][9];
  const uint8_t* oids[3];
  uint8_t lengths[3];
  for (int i = 0; i < 3; ++i) {
    std::memcpy(instance[i], kNames[i], 8);
    instance[i][8] = 0;
    oids[i] = instance[i];
    lengths[i] = 9;
  }
  int32_t result = 0;
  switch (r.op) {
    case 0: result = SNMPGet(f.session, &addr, oids[0], 9, pdu); break;
    case 1: result = SNMPGetNext(f.session, &addr, oids[0], 9, pdu); break;
    case 2: result = SNMPSet(f.session, &addr, oids[0], 9, pdu); break;
    default:
      if (r.pduType == SNMP_PDU_GET) {
        result = SNMPGetMulti(f.session, &addr, oids, lengths, static_cast<uint16_t>(r.count), pdu);
      } else if (r.pduType == SNMP_PDU_GETNEXT) {
        result = SNMPGetNextMulti(f.session, &addr, oids, lengths, static_cast<uint16_t>(r.count), pdu);
      } else {
        result = SNMPSetMulti(f.session, &addr, oids, lengths, static_cast<uint16_t>(r.count), pdu);
      }
      break;
  }
  return Outcome{result,
                 f.session->sentCount,
                 f.session->answeredCount,
                 f.session->lastRetries,
                 f.session->lastRoundTripMs,
                 OSTickCount()};
}

void Fail(const char* what) {
  std::fprintf(stderr, "request path: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  if (size < 4) return 0;
  Request r{};
  r.op = data[0] % 4;
  static constexpr uint32_t kTypes[] = {SNMP_PDU_GET, SNMP_PDU_GETNEXT, SNMP_PDU_SET};
  r.pduType = r.op < 3 ? kTypes[r.op] : kTypes[((data[0] >> 2) & 3) % 3];
  r.count = r.op < 3 ? 1 : 1 + ((data[0] >> 4) & 3) % 3;
  r.tries = data[1] & 3;
  r.retries = (data[1] >> 2) & 3;
  static constexpr uint32_t kFlags[] = {11, 9, 1, 15};
  r.flags = kFlags[(data[1] >> 4) & 3];
  r.shortMs = 1 + data[2];
  r.longMs = 4 * (1 + static_cast<uint32_t>(data[3]));

  Script& s = *f.first;
  s.count = 0;
  uint32_t at = kStartTick;
  for (size_t pos = 4; pos + 4 <= size && s.count < kMaxEvents;) {
    Event& e = s.events[s.count++];
    e.kind = static_cast<Kind>(data[pos] % kKinds);
    // An event that is no datagram comes at once after the one before: the
    // transport sleeps out the rest of such a wait on the real clock.
    if (e.kind != kNetworkError && e.kind != kWouldBlock) at += data[pos + 1];
    e.arrival = at;
    size_t length = static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
    pos += 4;
    if (length > size - pos) length = size - pos;
    e.bytes = data + pos;
    e.length = static_cast<uint16_t>(length);
    pos += length;
  }

  std::memset(f.start.get(), 0, sizeof(SnmpPdu));
  std::strcpy(f.start->community, "public");
  for (int i = 0; i < r.count; ++i) {
    SnmpVarBind& vb = f.start->varBinds[i];
    vb.valueType = SNMP_TYPE_OCTETSTRING;
    std::memcpy(vb.valueText, "fuzz", 4);
    vb.valueLen = 4;
  }
  const Outcome got = Run(f, r, &s, f.pdu.get());

  // The waits: each send waited exactly its wait before the next, and no
  // wait reached past its send's deadline.
  const int attempts = r.tries + r.retries;
  auto waitOf = [&](int k) { return k < attempts - r.retries ? r.shortMs : r.longMs; };
  if (s.sends > attempts) Fail("more sends than tries and retries");
  if (s.sends != got.sent) Fail("sends and sentCount disagree");
  for (int k = 1; k < s.sends; ++k) {
    if (s.sendTicks[k] - s.sendTicks[k - 1] != waitOf(k - 1)) Fail("a send's wait was cut or stretched");
  }
  for (int w = 0; w < s.waitCount; ++w) {
    const auto& wait = s.waits[w];
    if (wait.sends == 0) continue;  // the drain before the first send
    const int k = wait.sends - 1;
    if (wait.now + CeilMs(wait.timeoutUs) > s.sendTicks[k] + waitOf(k)) Fail("a wait ran past its deadline");
  }

  // The event that should have ended the call: the first one after the
  // first send that is the answer, an oversized datagram from the agent or
  // a failed receive.
  int ending = -1;
  int32_t expected = SNMP_ERR_NORESPONSE;
  // A multi call in whole mode reports a refusal of several bindings as
  // MULTITOOBIG by the record's count once the answer is in it: an agent's tooBig that
  // carries fewer than two bindings stays the agent's.
  int countAfter = r.count;
  for (int i = 0; i < s.next && ending < 0; ++i) {
    if (s.sendsAtDelivery[i] == 0) continue;
    const Event& e = s.events[i];
    int32_t decoded = 0;
    const Verdict verdict = Judge(e, r, f.scratch.get(), &decoded);
    // An answer either way ended the call when the call ended on it.
    const bool taken = verdict == Verdict::kAnswer ||
                       (verdict == Verdict::kEither && s.next == i + 1 &&
                        (got.result == decoded ||
                         (got.result == SNMP_ERR_MULTITOOBIG && decoded == SNMP_AGENT_ERR_TOOBIG)));
    if (taken) {
      expected = decoded;
      countAfter = f.scratch->varBindCount;
    } else if (e.kind == kOversizedAgent || (e.kind == kFromAgent && e.length > SNMP_MAX_MESSAGE)) {
      expected = SNMP_ERR_TOOBIG;
    } else if (e.kind == kReceiveFails) {
      expected = SNMP_ERR_BADARG;
    } else {
      continue;
    }
    ending = i;
  }
  if (r.op == 3 && countAfter > 1 && (expected == SNMP_ERR_TOOBIG || expected == SNMP_AGENT_ERR_TOOBIG)) {
    expected = SNMP_ERR_MULTITOOBIG;
  }
  if (got.result != expected) {
    std::fprintf(stderr, "result 0x%X, expected 0x%X (event %d)\n",
                 static_cast<unsigned>(got.result), static_cast<unsigned>(expected), ending);
    Fail("the call did not end as its events say");
  }
  if (ending >= 0 && s.next != ending + 1) Fail("the call read on past its ending event");
  if (ending < 0) {
    if (s.sends != attempts) Fail("no answer, yet not every send was made");
    if (attempts > 0 && got.endTick - s.sendTicks[attempts - 1] != waitOf(attempts - 1)) {
      Fail("the last wait was cut or stretched");
    }
  }
  if (ending >= 0 && s.events[ending].kind == kFromAgent &&
      (expected == SNMP_OK || SNMP_IS_AGENT_CLASS(expected) || expected == SNMP_ERR_MULTITOOBIG) &&
      s.events[ending].length <= SNMP_MAX_MESSAGE) {
    int32_t decoded = 0;
    Judge(s.events[ending], r, f.scratch.get(), &decoded);
    const SnmpPdu& a = *f.scratch;
    const SnmpPdu& p = *f.pdu;
    if (p.varBindCount != a.varBindCount) Fail("the answer's binding count is not the record's");
    for (int i = 0; i < a.varBindCount && i < SNMP_MAX_VARBINDS; ++i) {
      const SnmpVarBind& x = a.varBinds[i];
      const SnmpVarBind& y = p.varBinds[i];
      if (CompareOid(x.name, y.name) != 0 || x.valueType != y.valueType ||
          x.valueLen != y.valueLen || x.intValue != y.intValue ||
          std::memcmp(x.valueText, y.valueText, x.valueLen) != 0) {
        Fail("the record does not hold the answer's bindings");
      }
    }
  }

  // The same request with the discarded datagrams left out: only what the
  // drain took before the first send, and the ending event.
  Script& t = *f.second;
  t.count = 0;
  for (int i = 0; i < s.next; ++i) {
    if (s.sendsAtDelivery[i] == 0 || i == ending) t.events[t.count++] = s.events[i];
  }
  const Outcome bare = Run(f, r, &t, f.other.get());
  if (bare.result != got.result || bare.sent != got.sent || bare.answered != got.answered ||
      bare.lastRetries != got.lastRetries || bare.roundTrip != got.roundTrip ||
      bare.endTick != got.endTick) {
    Fail("a discarded datagram changed the outcome");
  }
  if (std::memcmp(f.pdu.get(), f.other.get(), sizeof(SnmpPdu)) != 0) {
    Fail("a discarded datagram left a trace in the record");
  }
  return 0;
}
