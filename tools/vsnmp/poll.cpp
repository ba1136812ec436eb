// vsnmp poll: targets from a file or standard input, one per line
// ("host[:port] [community [v1|v2c]]"), split over --pollers threads with
// a poller each; every agent's result is printed as soon as it completes,
// and every target gets its line, whatever ends its operation (an answer,
// silence, a walk limit, a poller that could not start, Ctrl-C).
#include "vsnmp/poll.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>

#include "common/mib_names.h"
#include "common/oid_text.h"
#include "common/share.h"
#include "common/status_text.h"
#include "common/value_text.h"
#include "vsnmp/exit_status.h"
#include "vsnmp/column_probe.h"
#include "vsnmp/name_resolver.h"
#include "vsnmp/options.h"
#include "vsnmp/prometheus_text.h"

namespace vsnmp::tool {
namespace {

// A targets line longer than this is reported and skipped unread: the file
// may be anything (/dev/zero), and a line is never held whole past this.
constexpr size_t kMaxLineBytes = 4096;
constexpr uint32_t kDefaultPollers = 4;
// Targets of one run, all read before the polling starts: a bound, so that
// an endless input (`yes host | vsnmp poll`) is refused rather than kept.
constexpr size_t kMaxTargets = 1u << 20;
// Bad lines reported before the reading stops: a wrong file would
// otherwise fill the terminal.
constexpr size_t kMaxProblems = 10;
// Each poller looks for Ctrl-C this often.
constexpr uint32_t kSliceMs = 100;
// After Ctrl-C, how long the pollers wait for their cancelled operations'
// last results before writing the lines themselves.
constexpr auto kCancelGrace = std::chrono::seconds(1);
// The longest a walk's deadline may be: the poller's tick wraps at 2^31 ms.
constexpr uint32_t kMaxDeadlineMs = 0x7FFFFFFFu;

struct Settings {
  std::string file;
  std::string community = "public";
  bool communityGiven = false;
  uint16_t port = 161;
  uint32_t version = VSNMP_POLL_V1;
  uint32_t repetitions = VSNMP_POLL_DEFAULT_REPETITIONS;
  bool repetitionsGiven = false;
  uint32_t kind = VSNMP_POLL_GET;
  // The defaults are measured: 1000 agents answering in 10 ms, three
  // objects, ran at 22.6k agents/s with 256 in flight and one poller,
  // 44.5k with 4096 and one, 69.7k with 4096 and four, within 0.96 of the
  // best setting tried (72.5k).
  uint32_t pollers = 0;  // 0: kDefaultPollers, or the processors when fewer
  bool pollersGiven = false;
  uint32_t inFlight = 4096;
  uint32_t rate = 0;
  VsnmpPollWaits waits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                       VSNMP_POLL_DEFAULT};
  VsnmpPollWalkLimits limits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, 0};
  bool limitGiven = false;
  bool text = false;
  bool prometheus = false;
  std::string output;  // prometheus: the file, else standard output
  uint32_t intervalMs = 0;  // 0: one cycle
  uint32_t count = 0;       // with an interval: cycles, 0 for no end
  bool quiet = false;
  std::vector<std::vector<uint32_t>> names;
  std::vector<std::string> nameTexts;
  // A walk's names that the names data does not know: an SNMPv1 agent is
  // asked for their columns (ColumnProbe) before the first cycle.
  std::vector<bool> probe;
};

struct Line {
  // The host as written, a numeric address or a name of the letters
  // HostName takes: safe to print.
  std::string text;
  VsnmpPollAddress address;
  std::string name;  // a host name to resolve into address, else empty
  uint16_t port = 0;  // the port for the name's address
  // A name's latest answer: whether address holds one, why not, and a
  // count of the changes of address, by which each poller sees that its
  // target moved.
  bool resolved = true;
  std::string reason;
  uint32_t epoch = 0;
  std::string community;
  uint16_t version = 0;  // the line's own, else 0: the run's
};

// "1" or "2c" (as -v takes them, and "v1", "v2c" as a targets line does);
// 0 for anything else.
uint32_t VersionOf(const std::string& word) {
  const std::string bare = word.size() > 1 && word[0] == 'v' ? word.substr(1) : word;
  if (bare == "1") return VSNMP_POLL_V1;
  if (bare == "2c") return VSNMP_POLL_V2C;
  return 0;
}

// Set by the SIGINT handler; each poller's thread looks at it between
// slices of its run. A lock-free atomic, since other threads read it (a
// volatile sig_atomic_t serves the handler's own thread alone).
std::atomic<int> gInterrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler stores it");

extern "C" void OnInterrupt(int) { gInterrupted.store(1, std::memory_order_relaxed); }

