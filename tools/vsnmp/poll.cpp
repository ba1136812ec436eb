// vsnmp poll: targets from a file or standard input, one per line
// ("host[:port] [community]"), split over --pollers threads with a poller
// each; every agent's result is printed as soon as it completes.
#include "vsnmp/poll.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>

#include "common/mib_names.h"
#include "common/status_text.h"
#include "common/value_text.h"

namespace vsnmp::tool {
namespace {

constexpr int kExitAllAnswered = 0;
constexpr int kExitSomeNot = 1;
constexpr int kExitBadUsage = 3;

const char kHelp[] =
    "Usage: vsnmp poll [OPTIONS] OID...\n"
    "Asks many agents at once: a Get of the OIDs (at most 20) from every\n"
    "target, or with --walk a walk of each OID's subtree (table columns side\n"
    "by side). Targets come from --file or standard input, one per line:\n"
    "  host[:port] [community]        (numeric IPv4, IPv6 or [IPv6]:port)\n"
    "One JSON line per target on standard output as each completes.\n"
    "\n"
    "  -f, --file FILE      targets (default: standard input)\n"
    "  -c, --community TEXT community for targets that name none (public)\n"
    "  -p, --port N         port for targets that name none (161)\n"
    "  --walk               walk the OIDs' subtrees\n"
    "  --next               a GetNext of the OIDs\n"
    "  --pollers N          threads, each with a poller and one socket (1)\n"
    "  --in-flight N        requests in flight at once, all pollers (256)\n"
    "  --rate N             sends per second, all pollers (no limit)\n"
    "  --tries N            sends with the short wait (1)\n"
    "  --retries N          sends with the long wait after those (1)\n"
    "  --short-wait MS      (100)\n"
    "  --long-wait MS       (1000)\n"
    "  --text               text lines instead of JSON\n"
    "  -q, --quiet          no progress line\n"
    "Exit status: 0 when every target answered, 1 when some did not, 3 for\n"
    "bad usage.\n";

// Filled by ParseOptions before any thread starts and only read by the workers afterwards, so it
// needs no lock.
struct Settings {
  std::string file;
  std::string community = "public";
  uint16_t port = 161;
  uint32_t kind = VSNMP_POLL_GET;
  uint32_t pollers = 1;
  uint32_t inFlight = 256;
  uint32_t rate = 0;
  // A field left at VSNMP_POLL_DEFAULT leaves the choice to the library; an option replaces only
  // its own field.
  VsnmpPollWaits waits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                       VSNMP_POLL_DEFAULT};
  bool text = false;
  bool quiet = false;
  // Owns the arcs that RunWorker's VsnmpPollName entries point into, so it must stay unchanged
  // while pollers run.
  std::vector<std::vector<uint32_t>> names;
  std::vector<std::string> nameTexts;
};

struct Line {
  std::string text;  // as written in the file, for the output
  VsnmpPollAddress address;
  std::string community;
};

// Accepts a decimal number from 0 to max and leaves *out alone on failure. The whole text must be
// consumed, so "12x" fails. A leading minus is refused because strtoull would wrap it to a large
// positive number; a number too big for strtoull comes back as its maximum, which is above max.
bool Number(const char* text, uint32_t max, uint32_t* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != '\0' || v > max || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Replaces a leading built-in name by its dotted form, drops one leading dot and splits the rest
// at the dots. For "sysDescr.0" the part before the dot is looked up and ".0" is put back behind
// the result. *arcs may hold a partial list when this returns false.
bool ParseArcs(const std::string& given, std::vector<uint32_t>* arcs) {
  std::string text = given;
  // A built-in name, alone or with arcs after it: sysDescr.0.
  const size_t dot = text.find('.');
  if (const char* dotted = MibNameLookup(text.substr(0, dot))) {
    text = dotted + (dot == std::string::npos ? std::string() : text.substr(dot));
  }
  if (!text.empty() && text[0] == '.') text.erase(0, 1);
  arcs->clear();
  size_t at = 0;
  // The bound includes text.size() so that an empty last part, as in "1.3.", still reaches Number
  // and is refused. An empty part in the middle, as in "1..3", fails the same way.
  while (at <= text.size()) {
    const size_t dot = text.find('.', at);
    const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    uint32_t v = 0;
    if (!Number(part.c_str(), 0xFFFFFFFFu, &v)) return false;
    arcs->push_back(v);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  // A single arc is refused as well as too many.
  return arcs->size() >= 2 && arcs->size() <= VSNMP_POLL_MAX_ARCS;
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

int Usage(const std::string& why) {
  std::fprintf(stderr, "vsnmp: %s\nTry \"vsnmp poll --help\".\n", why.c_str());
  return kExitBadUsage;
}

// The options; false with *why for bad usage. *help for --help.
bool ParseOptions(int argc, char** argv, Settings* s, bool* help, std::string* why) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Reads the argument after the option and moves i past it only on success. On failure it has
    // already set *why, which callers may replace with a narrower message.
    auto value = [&](uint32_t max, uint32_t* out) {
      if (i + 1 >= argc || !Number(argv[i + 1], max, out)) {
        *why = "option " + arg + " needs a number" + (max < 0xFFFFFFFFu ? " up to " + std::to_string(max) : "");
        return false;
      }
      ++i;
      return true;
    };
    uint32_t n = 0;
    if (arg == "-h" || arg == "--help") {
      *help = true;
      // Returns before the checks at the end, so --help works without an OID; a bad option placed
      // before it is still reported.
      return true;
    } else if (arg == "-f" || arg == "--file") {
      if (i + 1 >= argc) return (*why = "option " + arg + " needs a file name"), false;
      s->file = argv[++i];
    } else if (arg == "-c" || arg == "--community") {
      if (i + 1 >= argc) return (*why = "option " + arg + " needs a community"), false;
      s->community = argv[++i];
    } else if (arg == "-p" || arg == "--port") {
      if (!value(65535, &n)) return false;
      s->port = static_cast<uint16_t>(n);
    } else if (arg == "--walk") {
      // --walk and --next write the same field, so the last one given wins.
      s->kind = VSNMP_POLL_WALK;
    } else if (arg == "--next") {
      s->kind = VSNMP_POLL_GETNEXT;
    } else if (arg == "--pollers") {
      // The helper lets 0 through, so zero is tested here, and the message naming the range
      // replaces the helper's.
      if (!value(256, &s->pollers) || s->pollers == 0) return (*why = "--pollers takes 1 to 256"), false;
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
    } else if (arg == "-q" || arg == "--quiet") {
      // A dash followed by a digit or a dot is not taken for an option. It falls to ParseArcs, so
      // "-1.3" is reported as a bad identifier, not as an unknown option.
      s->quiet = true;
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') &&
               arg[1] != '.') {
      *why = "unknown option " + arg;
      return false;
    } else {
      std::vector<uint32_t> arcs;
      if (!ParseArcs(arg, &arcs)) {
        *why = "bad identifier \"" + arg + "\"";
        return false;
      }
      s->names.push_back(arcs);
      s->nameTexts.push_back(arg);
    }
  }
  // Checked after the loop because options and OIDs may come in any order.
  if (s->names.empty()) return (*why = "no OID given"), false;
  if (s->names.size() > VSNMP_POLL_MAX_NAMES) return (*why = "at most 20 OIDs"), false;
  if (s->community.size() > VSNMP_POLL_MAX_COMMUNITY) return (*why = "community too long"), false;
  return true;
}

// Appends one Line per target and stops at the first bad one, with its number in *why. Targets
// read before the error stay in *out, so the caller must drop the list on false.
bool ReadTargets(std::istream& in, const Settings& s, std::vector<Line>* out, std::string* why) {
  std::string raw;
  size_t number = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines are counted too, so the number in a message matches the file.
    ++number;
    // A # starts a comment wherever it stands, even inside a word, so a community written in the
    // file cannot contain one.
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.erase(hash);
    std::vector<std::string> words;
    size_t at = 0;
    // Carriage return counts as a blank, so files with CRLF line ends do not leave one stuck to
    // the last word.
    while (at < raw.size()) {
      while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t' || raw[at] == '\r')) ++at;
      size_t end = at;
      while (end < raw.size() && raw[end] != ' ' && raw[end] != '\t' && raw[end] != '\r') ++end;
      if (end > at) words.push_back(raw.substr(at, end - at));
      at = end;
    }
    if (words.empty()) continue;
    if (words.size() > 2) {
      *why = "line " + std::to_string(number) + ": expected host[:port] [community]";
      return false;
    }
    Line line;
    line.text = words[0];
    std::string host = words[0];
    if (host == "localhost") host = "127.0.0.1";
    else if (host.rfind("localhost:", 0) == 0) host = "127.0.0.1" + host.substr(9);
    if (VsnmpPollParseAddress(host.c_str(), s.port, &line.address) != SNMP_OK) {
      *why = "line " + std::to_string(number) + ": \"" + words[0] +
             "\" is not a numeric address[:port]";
      return false;
    }
    line.community = words.size() == 2 ? words[1] : s.community;
    // ParseOptions checked only the default community; one named on the line is checked here.
    if (line.community.size() > VSNMP_POLL_MAX_COMMUNITY) {
      *why = "line " + std::to_string(number) + ": community too long";
      return false;
    }
    out->push_back(line);
  }
  return true;
}

// A binding's value as the other commands print it.
void ValueOf(const VsnmpPollBinding& b, bool json, std::string* type, std::string* value) {
  // Identifiers are formatted straight from their 32-bit arcs instead of going through
  // SnmpVarBind, which would not hold arcs above 65535.
  if (b.type == SNMP_TYPE_OID) {
    *type = "OID";
    const std::string dotted = DottedText(b.oidValue, b.oidCount);
    *value = json ? JsonString(dotted) : "OID: " + dotted;
    return;
  }
  SnmpVarBind vb;
  std::memset(&vb, 0, sizeof vb);
  vb.valueType = b.type;
  vb.intValue = b.intValue;
  vb.status = SNMP_OK;
  // At most SNMP_VALUE_TEXT_SIZE - 1 bytes are copied, so the zero fill above leaves a terminator
  // after the text. Longer values are cut to that size.
  const uint32_t n = b.byteCount < SNMP_VALUE_TEXT_SIZE - 1 ? b.byteCount : SNMP_VALUE_TEXT_SIZE - 1;
  if (b.bytes != nullptr) std::memcpy(vb.valueText, b.bytes, n);
  vb.valueLen = static_cast<uint16_t>(n);
  if (b.type == SNMP_TYPE_IPADDRESS) {
    // The value printers read an address from ipAddr alone.
    std::memcpy(vb.ipAddr, b.bytes, n < 4 ? n : 4);
  }
  *type = ValueTypeWord(vb);
  *value = json ? ValueJson(vb) : ValueText(vb);
}

// What one target's results add up to, until its last one.
struct Pending {
  std::string bindings;  // JSON array contents, or text lines
  // Bindings added so far; AddBinding uses it to put a comma before every JSON element but the
  // first.
  uint32_t count = 0;
  uint32_t attempts = 0;
  uint32_t roundTripMs = 0;
};

// One instance serves all workers. The output mutex keeps result lines whole, the counters are
// atomic so that progress can be read while pollers run, and wake with allDone tells PollMain that
// a worker has finished.
struct Shared {
  std::mutex output;
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> answered{0};
  std::atomic<uint64_t> silent{0};
  std::atomic<uint64_t> errors{0};
  std::atomic<uint32_t> finished{0};
  std::mutex wake;
  std::condition_variable allDone;
};

// Used by one thread while it runs. pending runs parallel to mine: the poller's target index i
// stands for mine[i] and pending[i].
struct Worker {
  const Settings* settings;
  const std::vector<Line>* lines;
  std::vector<size_t> mine;  // indexes into lines
  std::vector<Pending> pending;
  Shared* shared;
  // Empty when nothing went wrong. It is a plain string without a lock, so PollMain reads it only
  // after joining the thread.
  std::string failure;
};

// Appends one binding in the chosen format. In JSON mode value is already encoded, quotes
// included, and goes in as it is, while name and type are still to be quoted. In text mode type is
// not printed separately, as the value text carries it.
void AddBinding(Pending& p, const Settings& s, const VsnmpPollBinding& b) {
  std::string type, value;
  const std::string name = DottedText(b.name, b.nameCount);
  if (b.status != SNMP_OK) {
    type = "error";
    value = s.text ? StatusText(b.status) : JsonString(StatusText(b.status));
  } else {
    ValueOf(b, !s.text, &type, &value);
  }
  if (s.text) {
    p.bindings += "  " + name + " = " + value + "\n";
  } else {
    if (p.count != 0) p.bindings += ",";
    p.bindings += "{\"oid\":" + JsonString(name) + ",\"type\":" + JsonString(type) +
                  ",\"value\":" + value + "}";
  }
  ++p.count;
}

// The callback given to VsnmpPollRun, with the Worker as context. A target may report several
// times, as a walk can: each call adds its bindings, sends and round trip to the target's Pending,
// and only the one flagged VSNMP_POLL_FINAL prints and counts. The counters thus grow once per
// target.
void OnResult(void* context, const VsnmpPollResult* r) {
  Worker& w = *static_cast<Worker*>(context);
  const Settings& s = *w.settings;
  Pending& p = w.pending[r->target];
  for (uint32_t i = 0; i < r->bindingCount; ++i) AddBinding(p, s, r->bindings[i]);
  p.attempts += r->attempts;
  p.roundTripMs += r->roundTripMs;
  if ((r->flags & VSNMP_POLL_FINAL) == 0) return;
  const Line& line = (*w.lines)[w.mine[r->target]];
  // An error status sent by the agent itself still proves that it is there, so it counts as
  // answered, although the status printed is the error.
  const bool answered = r->status == SNMP_OK || SNMP_IS_AGENT_CLASS(r->status);
  std::string out;
  if (s.text) {
    out = line.text + ": " + (r->status == SNMP_OK ? std::string("ok") : StatusText(r->status)) +
          " (" + std::to_string(p.roundTripMs) + " ms, " + std::to_string(p.attempts) +
          (p.attempts == 1 ? " send)\n" : " sends)\n") + p.bindings;
  } else {
    out = "{\"target\":" + JsonString(line.text) + ",\"status\":" +
          JsonString(r->status == SNMP_OK ? "ok" : StatusText(r->status)) +
          ",\"code\":" + std::to_string(r->status) + ",\"rtt_ms\":" +
          std::to_string(p.roundTripMs) + ",\"attempts\":" + std::to_string(p.attempts);
    if (r->skippedColumns != 0) out += ",\"skipped_columns\":" + std::to_string(r->skippedColumns);
    out += ",\"bindings\":[" + p.bindings + "]}\n";
  }
  // Releases the gathered text as soon as it has been copied into out, so memory does not grow
  // with every finished target.
  p = Pending{};
  {
    // The line is built before the lock is taken, so other pollers wait only for the write. The
    // flush lets a reader of a pipe see each result at once.
    std::lock_guard<std::mutex> hold(w.shared->output);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  // Exactly one of the three counters goes up along with done, so answered, silent and errors add
  // up to done once the threads have ended.
  if (r->status == SNMP_ERR_NORESPONSE) {
    ++w.shared->silent;
  } else if (answered) {
    ++w.shared->answered;
  } else {
    ++w.shared->errors;
  }
  ++w.shared->done;
}

// The body of one thread: makes a poller, adds its targets, defines the request, starts it on
// every target and runs until idle. Each step goes ahead only while status is SNMP_OK, and every
// path reaches the end, where finished is raised; without that PollMain would wait forever.
void RunWorker(Worker* w, uint32_t inFlight, uint32_t rate) {
  const Settings& s = *w->settings;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  c.waits = s.waits;
  c.maxTargets = static_cast<uint32_t>(w->mine.size() == 0 ? 1 : w->mine.size());
  c.maxInFlight = inFlight;
  c.ratePerSecond = rate;
  VsnmpPoller* poller = nullptr;
  int32_t status = VsnmpPollCreate(&c, &poller);
  if (status == SNMP_OK) {
    // Sized before the run, since OnResult indexes it by target without a check.
    w->pending.resize(w->mine.size());
    for (size_t i = 0; i < w->mine.size() && status == SNMP_OK; ++i) {
      const Line& line = (*w->lines)[w->mine[i]];
      VsnmpPollTarget t{};
      t.address = line.address;
      // The waits from the command line went into the poller's configuration; targets add none of
      // their own.
      t.waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                               VSNMP_POLL_DEFAULT};
      // Points into the Line's string, not at a copy. PollMain keeps lines unchanged until all
      // threads are joined.
      t.community = reinterpret_cast<const uint8_t*>(line.community.data());
      t.communityLength = static_cast<uint32_t>(line.community.size());
      uint32_t index = 0;
      status = VsnmpPollAddTarget(poller, &t, &index);
      if (status != SNMP_OK) w->failure = line.text + ": " + StatusText(status);
    }
    std::vector<VsnmpPollName> names;
    for (const auto& arcs : s.names) {
      names.push_back(VsnmpPollName{arcs.data(), static_cast<uint32_t>(arcs.size()), 0});
    }
    uint32_t op = 0;
    if (status == SNMP_OK) {
      status = VsnmpPollDefine(poller, s.kind, names.data(), static_cast<uint32_t>(names.size()), &op);
      if (status != SNMP_OK) w->failure = "the OIDs: " + StatusText(status);
    }
    for (uint32_t i = 0; i < w->mine.size() && status == SNMP_OK; ++i) {
      // Uses i as the target index, which relies on VsnmpPollAddTarget numbering targets from 0 in
      // the order added; OnResult relies on the same.
      status = VsnmpPollStart(poller, i, op);
    }
    if (status == SNMP_OK) {
      status = VsnmpPollRun(poller, VSNMP_POLL_DEFAULT, OnResult, w);
      // Idle is the expected end of a run, so any other status, even SNMP_OK, is recorded as a
      // failure.
      if (status != VSNMP_POLL_IDLE) w->failure = "poller: " + StatusText(status);
    }
  } else {
    w->failure = "cannot make a poller: " + StatusText(status);
  }
  VsnmpPollDestroy(poller);
  {
    // Raised under the mutex that PollMain holds while testing finished, so the change cannot slip
    // in between its test and its wait and leave the notification unheard.
    std::lock_guard<std::mutex> hold(w->shared->wake);
    ++w->shared->finished;
  }
  w->shared->allDone.notify_all();
}

}  // namespace

