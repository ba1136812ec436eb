// The hostile mode's plans. Answers are taken apart into their elements
// and put together again by hand: most faults are answers that the
// library's encoder would refuse to make.
#include "agent/faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "agent/ber_append.h"
#include "agent/ber_read.h"

namespace vsnmp::agent {

namespace {

using Bytes = std::vector<uint8_t>;
using Arcs = std::vector<uint32_t>;

// How many earlier answers a late answer may be drawn from.
constexpr size_t kHistory = 64;

constexpr const char* kNames[kFaultCount] = {
    "answer",       "drop",          "delay-long",     "delay-past",
    "duplicate",    "wrong-id",      "other-port",     "other-address",
    "garbage",      "truncated",     "oversized",      "oversized-other",
    "toobig-list",  "toobig-nolist", "other-pdu",      "agent-error",
    "partial",      "wide-id",       "bindings-21",    "late-earlier",
    "sibling",      "wide-arc",      "empty-oid"};

// Returns the element by value, so that calls can be nested to build one inside another.
Bytes Tlv(uint8_t tag, const Bytes& contents) {
  Bytes out;
  AppendTlv(&out, tag, contents);
  return out;
}

// An INTEGER element in the fewest two's-complement octets.
Bytes Integer(int64_t value) {
  Bytes octets;
  for (int shift = 56; shift >= 0; shift -= 8) {
    octets.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
  }
  size_t skip = 0;
  // Drops a leading octet while the next one still carries the same sign. 128 keeps 00 80, because
  // 80 alone would read as -128; -1 shrinks to FF, and 0 keeps its last 00.
  while (skip + 1 < octets.size() &&
         ((octets[skip] == 0x00 && !(octets[skip + 1] & 0x80)) ||
          (octets[skip] == 0xFF && (octets[skip + 1] & 0x80)))) {
    ++skip;
  }
  return Tlv(0x02, Bytes(octets.begin() + static_cast<std::ptrdiff_t>(skip), octets.end()));
}

// A message taken apart: the elements before the PDU (version and
// community) as they came, the PDU's tag, its three INTEGERs, and each
// binding whole.
struct Parts {
  // The byte fields hold whole elements, tag and length included, so a fault can swap one for
  // another and Join merely strings them together.
  Bytes head;
  uint8_t pduTag = 0;
  Bytes id, status, index;
  // False leaves the binding list out altogether, which differs from an empty list.
  bool hasList = true;
  std::vector<Bytes> bindings;
};

// Checks the structure, not the meaning: the tags of version and community are not looked at, and
// the PDU's is just recorded. On false, parts may be partly filled and must not be used.
bool Split(const uint8_t* data, size_t size, Parts* parts) {
  Element message, e;
  if (!ReadElement(data, size, 0, &message) || message.tag != 0x30) return false;
  size_t pos = message.contents;
  for (int i = 0; i < 2; ++i) {
    if (!ReadElement(data, message.end, pos, &e)) return false;
    pos = e.end;
  }
  parts->head.assign(data + message.contents, data + pos);
  Element pdu;
  if (!ReadElement(data, message.end, pos, &pdu)) return false;
  parts->pduTag = pdu.tag;
  pos = pdu.contents;
  Bytes* integers[] = {&parts->id, &parts->status, &parts->index};
  for (Bytes* integer : integers) {
    if (!ReadElement(data, pdu.end, pos, &e) || e.tag != 0x02) return false;
    integer->assign(data + e.start, data + e.end);
    pos = e.end;
  }
  Element list;
  if (!ReadElement(data, pdu.end, pos, &list) || list.tag != 0x30) return false;
  parts->bindings.clear();
  // Each element takes at least two octets, so the loop moves on; an empty list gives no bindings.
  for (pos = list.contents; pos < list.end; pos = e.end) {
    if (!ReadElement(data, list.end, pos, &e) || e.tag != 0x30) return false;
    parts->bindings.emplace_back(data + e.start, data + e.end);
  }
  return true;
}

bool Split(const Bytes& bytes, Parts* parts) {
  return Split(bytes.data(), bytes.size(), parts);
}

// Works from the inside out and computes the lengths anew, so changed fields need no adjustment by
// the caller.
Bytes Join(const Parts& parts) {
  Bytes pdu = parts.id;
  pdu.insert(pdu.end(), parts.status.begin(), parts.status.end());
  pdu.insert(pdu.end(), parts.index.begin(), parts.index.end());
  if (parts.hasList) {
    Bytes list;
    for (const Bytes& b : parts.bindings) list.insert(list.end(), b.begin(), b.end());
    AppendTlv(&pdu, 0x30, list);
  }
  Bytes message = parts.head;
  AppendTlv(&message, parts.pduTag, pdu);
  return Tlv(0x30, message);
}

// Gives 0 for an element that cannot be read or has no contents.
int64_t IntegerValue(const Bytes& element) {
  Element e;
  if (!ReadElement(element.data(), element.size(), 0, &e) || e.contents == e.end) {
    return 0;
  }
  // Starting from -1 extends the sign: FF 7F goes from -1 to -1 and then to -129. At most eight
  // octets are taken in.
  int64_t v = (element[e.contents] & 0x80) ? -1 : 0;
  for (size_t i = e.contents; i < e.end && i < e.contents + 8; ++i) {
    v = static_cast<int64_t>(static_cast<uint64_t>(v) << 8) | element[i];
  }
  return v;
}

// The binding's name element, and its name as sub-identifiers.
Bytes NameElement(const Bytes& binding) {
  Element seq, name;
  if (!ReadElement(binding.data(), binding.size(), 0, &seq) ||
      !ReadElement(binding.data(), seq.end, seq.contents, &name)) {
    return Tlv(0x06, {0x2B});
  }
  return Bytes(binding.begin() + static_cast<std::ptrdiff_t>(name.start),
               binding.begin() + static_cast<std::ptrdiff_t>(name.end));
}

// Empty when the name is not one of 32-bit sub-identifiers: it matches no
// fault's name.
Arcs NameArcs(const Bytes& binding) {
  const Bytes element = NameElement(binding);
  Element name;
  Arcs arcs;
  if (!ReadElement(element.data(), element.size(), 0, &name) ||
      !ReadArcs(element.data() + name.contents, name.end - name.contents, &arcs)) {
    arcs.clear();
  }
  return arcs;
}

// Keeps the name and puts in `value`, which must be a complete element.
Bytes WithValue(const Bytes& binding, const Bytes& value) {
  Bytes contents = NameElement(binding);
  contents.insert(contents.end(), value.begin(), value.end());
  return Tlv(0x30, contents);
}

// The binding's value element as it came (NULL when it cannot be read).
Bytes ValueElement(const Bytes& binding) {
  Element seq, name, value;
  if (!ReadElement(binding.data(), binding.size(), 0, &seq) ||
      !ReadElement(binding.data(), seq.end, seq.contents, &name) ||
      !ReadElement(binding.data(), seq.end, name.end, &value)) {
    return {0x05, 0x00};
  }
  return Bytes(binding.begin() + static_cast<std::ptrdiff_t>(value.start),
               binding.begin() + static_cast<std::ptrdiff_t>(value.end));
}

Bytes WithName(const Bytes& binding, const Bytes& name) {
  Bytes contents = name;
  const Bytes value = ValueElement(binding);
  contents.insert(contents.end(), value.begin(), value.end());
  return Tlv(0x30, contents);
}

// The name with its last sub-identifier 2^32, one above what 32 bits hold:
// a reader that keeps the low 32 bits reads 0 there.
Bytes WideLastArc(const Bytes& binding) {
  Bytes name = NameElement(binding);
  size_t last = name.size();
  while (last > 2 && (name[last - 2] & 0x80) != 0) --last;
  if (last > 2) --last;  // the first octet of the last sub-identifier
  Bytes contents(name.begin() + 2, name.begin() + static_cast<std::ptrdiff_t>(last));
  for (const uint8_t octet : {0x90, 0x80, 0x80, 0x80, 0x00}) contents.push_back(octet);
  return Tlv(0x06, contents);
}

std::vector<Arcs> NamesOf(const Parts& parts) {
  std::vector<Arcs> names;
  for (const Bytes& b : parts.bindings) names.push_back(NameArcs(b));
  return names;
}

}  // namespace

const char* FaultName(Fault fault) {
  const size_t i = static_cast<size_t>(fault);
  // Values outside the table, kCount among them, give "?".
  return i < kFaultCount ? kNames[i] : "?";
}

// Draws and random amounts all come from random_, seeded here. With these weights a plain answer
// has 40 of 97 parts and each of the 19 faults 3.
HostileFaults::HostileFaults(uint64_t seed) : random_(seed) {
  for (auto& w : weights_) w.store(3);
  weights_[static_cast<size_t>(Fault::kAnswer)].store(40);
}

HostileFaults::~HostileFaults() {
  // Closes the sockets made by SocketFor; the agent's own descriptor is not among them.
  for (int& fd : sockets_) {
    if (fd >= 0) close(fd);
  }
}

// Weights are relative, not percentages, and 0 switches a fault off. A value outside the range is
// ignored.
void HostileFaults::SetWeight(Fault fault, unsigned weight) {
  const size_t i = static_cast<size_t>(fault);
  if (i < kFaultCount) weights_[i] = weight;
}

// Takes a list such as "all=0,drop=5". Items apply from left to right, so a later one overrides an
// earlier one. The work is done on a copy, so text that is refused changes no weight.
bool HostileFaults::ParseWeights(const std::string& text) {
  std::array<unsigned, kFaultCount> weights{};
  for (size_t i = 0; i < kFaultCount; ++i) weights[i] = weights_[i].load();
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq + 1 == item.size()) return false;
    const std::string name = item.substr(0, eq);
    char* end = nullptr;
    const unsigned long n = std::strtoul(item.c_str() + eq + 1, &end, 10);
    // strtoul accepts a minus sign and wraps the number, hence the test for it; *end catches text
    // after the digits.
    if (*end != '\0' || n > 1000000 || item[eq + 1] == '-') return false;
    bool known = false;
    for (size_t i = 0; i < kFaultCount; ++i) {
      // "all" means every fault but not the plain answer at index 0, so "all=0" leaves proper
      // answers alone.
      if (name == kNames[i] || (name == "all" && i != 0)) {
        weights[i] = static_cast<unsigned>(n);
        known = true;
      }
    }
    if (!known) return false;
  }
  for (size_t i = 0; i < kFaultCount; ++i) weights_[i].store(weights[i]);
  return true;
}