bool Number(const char* text, uint32_t max, uint32_t* out) {
  if (text == nullptr || *text == '\0' || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != '\0' || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The tools' one identifier parser: numbers, names (MODULE::name too) and
// indexes as they print.
bool ParseArcs(const std::string& given, std::vector<uint32_t>* arcs) {
  std::string why;
  return OidParse(given, arcs, &why);
}

// A walk of a table, or of its entry, known to the names data walks its
// columns side by side: a request or two per agent, where the table as one
// subtree takes a request per object.
void ExpandTables(Settings* s) {
  std::vector<std::vector<uint32_t>> names;
  std::vector<std::string> texts;
  for (size_t i = 0; i < s->names.size(); ++i) {
    std::string dotted;
    for (const uint32_t arc : s->names[i]) {
      if (!dotted.empty()) dotted += '.';
      dotted += std::to_string(arc);
    }
    const std::vector<const MibObject*> columns = MibTableColumns(dotted);
    if (columns.empty()) {
      names.push_back(s->names[i]);
      texts.push_back(s->nameTexts[i]);
      s->probe.push_back(MibObjectAt(dotted) == nullptr);
      continue;
    }
    for (const MibObject* c : columns) {
      std::vector<uint32_t> arcs;
      if (!ParseArcs(c->dotted, &arcs)) continue;
      names.push_back(arcs);
      texts.push_back(c->name);
      s->probe.push_back(false);
    }
  }
  s->names = std::move(names);
  s->nameTexts = std::move(texts);
}

// Every arc gets a dot in front, the first too: 1, 3, 6 becomes ".1.3.6", and a count of 0 gives
// an empty string.
std::string DottedText(const uint32_t* arcs, uint32_t count) {
  std::string s;
  for (uint32_t i = 0; i < count; ++i) {
    s += '.';
    s += std::to_string(arcs[i]);
  }
  return s;
}

// A word the user gave, in quotes, as it may be echoed: printable ASCII.
// Built by appending: GCC 12 at -O3 warns of "literal + string&&".
std::string Quoted(const std::string& word) {
  std::string quoted = "\"";
  quoted += AsciiEscaped(word);
  quoted += '"';
  return quoted;
}

int Usage(const std::string& why) { return OptionsUsage(why, "poll ", kExitPollUsage); }

// The options; false with *why for bad usage. *help for --help.
bool ParseOptions(int argc, char** argv, Settings* s, bool* help, std::string* why) {
  CommunityOption community;
  // --name=value, -cTEXT and -vTEXT, as the other commands take them.
  OptionScanner scan(argc, argv, "cv");
  while (scan.Next()) {
    const std::string arg = scan.arg();
    // The option's value, next argument or joined; nullptr when missing.
    std::string taken;
    auto take = [&]() -> const char* { return scan.Value(&taken) ? taken.c_str() : nullptr; };
    auto value = [&](uint32_t max, uint32_t* out) {
      if (!Number(take(), max, out)) {
        *why = "option " + AsciiEscaped(arg) + " needs a number" +
               (max < 0xFFFFFFFFu ? " up to " + std::to_string(max) : "");
        return false;
      }
      return true;
    };
    uint32_t n = 0;
    bool communityTaken = false;
    if (!OptionsCommunity(scan, &community, &communityTaken, why)) return false;
    if (communityTaken) {
      s->community = community.text;
      s->communityGiven = true;
    } else if (arg == "-h" || arg == "--help") {
      *help = true;
      return true;
    } else if (arg == "-f" || arg == "--file") {
      const char* v = take();
      if (v == nullptr) return (*why = "option " + arg + " needs a file name"), false;
      s->file = v;
    } else if (arg == "-p" || arg == "--port") {
      if (!value(65535, &n)) return false;
      s->port = static_cast<uint16_t>(n);
    } else if (arg == "-v" || arg == "--snmp-version") {
      const char* v = take();
      s->version = v == nullptr ? 0 : VersionOf(v);
      if (s->version == 0 || (v != nullptr && v[0] == 'v')) {
        return (*why = "-v takes 1 or 2c"), false;
      }
    } else if (arg == "--repetitions") {
      if (!value(65535, &s->repetitions) || s->repetitions == 0) {
        return (*why = "--repetitions takes 1 to 65535"), false;
      }
      s->repetitionsGiven = true;
    } else if (arg == "--walk") {
      s->kind = VSNMP_POLL_WALK;
    } else if (arg == "--next") {
      s->kind = VSNMP_POLL_GETNEXT;
    } else if (arg == "--max-requests") {
      if (!value(0xFFFFFFFEu, &s->limits.maxRequests)) return false;
      s->limitGiven = true;
    } else if (arg == "--max-bindings") {
      if (!value(0xFFFFFFFEu, &s->limits.maxBindings)) return false;
      s->limitGiven = true;
    } else if (arg == "--walk-timeout") {
      const char* v = take();
      if (v == nullptr || !OptionsSeconds(v, kMaxDeadlineMs, &s->limits.deadlineMs)) {
        return (*why = "--walk-timeout takes seconds, 0 (no limit) to 2147483"), false;
      }
      s->limitGiven = true;
    } else if (arg == "--pollers") {
      if (!value(256, &s->pollers) || s->pollers == 0) return (*why = "--pollers takes 1 to 256"), false;
      s->pollersGiven = true;
    } else if (arg == "--in-flight") {
      if (!value(65536, &s->inFlight) || s->inFlight == 0) return (*why = "--in-flight takes 1 to 65536"), false;
    } else if (arg == "--rate") {
      if (!value(100000000, &s->rate)) return false;
    } else if (arg == "--tries") {
      if (!value(255, &s->waits.tries)) return false;
    } else if (arg == "--retries") {
      if (!value(255, &s->waits.retries)) return false;
    } else if (arg == "--short-wait") {
      if (!value(3600000, &s->waits.shortWaitMs)) return false;
    } else if (arg == "--long-wait") {
      if (!value(3600000, &s->waits.longWaitMs)) return false;
    } else if (arg == "--text") {
      s->text = true;
    } else if (arg == "--format") {
      const char* v = take();
      const std::string word = v == nullptr ? "" : v;
      if (word != "json" && word != "text" && word != "prometheus") {
        return (*why = "--format takes json, text or prometheus"), false;
      }
      s->text = s->text || word == "text";
      s->prometheus = word == "prometheus";
    } else if (arg == "--output") {
      const char* v = take();
      if (v == nullptr || *v == '\0') return (*why = "option " + arg + " needs a file name"), false;
      s->output = v;
    } else if (arg == "--interval") {
      const char* v = take();
      if (v == nullptr || !OptionsSeconds(v, 86400000, &s->intervalMs) || s->intervalMs == 0) {
        return (*why = "--interval takes seconds, 0.001 to 86400"), false;
      }
    } else if (arg == "--count") {
      if (!value(0xFFFFFFFFu, &s->count) || s->count == 0) {
        return (*why = "--count takes 1 or more"), false;
      }
    } else if (arg == "-q" || arg == "--quiet") {
      s->quiet = true;
    } else if (scan.option()) {
      *why = "unknown option " + Quoted(arg);
      return false;
    } else {
      std::vector<uint32_t> arcs;
      if (!ParseArcs(arg, &arcs)) {
        *why = "bad identifier " + Quoted(arg);
        return false;
      }
      s->names.push_back(arcs);
      s->nameTexts.push_back(arg);
    }
  }
  if (s->names.empty()) return (*why = "no OID given"), false;
  if (s->kind == VSNMP_POLL_WALK) ExpandTables(s);
  s->probe.resize(s->names.size(), false);
  if (s->kind == VSNMP_POLL_WALK && s->names.size() > VSNMP_POLL_MAX_COLUMNS) {
    return (*why = "at most " + std::to_string(VSNMP_POLL_MAX_COLUMNS) + " columns to walk"), false;
  }
  if (s->kind != VSNMP_POLL_WALK && s->names.size() > VSNMP_POLL_MAX_NAMES) {
    return (*why = "at most 20 OIDs"), false;
  }
  if (s->count != 0 && s->intervalMs == 0) return (*why = "--count is for --interval"), false;
  if (!s->output.empty() && !s->prometheus) {
    return (*why = "--output is for --format prometheus"), false;
  }
  if (s->prometheus && s->text) return (*why = "--text and --format prometheus: give one"), false;
  if (s->limitGiven && s->kind != VSNMP_POLL_WALK) {
    return (*why = "--max-requests, --max-bindings and --walk-timeout are for --walk"), false;
  }
  if (s->repetitionsGiven && s->kind != VSNMP_POLL_WALK) {
    return (*why = "--repetitions is for --walk"), false;
  }
  if (s->kind == VSNMP_POLL_WALK && !s->text && s->limits.maxBindings == 0) {
    return (*why = "--max-bindings 0 needs --text: a JSON line holds the whole walk"), false;
  }
  if (!s->communityGiven) {
    const char* env = std::getenv("VANTSNMP_INET_COMMUNITY");
    if (env != nullptr && *env != '\0') s->community = env;
  }
  if (s->community.size() > VSNMP_POLL_MAX_COMMUNITY) {
    return (*why = "the community is longer than 255 bytes"), false;
  }
  return true;
}

// A DNS host name: labels of letters, digits, '-' and '_' (a service
// label, seen in the field) split by dots, at most 253 bytes (255 on the
// wire) and 63 a label. The last label is not all digits, so that a
// mistyped address (10.0.0.256) stays a bad line and is not looked up.
bool HostName(const std::string& given) {
  // A trailing dot (a name not to be searched for in the local domains)
  // ends the last label.
  const std::string name =
      !given.empty() && given.back() == '.' ? given.substr(0, given.size() - 1) : given;
  if (name.empty() || given.size() > 253) return false;
  size_t label = 0;
  bool digitsOnly = true;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      digitsOnly = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
    if (!digit) digitsOnly = false;
    if (++label > 63) return false;
  }
  return label != 0 && !digitsOnly;
}

// One line of the targets file (its line end removed) into *line; false
// with *why when it is bad. A word of the line is never echoed: the
// community may be anywhere in a line that is wrong.
bool ParseTargetLine(const std::string& raw, const Settings& s, bool* empty, Line* line,
                     std::string* why) {
  std::vector<std::string> words;
  size_t at = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (at < raw.size()) {
    while (at < raw.size() && space(raw[at])) ++at;
    // "#" begins a comment only as a word's first character: a community
    // may hold one ("ops#1").
    if (at < raw.size() && raw[at] == '#') break;
    size_t end = at;
    while (end < raw.size() && !space(raw[end])) ++end;
    if (end > at) words.push_back(raw.substr(at, end - at));
    at = end;
  }
  *empty = words.empty();
  if (words.empty()) return true;
  if (words.size() > 3) return (*why = "more than host[:port] [community [v1|v2c]]"), false;
  if (words.size() == 3) {
    line->version = static_cast<uint16_t>(VersionOf(words[2]));
    // Only the spelling of a targets line: "2c" alone could be a community.
    if (line->version == 0 || words[2][0] != 'v') {
      return (*why = "the third word is not v1 or v2c"), false;
    }
  }
  // A host of the poller's numeric forms; "localhost" as 127.0.0.1.
  auto parse = [&](const std::string& word, VsnmpPollAddress* address) {
    if (word.find('\0') != std::string::npos) return false;
    std::string host = word;
    if (host == "localhost") {
      host = "127.0.0.1";
    } else if (host.rfind("localhost:", 0) == 0) {
      host = "127.0.0.1" + host.substr(9);
    }
    return VsnmpPollParseAddress(host.c_str(), s.port, address) == SNMP_OK;
  };
  // A name, with a port or not: looked up after the reading, all at once.
  auto named = [&](const std::string& word) {
    const size_t colon = word.find(':');
    const std::string host = word.substr(0, colon);
    uint32_t port = s.port;
    if (colon != std::string::npos &&
        (!Number(word.c_str() + colon + 1, 65535, &port) || port == 0)) {
      return false;
    }
    if (!HostName(host)) return false;
    // Names are the same in any case: one question for Core-1 and core-1.
    line->name = host;
    for (char& c : line->name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line->port = static_cast<uint16_t>(port);
    return true;
  };
  VsnmpPollAddress other;
  const bool swapped = words.size() >= 2 && parse(words[1], &other);
  if (!parse(words[0], &line->address)) {
    // A community of a name's letters before an address: the columns
    // swapped, not a host to look up.
    if (swapped || !named(words[0])) {
      if (swapped) return (*why = "the host comes first, then the community"), false;
      return (*why = "the first word is not an address[:port] or a host name[:port]"), false;
    }
  }
  line->text = words[0];
  line->community = words.size() >= 2 ? words[1] : s.community;
  if (line->community.size() > VSNMP_POLL_MAX_COMMUNITY) {
    return (*why = "the community is longer than 255 bytes"), false;
  }
  return true;
}

// Every line of in; false with the bad lines' messages in *problems (at
// most kMaxProblems, the reading stopped after them).
bool ReadTargets(std::istream& in, const Settings& s, std::vector<Line>* out,
                 std::vector<std::string>* problems) {
  std::vector<char> buffer(kMaxLineBytes + 1);
  for (size_t number = 1; problems->size() < kMaxProblems; ++number) {
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    if (in.bad() || (in.eof() && got == 0)) break;
    if (in.fail() && !in.eof()) {
      // kMaxLineBytes stored and no line end yet: the rest of the line is
      // passed over without being kept.
      problems->push_back("line " + std::to_string(number) + ": longer than " +
                          std::to_string(kMaxLineBytes) + " bytes");
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      if (in.eof()) break;
      continue;
    }
    // gcount counts the line end when one was read.
    const std::string raw(buffer.data(), in.eof() ? got : got - 1);
    bool empty = false;
    Line line;
    std::string why;
    if (!ParseTargetLine(raw, s, &empty, &line, &why)) {
      problems->push_back("line " + std::to_string(number) + ": " + why);
    } else if (!empty) {
      if (out->size() == kMaxTargets) {
        problems->push_back("line " + std::to_string(number) + ": more than " +
                            std::to_string(kMaxTargets) + " targets");
        break;
      }
      out->push_back(line);
    }
    if (in.eof()) break;
  }
  if (problems->size() >= kMaxProblems) problems->push_back("the rest was not read");
  return problems->empty();
}

// A binding's value as the other commands print it, every byte of it: an
// answer may be as large as a datagram.
void ValueOf(const VsnmpPollBinding& b, bool json, std::string* type, std::string* value) {
  if (b.type == SNMP_TYPE_OID) {
    *type = "OID";
    const std::string dotted = DottedText(b.oidValue, b.oidCount);
    *value = json ? JsonString(dotted) : "OID: " + dotted;
    return;
  }
  ValueView v;
  v.type = b.type;
  v.data = reinterpret_cast<const char*>(b.bytes);
  v.size = b.bytes != nullptr ? b.byteCount : 0;
  v.number = b.value;
  *type = ValueTypeWord(v);
  *value = json ? ValueJson(v) : ValueText(v);
}

// The exception values stand in a binding's place of a value: printed as
// values, not as errors.
bool Exception(int32_t status) {
  return status == VSNMP_POLL_NOSUCHOBJECT || status == VSNMP_POLL_NOSUCHINSTANCE ||
         status == VSNMP_POLL_ENDOFMIBVIEW;
}

struct Shared {
  std::mutex output;
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> answered{0};
  std::atomic<uint64_t> silent{0};
  std::atomic<uint64_t> errors{0};
  std::atomic<uint64_t> agentErrors{0};  // of the errors, answers with one
  std::atomic<uint64_t> cancelled{0};
  std::atomic<uint64_t> unresolved{0};  // of the errors, names not found
  // The cycle's state, under wake: the main thread sets the cycle and
  // its start, the pollers count themselves finished with it.
  std::mutex wake;
  std::condition_variable allDone;
  std::condition_variable nextCycle;
  uint32_t finished = 0;
  uint64_t cycle = 0;
  bool stop = false;
  std::chrono::steady_clock::time_point cycleStart;
  std::string cycleTime;  // its start as Unix seconds with milliseconds
};

// One target of a poller, until its line is written.
struct Slot {
  size_t line = 0;       // index into the lines
  bool done = false;     // its line is written
  // JSON: the bindings so far (array contents), at most the walk's
  // --max-bindings of them. Text prints them as they come.
  std::string bindings;
  uint32_t count = 0;
  uint32_t attempts = 0;
  uint32_t roundTripMs = 0;
  // Why the poller did not take it (VsnmpPollAddTarget), each cycle.
  int32_t refused = SNMP_OK;
  // The poller's index of the target while it holds it; a name that does
  // not resolve is taken out until it does again.
  bool added = false;
  uint32_t index = 0;
  uint32_t epoch = 0;  // the line's epoch that the poller has
  uint32_t op = 0;     // its operation: the run's, or its probed columns'
  PromTarget prometheus;  // --format prometheus: the cycle's samples
};

struct Worker {
  const Settings* settings = nullptr;
  const std::vector<Line>* lines = nullptr;
  Shared* shared = nullptr;
  uint32_t inFlight = 1;
  uint32_t rate = 0;
  std::vector<Slot> slots;
  // The poller's target index to the slot, for the targets it holds.
  std::vector<uint32_t> slotOf;
  // The cycle running, copied from Shared when it starts.
  uint64_t cycle = 0;
  std::chrono::steady_clock::time_point cycleStart;
  std::string cycleTime;
};

void Emit(Shared& shared, const std::string& text) {
  std::lock_guard<std::mutex> hold(shared.output);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string BindingText(const Settings& s, const VsnmpPollBinding& b) {
  std::string type, value;
  const std::string name = DottedText(b.name, b.nameCount);
  if (b.status != SNMP_OK && !Exception(b.status)) {
    type = "error";
    value = s.text ? PollStatusText(b.status) : JsonString(PollStatusText(b.status));
  } else {
    ValueOf(b, !s.text, &type, &value);
  }
  if (s.text) return name + " = " + value;
  return "{\"oid\":" + JsonString(name) + ",\"type\":" + JsonString(type) + ",\"value\":" +
         value + "}";
}

// A slot of the poller's index that holds none: its target was taken out.
constexpr uint32_t kNoSlot = UINT32_MAX;

// A target's name found no address this cycle: a status of the tool's own,
// beside the poller's, and never one of them (they are all positive).
constexpr int32_t kNameNotResolved = INT32_MIN;

// The line of a name that did not resolve: it is a line of the run's, so
// the agent was never asked, and the name server's words say why.
void FinishUnresolved(Worker& w, Slot& t) {
  const Settings& s = *w.settings;
  const Line& line = (*w.lines)[t.line];
  // Built by appending: GCC 12 at -O3 warns of "literal + string&&".
  std::string out;
  if (s.prometheus) {
    // A document on standard output holds no such line: the target is
    // there with vsnmp_up 0.
    t.prometheus.up = false;
    t.prometheus.seconds = 0;
    std::string note = "vsnmp: ";
    note += AsciiEscaped(line.text);
    note += ": name not resolved\n";
    std::fputs(note.c_str(), stderr);
  } else if (s.text) {
    out += AsciiEscaped(line.text);
    out += ": name not resolved (";
    out += AsciiEscaped(line.reason);
    out += ")";
    if (s.intervalMs != 0) out += ", cycle " + std::to_string(w.cycle);
    out += "\n";
  } else {
    out += "{\"target\":";
    out += JsonString(line.text);
    if (s.intervalMs != 0) {
      out += ",\"cycle\":" + std::to_string(w.cycle) + ",\"time\":" + w.cycleTime;
    }
    out += ",\"status\":\"name not resolved\",\"reason\":";
    out += JsonString(line.reason);
    out += ",\"rtt_ms\":0,\"attempts\":0,\"bindings\":[]}\n";
  }
  if (!out.empty()) Emit(*w.shared, out);
  ++w.shared->unresolved;
  ++w.shared->errors;
  ++w.shared->done;
}

// The target's line, once.
void Finish(Worker& w, Slot& t, int32_t status, uint32_t skippedColumns) {
  if (t.done) return;
  t.done = true;
  if (status == kNameNotResolved) return FinishUnresolved(w, t);
  const Settings& s = *w.settings;
  const Line& line = (*w.lines)[t.line];
  const std::string word = status == SNMP_OK ? std::string("ok") : PollStatusText(status);
  std::string out;
  if (s.prometheus) {
    // Written with the cycle's document once every target is done.
    t.prometheus.up = status == SNMP_OK || SNMP_IS_AGENT_CLASS(status);
    t.prometheus.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w.cycleStart).count();
  } else if (s.text) {
    out = AsciiEscaped(line.text) + ": " + word + " (" + std::to_string(t.roundTripMs) +
          " ms, " + std::to_string(t.attempts) + (t.attempts == 1 ? " send, " : " sends, ") +
          std::to_string(t.count) + (t.count == 1 ? " binding)" : " bindings)");
    if (s.intervalMs != 0) out += ", cycle " + std::to_string(w.cycle);
    out += '\n';
  } else {
    out = "{\"target\":" + JsonString(line.text);
    if (s.intervalMs != 0) {
      out += ",\"cycle\":" + std::to_string(w.cycle) + ",\"time\":" + w.cycleTime;
    }
    out += ",\"status\":" + JsonString(word) + ",\"code\":" + std::to_string(status) +
           ",\"rtt_ms\":" + std::to_string(t.roundTripMs) +
           ",\"attempts\":" + std::to_string(t.attempts);
    if (skippedColumns != 0) out += ",\"skipped_columns\":" + std::to_string(skippedColumns);
    out += ",\"bindings\":[" + t.bindings + "]}\n";
  }
  std::string().swap(t.bindings);
  if (!out.empty()) Emit(*w.shared, out);
  if (status == SNMP_ERR_NORESPONSE) {
    ++w.shared->silent;
  } else if (status == SNMP_OK) {
    // Exception values in the bindings included: they are the agent's
    // answer for those names.
    ++w.shared->answered;
  } else {
    if (SNMP_IS_AGENT_CLASS(status)) ++w.shared->agentErrors;
    if (status == VSNMP_POLL_CANCELLED) ++w.shared->cancelled;
    ++w.shared->errors;
  }
  ++w.shared->done;
}

void OnResult(void* context, const VsnmpPollResult* r) {
  Worker& w = *static_cast<Worker*>(context);
  const Settings& s = *w.settings;
  if (r->target >= w.slotOf.size() || w.slotOf[r->target] == kNoSlot) return;
  Slot& t = w.slots[w.slotOf[r->target]];
  if (s.prometheus) {
    for (uint32_t i = 0; i < r->bindingCount; ++i) {
      const VsnmpPollBinding& b = r->bindings[i];
      if (b.status != SNMP_OK) continue;
      PromBinding p;
      p.name = b.name;
      p.nameCount = b.nameCount;
      p.type = b.type;
      p.value = b.value;
      p.bytes = b.bytes;
      p.byteCount = b.byteCount;
      p.oid = b.oidValue;
      p.oidCount = b.oidCount;
      PromSample sample;
      if (PromSampleOf(p, &sample)) t.prometheus.samples.push_back(std::move(sample));
    }
  } else if (s.text) {
    // Each answer's bindings now, not at the end: a walk holds nothing.
    std::string out;
    const std::string target = AsciiEscaped((*w.lines)[t.line].text);
    for (uint32_t i = 0; i < r->bindingCount; ++i) {
      out += target + " " + BindingText(s, r->bindings[i]) + "\n";
    }
    if (!out.empty()) Emit(*w.shared, out);
  } else {
    for (uint32_t i = 0; i < r->bindingCount; ++i) {
      if (t.count + i != 0) t.bindings += ",";
      t.bindings += BindingText(s, r->bindings[i]);
    }
  }
  t.count += r->bindingCount;
  t.attempts += r->attempts;
  t.roundTripMs += r->roundTripMs;
  if ((r->flags & VSNMP_POLL_FINAL) != 0) Finish(w, t, r->status, r->skippedColumns);
}

// The line's target as the poller takes it: the run's waits and, where the
// line names none, its version.
VsnmpPollTarget TargetOf(const Line& line) {
  VsnmpPollTarget t{};
  t.address = line.address;
  t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                           VSNMP_POLL_DEFAULT};
  t.community = reinterpret_cast<const uint8_t*>(line.community.data());
  t.communityLength = static_cast<uint32_t>(line.community.size());
  t.version = line.version;
  return t;
}

// The walk's names that the names data does not know, asked of each SNMPv1
// target for their columns (ColumnProbe), all targets at once; each target
// then walks its own columns in their place, by an operation for each
// distinct set of them. A target whose set would not make an operation
// (too many columns, too many distinct sets) keeps the run's, op. An
// SNMPv2c target walks the names whole: a GetBulk reads a subtree in few
// requests without knowing its columns.
void ProbeColumns(Worker& w, const VsnmpPollConfig& config, VsnmpPoller* poller,
                  const VsnmpPollWalkLimits* limits, uint32_t op) {
  const Settings& s = *w.settings;
  std::vector<ProbedTarget> probed;
  std::vector<uint32_t> slotOfProbed;
  for (uint32_t k = 0; k < w.slots.size(); ++k) {
    const Slot& slot = w.slots[k];
    const Line& line = (*w.lines)[slot.line];
    const uint32_t version = line.version != 0 ? line.version : s.version;
    if (!slot.added || version != VSNMP_POLL_V1) continue;
    ProbedTarget t;
    // The probes' pollers are made with the run's configuration too.
    t.target = TargetOf(line);
    for (size_t i = 0; i < s.names.size(); ++i) {
      if (s.probe[i]) t.probes.emplace_back(s.names[i]);
    }
    probed.push_back(std::move(t));
    slotOfProbed.push_back(k);
  }
  RunColumnProbes(config, &probed, &gInterrupted);
  std::map<std::vector<Arcs>, uint32_t> operations;
  for (size_t j = 0; j < probed.size(); ++j) {
    std::vector<Arcs> names;
    size_t next = 0;
    for (size_t i = 0; i < s.names.size(); ++i) {
      if (!s.probe[i]) {
        names.push_back(s.names[i]);
        continue;
      }
      for (Arcs& column : probed[j].probes[next++].Columns()) names.push_back(std::move(column));
    }
    if (names == s.names) continue;
    auto it = operations.find(names);
    if (it == operations.end()) {
      // The run's operation is one of the poller's too.
      if (operations.size() + 1 == kOperationsPerPoller || names.size() > VSNMP_POLL_MAX_COLUMNS) {
        continue;
      }
      std::vector<VsnmpPollName> views;
      for (const Arcs& arcs : names) {
        views.push_back(VsnmpPollName{arcs.data(), static_cast<uint32_t>(arcs.size()), 0});
      }
      uint32_t defined = op;
      if (VsnmpPollDefineWalk(poller, views.data(), static_cast<uint32_t>(views.size()), limits,
                              &defined) != SNMP_OK) {
        continue;
      }
      it = operations.emplace(std::move(names), defined).first;
    }
    w.slots[slotOfProbed[j]].op = it->second;
  }
}

// Runs the worker's targets to their ends; every slot is done afterwards.
void RunPoller(Worker* w) {
  const Settings& s = *w->settings;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = s.waits;
  c.maxTargets = static_cast<uint32_t>(w->slots.size());
  c.maxInFlight = w->inFlight;
  c.ratePerSecond = w->rate;
  c.version = s.version;
  c.repetitions = s.repetitions;
  VsnmpPoller* poller = nullptr;
  int32_t status = VsnmpPollCreate(&c, &poller);
  // Why the targets end when the poller could not be made ready.
  int32_t setupFailure = status;
  uint32_t op = 0;
  if (status == SNMP_OK) {
    std::vector<VsnmpPollName> names;
    for (const auto& arcs : s.names) {
      names.push_back(VsnmpPollName{arcs.data(), static_cast<uint32_t>(arcs.size()), 0});
    }
    const uint32_t count = static_cast<uint32_t>(names.size());
    status = s.kind == VSNMP_POLL_WALK
                 ? VsnmpPollDefineWalk(poller, names.data(), count, &s.limits, &op)
                 : VsnmpPollDefine(poller, s.kind, names.data(), count, &op);
    setupFailure = status;
  }
  // The slot's target into the poller, or out of it, or moved, as its
  // line's latest address says; before the first cycle and at each start.
  auto follow = [&](uint32_t k) {
    Slot& slot = w->slots[k];
    const Line& line = (*w->lines)[slot.line];
    if (!line.resolved) {
      if (slot.added && VsnmpPollRemoveTarget(poller, slot.index) == SNMP_OK) {
        w->slotOf[slot.index] = kNoSlot;
        slot.added = false;
      }
      return;
    }
    const VsnmpPollTarget t = TargetOf(line);
    if (slot.added) {
      if (slot.epoch != line.epoch) {
        slot.refused = VsnmpPollUpdateTarget(poller, slot.index, &t);
        slot.epoch = line.epoch;
      }
      return;
    }
    // Once per address: a refused one is not offered again until it moves.
    if (slot.epoch == line.epoch && slot.refused != SNMP_OK) return;
    slot.epoch = line.epoch;
    uint32_t index = 0;
    slot.refused = VsnmpPollAddTarget(poller, &t, &index);
    if (slot.refused == SNMP_OK) {
      if (w->slotOf.size() <= index) w->slotOf.resize(index + 1u, kNoSlot);
      w->slotOf[index] = k;
      slot.index = index;
      slot.added = true;
    }
  };
  for (uint32_t k = 0; k < w->slots.size() && status == SNMP_OK; ++k) {
    Slot& slot = w->slots[k];
    slot.prometheus.name = (*w->lines)[slot.line].text;
    // Not yet looked at: follow sees an epoch of its own.
    slot.epoch = ~(*w->lines)[slot.line].epoch;
    follow(k);
    slot.op = op;
  }
  const bool probing = status == SNMP_OK && s.kind == VSNMP_POLL_WALK &&
                       std::find(s.probe.begin(), s.probe.end(), true) != s.probe.end();
  if (probing) ProbeColumns(*w, c, poller, &s.limits, op);
  // The same targets on the same poller every cycle: a target started
  // again after its final result reuses what it had.
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(w->shared->wake);
      w->shared->nextCycle.wait(hold, [&] { return w->shared->stop || w->shared->cycle != w->cycle; });
      if (w->shared->stop) break;
      w->cycle = w->shared->cycle;
      w->cycleStart = w->shared->cycleStart;
      w->cycleTime = w->shared->cycleTime;
    }
    int32_t failure = setupFailure;
    for (uint32_t k = 0; k < w->slots.size(); ++k) {
      Slot& slot = w->slots[k];
      slot.done = false;
      slot.count = 0;
      slot.attempts = 0;
      slot.roundTripMs = 0;
      slot.prometheus.samples.clear();
      if (status != SNMP_OK) continue;
      follow(k);
      if (!(*w->lines)[slot.line].resolved) {
        Finish(*w, slot, kNameNotResolved, 0);
      } else if (slot.refused != SNMP_OK) {
        Finish(*w, slot, slot.refused, 0);
      }
    }
    if (status == SNMP_OK && !probing) {
      const int32_t started = VsnmpPollStartAll(poller, op, nullptr);
      if (started != SNMP_OK) failure = started;
    } else if (status == SNMP_OK) {
      // Each target its own columns.
      for (Slot& slot : w->slots) {
        if (slot.done || !slot.added) continue;
        const int32_t started = VsnmpPollStart(poller, slot.index, slot.op);
        if (started != SNMP_OK) Finish(*w, slot, started, 0);
      }
    }
    bool cancelled = false;
    auto cancelledAt = std::chrono::steady_clock::now();
    while (status == SNMP_OK && failure == SNMP_OK) {
      const int32_t ran = VsnmpPollRun(poller, kSliceMs, OnResult, w);
      if (ran == VSNMP_POLL_IDLE) break;
      if (ran != SNMP_ERR_NODATA) {
        failure = ran;
        break;
      }
      if (gInterrupted.load(std::memory_order_relaxed) != 0 && !cancelled) {
        cancelled = true;
        cancelledAt = std::chrono::steady_clock::now();
        for (uint32_t index = 0; index < w->slotOf.size(); ++index) {
          const uint32_t k = w->slotOf[index];
          if (k != kNoSlot && !w->slots[k].done) VsnmpPollCancel(poller, index);
        }
      } else if (cancelled && std::chrono::steady_clock::now() - cancelledAt > kCancelGrace) {
        break;
      }
    }
    if (cancelled) failure = VSNMP_POLL_CANCELLED;
    // What the poller did not end: a failure ends it here, and the target
    // still gets its line.
    for (Slot& slot : w->slots) {
      Finish(*w, slot, failure == SNMP_OK ? VSNMP_POLL_SOCKET : failure, 0);
    }
    {
      std::lock_guard<std::mutex> hold(w->shared->wake);
      ++w->shared->finished;
    }
    w->shared->allDone.notify_all();
  }
  VsnmpPollDestroy(poller);
}