// Reads options and targets, shares the targets out over worker threads, reports progress while
// they run and sums up. Bad usage, including an unreadable file or an empty target list, ends
// before any thread starts.
int PollMain(int argc, char** argv) {
  Settings s;
  bool help = false;
  std::string why;
  if (!ParseOptions(argc, argv, &s, &help, &why)) return Usage(why);
  if (help) {
    std::fputs(kHelp, stdout);
    return kExitAllAnswered;
  }
  std::vector<Line> lines;
  if (s.file.empty() || s.file == "-") {
    if (!ReadTargets(std::cin, s, &lines, &why)) return Usage(why);
  } else {
    std::ifstream in(s.file);
    if (!in) return Usage("cannot read " + s.file);
    if (!ReadTargets(in, s, &lines, &why)) return Usage(s.file + ": " + why);
  }
  if (lines.empty()) return Usage("no targets given");

  // No more pollers than targets, so each worker has at least one: 3 targets with --pollers 8 make
  // 3 threads.
  const uint32_t pollers =
      s.pollers < lines.size() ? s.pollers : static_cast<uint32_t>(lines.size());
  Shared shared;
  // Sized once, because the threads get pointers to its elements; growing it later would move
  // them.
  std::vector<Worker> workers(pollers);
  for (uint32_t i = 0; i < pollers; ++i) {
    workers[i].settings = &s;
    workers[i].lines = &lines;
    workers[i].shared = &shared;
  }
  // Deals targets out in turn: 5 lines over 2 pollers give 0, 2, 4 and 1, 3, so the shares differ
  // by one at most.
  for (size_t i = 0; i < lines.size(); ++i) workers[i % pollers].mine.push_back(i);
  // Each poller gets an equal share, rounded down but at least 1: 256 over 3 pollers is 85 each.
  const uint32_t inFlight = s.inFlight / pollers == 0 ? 1 : s.inFlight / pollers;
  // 0 means no limit and must stay 0. A share that rounds down to 0 is raised to 1 for the same
  // reason: --rate 3 over 4 pollers would otherwise lift the limit.
  const uint32_t rate = s.rate == 0 ? 0 : (s.rate / pollers == 0 ? 1 : s.rate / pollers);

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back(RunWorker, &w, inFlight, rate);
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  {
    std::unique_lock<std::mutex> hold(shared.wake);
    // The loop tests the count again after every wake-up, whether from a finished poller, the
    // one-second timeout or nothing at all. Progress goes to standard error and is held back
    // during the first second, so short runs stay silent.
    while (shared.finished < pollers) {
      shared.allDone.wait_for(hold, std::chrono::seconds(1));
      if (shared.finished < pollers && !s.quiet && seconds() >= 1.0) {
        const double t = seconds();
        std::fprintf(stderr, "poll: %llu/%zu done, %.0f/s, %llu not answering\n",
                     static_cast<unsigned long long>(shared.done.load()), lines.size(),
                     static_cast<double>(shared.done.load()) / t,
                     static_cast<unsigned long long>(shared.silent.load()));
      }
    }
  }
  // Joining comes before reading the failures, and also keeps shared alive for a worker that has
  // raised finished but not yet called notify_all.
  for (auto& t : threads) t.join();
  const double elapsed = seconds();
  bool failed = false;
  for (const auto& w : workers) {
    if (!w.failure.empty()) {
      std::fprintf(stderr, "vsnmp: %s\n", w.failure.c_str());
      failed = true;
    }
  }
  const uint64_t answered = shared.answered.load();
  const uint64_t silent = shared.silent.load();
  // Targets that never got a final result, because their poller failed, count as errors: with 10
  // targets, 7 done and 1 error among those, this gives 1 + 3 = 4.
  const uint64_t errors = shared.errors.load() + (lines.size() - shared.done.load());
  std::fprintf(stderr,
               "poll: %llu answered, %llu not answering, %llu errors, %.3f s, %.0f agents/s\n",
               static_cast<unsigned long long>(answered), static_cast<unsigned long long>(silent),
               static_cast<unsigned long long>(errors), elapsed,
               elapsed > 0 ? static_cast<double>(shared.done.load()) / elapsed : 0.0);
  // One silent target is enough for exit status 1, and so is a poller failure even when every
  // target answered.
  return !failed && answered == lines.size() ? kExitAllAnswered : kExitSomeNot;
}

}  // namespace vsnmp::tool