void HostileFaults::SetSiblings(bool present) { siblings_ = present; }

void HostileFaults::SetAddresses(const std::string& own, const std::string& other) {
  ownAddress_ = own;
  otherAddress_ = other;
}

void HostileFaults::SetDelays(int longMin, int longMax, int pastMin, int pastMax) {
  longMin_ = longMin;
  // Keeps the upper bound from falling below the lower one, as Plan's between needs a range that
  // is not empty.
  longMax_ = std::max(longMin, longMax);
  pastMin_ = pastMin;
  pastMax_ = std::max(pastMin, pastMax);
}

Fault HostileFaults::Draw() {
  std::array<unsigned, kFaultCount> weights{};
  uint64_t total = 0;
  for (size_t i = 0; i < kFaultCount; ++i) total += weights[i] = weights_[i].load();
  if (!siblings_) {
    total -= weights[static_cast<size_t>(Fault::kSibling)];
    weights[static_cast<size_t>(Fault::kSibling)] = 0;
  }
  if (total == 0) return Fault::kAnswer;
  uint64_t pick = random_() % total;
  for (size_t i = 0; i < kFaultCount; ++i) {
    if (pick < weights[i]) return static_cast<Fault>(i);
    pick -= weights[i];
  }
  return Fault::kAnswer;
}