// Now as Unix seconds with milliseconds ("1712345678.123"), the cycle's
// mark in JSON: a number every language reads as a time.
std::string UnixTimeText() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

// The document to standard output, or to path by a rename of path.tmp
// written whole: a reader of path (node_exporter's textfile collector)
// never sees half of one.
bool WriteDocument(const std::string& path, const std::string& document, std::string* why) {
  if (path.empty()) {
    std::fwrite(document.data(), 1, document.size(), stdout);
    return std::fflush(stdout) == 0;
  }
  std::string temporary = path;
  temporary += ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  bool written = f != nullptr;
  if (written) {
    written = std::fwrite(document.data(), 1, document.size(), f) == document.size();
    written = std::fclose(f) == 0 && written;
  }
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *why = "cannot write " + AsciiEscaped(path) + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The longest the names of a run take to resolve, all asked at once: a
// server that never answers costs this once, not once a name.
constexpr auto kResolveBudget = std::chrono::milliseconds(5000);

// The lines' host names into their addresses, all at once, in
// kResolveBudget at most: before the first cycle those never resolved, and
// between cycles those whose time to live ends before due, the next
// cycle's start. Each line's resolved, reason and address follow its name's
// latest answer; its epoch counts the changes of address.
void ResolveNames(NameResolver& resolver, const std::vector<std::string>& names,
                  std::vector<Line>* lines, NameClock::time_point due) {
  resolver.Resolve(names, NameClock::now(), due);
  for (Line& line : *lines) {
    if (line.name.empty()) continue;
    const NameAnswer* a = resolver.Answer(line.name);
    VsnmpPollAddress address{};
    bool found = a != nullptr && a->found;
    std::string reason = a == nullptr ? std::string() : a->reason;
    if (found) {
      std::string numeric = a->ipv6 ? "[" : "";
      numeric += a->address;
      numeric += a->ipv6 ? "]:" : ":";
      numeric += std::to_string(line.port);
      found = VsnmpPollParseAddress(numeric.c_str(), line.port, &address) == SNMP_OK;
      if (!found) reason = "an address the poller does not take";
    }
    if (found && (!line.resolved || std::memcmp(&address, &line.address, sizeof address) != 0)) {
      line.address = address;
      ++line.epoch;
    }
    line.resolved = found;
    line.reason = found ? std::string() : reason;
  }
}

// How many pollers run: no more than asked, than targets, or than the
// requests in flight and the sends per second allow one each.
uint32_t PollersFor(const Settings& s, size_t targets) {
  uint32_t n = s.pollers;
  if (n == 0) {
    const unsigned processors = std::thread::hardware_concurrency();
    n = processors != 0 && processors < kDefaultPollers ? processors : kDefaultPollers;
  }
  if (targets < n) n = static_cast<uint32_t>(targets);
  if (s.inFlight < n) n = s.inFlight;
  if (s.rate != 0 && s.rate < n) n = s.rate;
  return n;
}

}  // namespace

int PollMain(int argc, char** argv) {
  Settings s;
  bool help = false;
  std::string why;
  if (!ParseOptions(argc, argv, &s, &help, &why)) return Usage(why);
  if (help) {
    std::fputs(OptionsHelp(Command::kPoll).c_str(), stdout);
    return kExitPollAllAnswered;
  }
  std::vector<Line> lines;
  std::vector<std::string> problems;
  std::string where;
  bool read = false;
  if (s.file.empty() || s.file == "-") {
    // Kept in step with stdio, std::cin reads a byte at a time through
    // getc and ungetc, twice the cost of a file's stream per line. Nothing
    // here reads standard input through stdio, or writes through the
    // standard streams, so its own buffer is safe.
    std::ios::sync_with_stdio(false);
    read = ReadTargets(std::cin, s, &lines, &problems);
  } else {
    std::ifstream in(s.file, std::ios::binary);
    if (!in) return Usage("cannot read " + Quoted(s.file));
    read = ReadTargets(in, s, &lines, &problems);
    where = AsciiEscaped(s.file) + ": ";
  }
  if (!read) {
    for (size_t i = 0; i + 1 < problems.size(); ++i) {
      std::fprintf(stderr, "vsnmp: %s%s\n", where.c_str(), problems[i].c_str());
    }
    return Usage(where + problems.back());
  }
  if (lines.empty()) return Usage("no targets given");

  Shared shared;
  const auto start = std::chrono::steady_clock::now();
  // The names of the run, each once: a name may be on many lines.
  std::vector<std::string> names;
  for (Line& line : lines) {
    if (!line.name.empty()) {
      line.resolved = false;
      names.push_back(line.name);
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::unique_ptr<NameResolver> resolver;
  if (!names.empty()) {
    NameResolverConfig config;
    config.budget = kResolveBudget;
    // For the tests: a name server of their own in place of the system's.
    if (const char* server = std::getenv("VSNMP_DNS_SERVER")) config.servers = server;
    resolver = std::make_unique<NameResolver>(config);
    ResolveNames(*resolver, names, &lines, NameClock::now());
  }
  const uint32_t pollers = PollersFor(s, lines.size());
  if (s.pollersGiven && pollers < s.pollers && pollers < lines.size() && !s.quiet) {
    // The total that cut the count: each poller needs at least 1 of it.
    const bool byRate = s.rate != 0 && s.rate == pollers;
    std::fprintf(stderr, "poll: %u pollers, not %u: %s %u gives each at least 1\n", pollers,
                 s.pollers, byRate ? "--rate" : "--in-flight", byRate ? s.rate : s.inFlight);
  }
  std::vector<Worker> workers(pollers);
  for (uint32_t i = 0; i < pollers; ++i) {
    workers[i].settings = &s;
    workers[i].lines = &lines;
    workers[i].shared = &shared;
    // Shares that add up to the totals asked, never more.
    workers[i].inFlight = ShareOf(s.inFlight, pollers, i);
    workers[i].rate = ShareOf(s.rate, pollers, i);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    Slot slot;
    slot.line = i;
    workers[i % pollers].slots.push_back(slot);
  }

  // Ctrl-C cancels; the pollers' threads never take it, so that no system
  // call of theirs is cut short. A second one ends the process at once.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &before);
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back(RunPoller, &w);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool outputFailed = false;
  for (uint64_t cycle = 1;; ++cycle) {
    const auto cycleStart = std::chrono::steady_clock::now();
    const uint64_t doneBefore = shared.done.load();
    {
      std::lock_guard<std::mutex> hold(shared.wake);
      shared.finished = 0;
      shared.cycle = cycle;
      shared.cycleStart = cycleStart;
      shared.cycleTime = UnixTimeText();
    }
    shared.nextCycle.notify_all();
    {
      std::unique_lock<std::mutex> hold(shared.wake);
      while (shared.finished < pollers) {
        shared.allDone.wait_for(hold, std::chrono::seconds(1));
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - cycleStart).count();
        if (shared.finished < pollers && !s.quiet && t >= 1.0) {
          const uint64_t done = shared.done.load() - doneBefore;
          std::fprintf(stderr, "poll: %llu/%zu done, %.0f/s, %llu not answering%s\n",
                       static_cast<unsigned long long>(done), lines.size(),
                       static_cast<double>(done) / t,
                       static_cast<unsigned long long>(shared.silent.load()),
                       gInterrupted.load(std::memory_order_relaxed) != 0 ? ", cancelling" : "");
        }
      }
    }
    if (s.prometheus) {
      // Every poller is done with the cycle and waits: their slots are
      // still until the next one starts.
      std::vector<const PromTarget*> targets(lines.size(), nullptr);
      for (const Worker& w : workers) {
        for (const Slot& slot : w.slots) targets[slot.line] = &slot.prometheus;
      }
      std::string why;
      if (!WriteDocument(s.output, PromDocument(targets), &why)) {
        std::fprintf(stderr, "poll: %s\n", why.c_str());
        outputFailed = true;
      }
    }
    if (gInterrupted.load(std::memory_order_relaxed) != 0) break;
    if (s.intervalMs == 0 || (s.count != 0 && cycle == s.count)) break;
    const auto next = cycleStart + std::chrono::milliseconds(s.intervalMs);
    // The names whose answers end before the next cycle, asked now: the
    // pollers are between cycles, and their lines are this thread's.
    if (resolver != nullptr) ResolveNames(*resolver, names, &lines, next);
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      std::fprintf(stderr, "poll: cycle %llu took %.3f s, more than its interval of %.3f s\n",
                   static_cast<unsigned long long>(cycle),
                   std::chrono::duration<double>(now - cycleStart).count(),
                   s.intervalMs / 1000.0);
      continue;
    }
    // Slices, so that Ctrl-C between cycles ends the run without a wait.
    while (gInterrupted.load(std::memory_order_relaxed) == 0 &&
           std::chrono::steady_clock::now() < next) {
      std::this_thread::sleep_until(
          std::min(next, std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs)));
    }
    if (gInterrupted.load(std::memory_order_relaxed) != 0) break;
  }
  {
    std::lock_guard<std::mutex> hold(shared.wake);
    shared.stop = true;
  }
  shared.nextCycle.notify_all();
  for (auto& t : threads) t.join();
  const double elapsed = seconds();
  const uint64_t errors = shared.errors.load();
  const uint64_t agentErrors = shared.agentErrors.load();
  const uint64_t cancelled = shared.cancelled.load();
  const uint64_t unresolved = shared.unresolved.load();
  std::string kinds;
  if (agentErrors != 0) kinds += std::to_string(agentErrors) + " from the agent";
  if (cancelled != 0) {
    if (!kinds.empty()) kinds += ", ";
    kinds += std::to_string(cancelled) + " cancelled";
  }
  if (unresolved != 0) {
    if (!kinds.empty()) kinds += ", ";
    kinds += std::to_string(unresolved) + " names not resolved";
  }
  if (!kinds.empty()) {
    kinds.insert(0, " (");
    kinds += ')';
  }
  std::fprintf(stderr,
               "poll: %llu answered, %llu not answering, %llu errors%s, %.3f s, %.0f agents/s\n",
               static_cast<unsigned long long>(shared.answered.load()),
               static_cast<unsigned long long>(shared.silent.load()),
               static_cast<unsigned long long>(errors), kinds.c_str(), elapsed,
               elapsed > 0 ? static_cast<double>(shared.done.load()) / elapsed : 0.0);
  if (shared.silent.load() != 0 || errors != agentErrors || outputFailed) return kExitPollSomeNot;
  return agentErrors != 0 ? kExitPollAgentError : kExitPollAllAnswered;
}

}  // namespace vsnmp::tool