// Keeps the names beside the bytes, so that Earlier need not take each answer apart again. An
// answer that cannot be split is not kept.
void HostileFaults::Remember(const std::vector<uint8_t>& answer) {
  Parts parts;
  if (!Split(answer, &parts)) return;
  Past past;
  past.names = NamesOf(parts);
  past.bytes = answer;
  history_.push_back(std::move(past));
  // Drops the oldest once the limit is passed.
  if (history_.size() > kHistory) history_.pop_front();
}

// The newest earlier answer that a client checking what it asked can tell
// from the answer to this request: another number of bindings, or for a
// Get or a Set other names, or for a GetNext a name that is not past the
// one asked. One it cannot tell apart would be a right answer by chance.
const HostileFaults::Past* HostileFaults::Earlier(
    uint8_t pduType, const std::vector<Arcs>& asked) const {
  // From the newest back, since new answers are added at the end.
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (it->names.size() != asked.size()) return &*it;
    bool passes = true;
    for (size_t i = 0; i < asked.size() && passes; ++i) {
      // 0xA1 is a GetNext, where a right answer lies past the name asked; for other types the
      // names must be equal. One binding that fails is enough to make the old answer recognisably
      // wrong.
      passes = pduType == 0xA1 ? asked[i] < it->names[i] : asked[i] == it->names[i];
    }
    if (!passes) return &*it;
  }
  return nullptr;
}

int HostileFaults::SocketFor(Source source, int agentFd, uint16_t agentPort) {
  if (source == Source::kAgent) return agentFd;
  if (source == Source::kSibling) return -1;
  const size_t i = source == Source::kOtherPort ? 0 : 1;
  if (sockets_[i] >= 0) return sockets_[i];
  // The other address takes the agent's port where it can, so that only
  // the address tells the answer from a real one.
  const char* address = i == 0 ? ownAddress_.c_str() : otherAddress_.c_str();
  const uint16_t ports[] = {i == 0 ? uint16_t{0} : agentPort, 0};
  for (const uint16_t port : ports) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) {
      sockets_[i] = fd;
      return fd;
    }
    close(fd);
  }
  return -1;
}

void HostileFaults::Plan(const uint8_t* request, size_t requestSize,
                         const std::vector<uint8_t>& answer,
                         std::vector<Emission>* out) {
  out->clear();
  Parts asked, proper;
  Fault fault = Draw();
  if (!Split(request, requestSize, &asked) || !Split(answer, &proper)) {
    fault = Fault::kAnswer;
  }
  auto send = [&](Bytes bytes, Source source = Source::kAgent, int delayMs = 0) {
    out->push_back(Emission{delayMs, source, std::move(bytes)});
  };
  auto between = [&](int low, int high) {
    return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1));
  };
  const int64_t id = IntegerValue(proper.id);
  Parts p = proper;
  switch (fault) {
    case Fault::kAnswer:
      send(answer);
      break;
    case Fault::kDrop:
      break;
    case Fault::kDelayLong:
      send(answer, Source::kAgent, between(longMin_, longMax_));
      break;
    case Fault::kDelayPast:
      send(answer, Source::kAgent, between(pastMin_, pastMax_));
      break;
    case Fault::kDuplicate:
      send(answer);
      send(answer, Source::kAgent, between(0, 5));
      break;
    case Fault::kWrongId:
      p.id = Integer((id + between(1, 0x7FFE)) & 0x7FFF);
      send(Join(p));
      break;
    case Fault::kOtherPort:
      send(answer, Source::kOtherPort);
      break;
    case Fault::kOtherAddress:
      send(answer, Source::kOtherAddress);
      break;
    case Fault::kGarbage: {
      // A SEQUENCE that claims more than follows.
      Bytes junk{0x30, 0x7F};
      for (int i = between(5, 40); i > 0; --i) junk.push_back(static_cast<uint8_t>(random_()));
      send(junk);
      break;
    }
    case Fault::kTruncated:
      if (answer.size() < 2) break;
      send(Bytes(answer.begin(),
                 answer.begin() + between(1, static_cast<int>(answer.size()) - 1)));
      break;
    case Fault::kOversized:
    case Fault::kOversizedOther: {
      const Bytes first = p.bindings.empty() ? Tlv(0x30, Tlv(0x06, {0x2B})) : p.bindings[0];
      p.bindings = {WithValue(first, Tlv(0x04, Bytes(static_cast<size_t>(between(1100, 1400)), 'x')))};
      send(Join(p), fault == Fault::kOversized ? Source::kAgent : Source::kOtherPort);
      break;
    }
    case Fault::kTooBigList:
    case Fault::kTooBigNoList:
      p.status = Integer(1);
      p.index = Integer(0);
      p.bindings = asked.bindings;
      p.hasList = fault == Fault::kTooBigList;
      send(Join(p));
      break;
    case Fault::kOtherPdu: {
      static constexpr uint8_t kOthers[] = {0xA0, 0xA1, 0xA3, 0xA4};
      p.pduTag = kOthers[random_() % 4];
      send(Join(p));
      break;
    }
    case Fault::kAgentError: {
      static constexpr int kErrors[] = {2, 3, 5};  // noSuchName, badValue, genErr
      p.status = Integer(kErrors[random_() % 3]);
      p.index = Integer(asked.bindings.empty()
                            ? 0
                            : between(1, static_cast<int>(asked.bindings.size())));
      p.bindings = asked.bindings;
      send(Join(p));
      break;
    }
    case Fault::kPartial:
      if (!p.bindings.empty()) p.bindings.pop_back();
      send(Join(p));
      break;
    case Fault::kWideId: {
      // Equal in the low 16 bits, and carrying values that are not the
      // agent's: taking it shows in what the client reads.
      const int64_t k = between(1, 0x7FFF);
      p.id = Integer(random_() % 2 ? id + 65536 * k : id - 65536 * k);
      for (Bytes& b : p.bindings) b = WithValue(b, Tlv(0x04, {'w', 'i', 'd', 'e', '-', 'i', 'd'}));
      send(Join(p));
      break;
    }
    case Fault::kTwentyOneBindings:
      if (p.bindings.empty()) p.bindings = asked.bindings;
      if (p.bindings.empty()) p.bindings = {Tlv(0x30, {0x06, 0x01, 0x2B, 0x05, 0x00})};
      for (size_t i = 0; p.bindings.size() < 21; ++i) p.bindings.push_back(p.bindings[i]);
      send(Join(p));
      break;
    case Fault::kLateEarlier: {
      const Past* past = Earlier(asked.pduTag, NamesOf(asked));
      Parts late;
      if (past == nullptr || !Split(past->bytes, &late)) {
        fault = Fault::kAnswer;
        send(answer);
        break;
      }
      late.id = proper.id;
      send(Join(late));
      break;
    }
    case Fault::kSibling:
      // Marked like wide-id, since the answer itself is this agent's: a
      // client that takes it from the sibling shows it in what it reads.
      for (Bytes& b : p.bindings) b = WithValue(b, Tlv(0x04, {'s', 'i', 'b', 'l', 'i', 'n', 'g'}));
      send(Join(p), Source::kSibling);
      out->back().pick = random_();
      break;
    case Fault::kWideArc: {
      if (p.bindings.empty()) p.bindings = asked.bindings;
      if (p.bindings.empty()) p.bindings = {Tlv(0x30, {0x06, 0x01, 0x2B, 0x05, 0x00})};
      // A reader that drops the high bits finds a right name where the
      // instance is .0; the marked values show that it took the answer.
      for (Bytes& b : p.bindings) b = WithValue(b, Tlv(0x04, {'w', 'i', 'd', 'e', '-', 'a', 'r', 'c'}));
      Bytes& wide = p.bindings[random_() % p.bindings.size()];
      wide = WithName(wide, WideLastArc(wide));
      send(Join(p));
      break;
    }
    case Fault::kEmptyOid: {
      if (p.bindings.empty()) p.bindings = asked.bindings;
      if (p.bindings.empty()) p.bindings = {Tlv(0x30, {0x06, 0x01, 0x2B, 0x05, 0x00})};
      Bytes& b = p.bindings[random_() % p.bindings.size()];
      b = random_() % 2 ? WithName(b, {0x06, 0x00}) : WithValue(b, {0x06, 0x00});
      send(Join(p));
      break;
    }
    case Fault::kCount:
      break;
  }
  counts_[static_cast<size_t>(fault)].fetch_add(1, std::memory_order_relaxed);
  Remember(answer);
}

uint64_t HostileFaults::Count(Fault fault) const {
  const size_t i = static_cast<size_t>(fault);
  return i < kFaultCount ? counts_[i].load(std::memory_order_relaxed) : 0;
}

// One line per fault, zeros included. The counters are read one after another, so a report made
// during a run may mix moments.
std::string HostileFaults::Report() const {
  std::ostringstream out;
  for (size_t i = 0; i < kFaultCount; ++i) {
    out << kNames[i] << ' ' << counts_[i].load(std::memory_order_relaxed) << '\n';
  }
  return out.str();
}

}  // namespace vsnmp::agent
