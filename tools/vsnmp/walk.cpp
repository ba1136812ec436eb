#include "vsnmp/walk.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/oid_text.h"
#include "common/status_text.h"

namespace vsnmp::tool {

namespace {

constexpr uint32_t kMaxArc = 0xFFFF;
// How many siblings before an oversized object are asked for, to name the
// rest of a run of them.
constexpr int kRunScan = 16;
// How many levels below the first sibling after the walk's place, along
// its first few arcs, the search for an oversized object goes: an object
// that fits, between two oversized ones in the next table, lies there.
constexpr int kDescendDepth = 2;
constexpr uint32_t kDescendArcs = 2;
// Arcs probed one by one before the search gallops.
constexpr int64_t kLinearProbes = 8;
// Requests one search for an oversized object may make (a third of a
// second against a local agent, snmpd's extend tables take about 1,700);
// past it the search no longer descends, and says that what lies before
// the object it names was not all searched.
constexpr long kSearchBudget = 3000;

SnmpOid Child(const SnmpOid& parent, uint32_t arc) {
  SnmpOid out = parent;
  out.subIds[out.count++] = static_cast<uint16_t>(arc);
  return out;
}

SnmpOid Head(const SnmpOid& oid, uint16_t count) {
  SnmpOid out = oid;
  out.count = count;
  return out;
}

bool TooBig(int32_t status) {
  return status == SNMP_ERR_TOOBIG || status == SNMP_AGENT_ERR_TOOBIG;
}

// The first name after every name under p: p with its last arc one
// higher, climbing a level where that arc is already 65535. False when
// there is none the record can hold.
bool PastSubtree(const SnmpOid& p, SnmpOid* out) {
  SnmpOid q = p;
  while (q.count > 0 && q.subIds[q.count - 1] == kMaxArc) --q.count;
  if (q.count == 0) return false;
  ++q.subIds[q.count - 1];
  *out = q;
  return true;
}

}  // namespace

Walker::Answer Walker::Classify(int32_t status) const {
  if (status == SNMP_OK) {
    const SnmpVarBind& vb = pdu_->varBinds[0];
    // An answer without the binding asked for must never print as an
    // object without a name.
    if (vb.status == SNMP_VB_UNANSWERED) return {Kind::kFailed, SNMP_VB_UNANSWERED};
    if (IsException(vb)) return {Kind::kEnd, SNMP_AGENT_ERR_NOSUCHNAME};
    return {vb.status == SNMP_ERR_WIDENAME ? Kind::kWide : Kind::kObject, status};
  }
  if (status == SNMP_AGENT_ERR_NOSUCHNAME) return {Kind::kEnd, status};
  if (TooBig(status)) return {Kind::kTooBig, status};
  return {Kind::kFailed, status};
}

Walker::Answer Walker::Next(const SnmpOid& name) {
  ++probes_;
  return Classify(client_.GetNext(std::vector<SnmpOid>{name}, pdu_));
}

Walker::Answer Walker::Exact(const SnmpOid& name) {
  return Classify(client_.Get(std::vector<SnmpOid>{name}, pdu_));
}

int Walker::Fail(int32_t status, const SnmpOid& at) {
  const std::string where = " (after " + std::to_string(printer_.printed()) +
                            " objects, at " + OidFormat(at) + ")";
  if (status == SNMP_VB_UNANSWERED) {
    Printer::Message(OidFormat(at) + ": the agent's answer held no value for it" + where);
    return kExitAgentError;
  }
  if (SNMP_IS_AGENT_CLASS(status)) {
    Printer::Plain(Printer::ErrorInPacket(status, true, printer_.Name(at)));
    Printer::Message("walk stopped" + where);
    return kExitAgentError;
  }
  client_.ReportFailure(status, "walk stopped", where);
  return Client::ExitFor(status);
}

void Walker::Skipped(const std::string& text) {
  ++skipped_;
  printer_.Skipped(text);
}

bool Walker::Under(const SnmpOid& name) const {
  if (root_.count > 0) return OidHasPrefix(name, root_);
  // The whole tree, iso's: the record combines the first two arcs as
  // 40 * X + Y, so every name under 1 begins with 40 to 79.
  return name.count > 0 && name.subIds[0] >= 40 && name.subIds[0] < 80;
}

int Walker::Run(const SnmpOid& root) {
  root_ = root;
  SnmpOid cur = root;
  // No object is named 1.0 itself: a GetNext from it finds the first one
  // under 1, 1.0.8802 included.
  if (root.count == 0) cur = Child(root, 40);
  bool fetchCur = false;  // cur itself has not been asked for yet
  bool anyUnder = false;
  for (;;) {
    if (fetchCur) {
      fetchCur = false;
      const Answer a = Exact(cur);
      if (a.kind == Kind::kObject) {
        printer_.Binding(pdu_->varBinds[0]);
      } else if (a.kind == Kind::kTooBig) {
        Skipped(OidFormat(cur) + ": answer larger than 1024 bytes");
      } else if (a.kind == Kind::kFailed) {
        return Fail(a.status, cur);
      }
    }
    const Answer a = Next(cur);
    switch (a.kind) {
      case Kind::kEnd:
        break;
      case Kind::kFailed:
        return Fail(a.status, cur);
      case Kind::kObject: {
        const SnmpVarBind& vb = pdu_->varBinds[0];
        if (!Under(vb.name)) break;
        if (OidOrder(vb.name, cur) <= 0) {
          Printer::Message("the agent answered " + OidFormat(vb.name) + " after " +
                           OidFormat(cur) + ", which does not increase; walk stopped");
          return kExitAgentError;
        }
        printer_.Binding(vb);
        anyUnder = true;
        cur = vb.name;
        continue;
      }
      case Kind::kWide: {
        // The decoder kept the name up to its first arc above 65535: every
        // name under that prefix after cur is as wide, so the whole
        // subtree goes.
        const SnmpOid p = pdu_->varBinds[0].name;
        // Outside the walk's subtree (or with first arcs no record holds):
        // the walk is over.
        if (p.count == 0 || !Under(p)) break;
        SnmpOid q{};
        const bool more = PastSubtree(p, &q);
        Skipped(OidFormat(p) + ": names with an arc above 65535 follow " +
                OidFormat(cur) + " (the library's identifiers hold 16 bits)");
        anyUnder = true;
        if (!more || !Under(q)) break;
        if (OidOrder(q, cur) <= 0) {
          Printer::Message("the agent answered a name under " + OidFormat(p) + " after " +
                           OidFormat(cur) + ", which does not increase; walk stopped");
          return kExitAgentError;
        }
        cur = q;
        fetchCur = true;
        continue;
      }
      case Kind::kTooBig: {
        SnmpOid resume{};
        const int stop = LocateTooBig(cur, &resume);
        if (stop >= 0) return stop;
        anyUnder = true;
        cur = resume;
        continue;
      }
    }
    break;
  }
  // A walk of a single object's name shows that object, as the common
  // tools do.
  if (!anyUnder && skipped_ == 0 && root_.count > 0) {
    const Answer a = Exact(root_);
    if (a.kind == Kind::kObject) {
      printer_.Binding(pdu_->varBinds[0]);
    } else if (a.kind == Kind::kTooBig) {
      Skipped(OidFormat(root_) + ": answer larger than 1024 bytes");
    } else if (a.kind == Kind::kFailed) {
      return Fail(a.status, root_);
    }
  }
  // A value shown cut makes the walk incomplete as a skip does.
  return skipped_ == 0 && printer_.cut() == 0 ? kExitOk : kExitAgentError;
}

int32_t Walker::Leftmost(const SnmpOid& parent, uint32_t lo, int32_t* status) {
  // One by one for the first few arcs, then gallop, then halve: the first
  // probes stay near lo, where the next row of a column usually is and
  // where small index arcs (a string's length) lie, and the last one is
  // 65535. A gallop step can pass over an object that fits between two
  // oversized ones; near lo no step does.
  int64_t bad = static_cast<int64_t>(lo) - 1;
  int64_t good = -1;
  int64_t step = 1;
  for (int64_t v = lo;; v = bad + step) {
    if (v > kMaxArc) v = kMaxArc;
    const Answer a = Next(Child(parent, static_cast<uint32_t>(v)));
    if (a.kind == Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    if (a.kind != Kind::kTooBig) {
      good = v;
      break;
    }
    bad = v;
    if (v == kMaxArc) return -2;
    if (v - lo >= kLinearProbes) step *= 2;
  }
  while (good - bad > 1) {
    const int64_t mid = bad + (good - bad) / 2;
    const Answer a = Next(Child(parent, static_cast<uint32_t>(mid)));
    if (a.kind == Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    if (a.kind == Kind::kTooBig) {
      bad = mid;
    } else {
      good = mid;
    }
  }
  return static_cast<int32_t>(good);
}

int32_t Walker::Narrow(SnmpOid parent, uint32_t lo, int32_t v, SnmpOid* x) {
  // The boundary v says X lies in (parent.(v-1), parent.v]: under
  // parent.(v-1) if anywhere below it, else parent.v itself. At the first
  // arc searched there is nothing before it to descend into.
  *x = Child(parent, static_cast<uint32_t>(v));
  bool below = static_cast<uint32_t>(v) != lo;
  SnmpOid l = below ? Child(parent, static_cast<uint32_t>(v) - 1) : *x;
  while (below && l.count < SNMP_MAX_SUBIDS) {
    int32_t status = SNMP_OK;
    v = Leftmost(l, 0, &status);
    if (v == -1) return status;
    if (v == -2) break;
    *x = Child(l, static_cast<uint32_t>(v));
    below = v != 0;
    if (below) l = Child(l, static_cast<uint32_t>(v) - 1);
  }
  return SNMP_OK;
}

int Walker::Before(const SnmpOid& parent, uint32_t from, int64_t to, int depth, SnmpOid* x,
                   int32_t* status) {
  if (depth < 0 || parent.count + 1 >= SNMP_MAX_SUBIDS) return 0;
  const int64_t end = std::min<int64_t>(to, static_cast<int64_t>(from) + kLinearProbes);
  for (int64_t u = from; u < end; ++u) {
    const int found = Descend(Child(parent, static_cast<uint32_t>(u)), depth, x, status);
    if (found != 0) return found;
  }
  return 0;
}

int Walker::Descend(const SnmpOid& node, int depth, SnmpOid* x, int32_t* status) {
  if (probes_ >= kSearchBudget) {
    searchCut_ = true;
    return 0;
  }
  const int32_t v = Leftmost(node, 0, status);
  if (v == -1) return -1;
  // A child whose GetNext answers too big may still hold, deeper down, an
  // oversized object followed by one that fits: the probes at this level
  // pass over it. The children before the boundary are searched first,
  // nearest first, a few levels down.
  if (depth > 0) {
    const int64_t to = v >= 0 ? static_cast<int64_t>(v) - 1 : static_cast<int64_t>(kDescendArcs);
    const int found = Before(node, 0, to, depth - 1, x, status);
    if (found != 0) return found;
  }
  if (v == 0) {
    // The object is node itself or node.0, the name right after it.
    const Answer a = Exact(node);
    if (a.kind == Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    *x = a.kind == Kind::kTooBig ? node : Child(node, 0);
    return 1;
  }
  if (v > 0) {
    *status = Narrow(node, 0, v, x);
    return *status == SNMP_OK ? 1 : -1;
  }
  return 0;
}

int Walker::LocateTooBig(const SnmpOid& cur, SnmpOid* resume) {
  probes_ = 0;
  searchCut_ = false;
  // The object X after cur is too big. A GetNext from any name in
  // [cur, X) answers too big, and one from X on answers the object after
  // X (which fits unless it too is too big), so X is the first name from
  // which a GetNext is answered. Levels are searched from cur's children
  // outwards: the children, then the later siblings of cur and of each of
  // its ancestors up to the walk's root, each sibling level after the
  // subtree of its first sibling, the nearest place for X. A probe that
  // answers too big may stand before a subtree holding an oversized
  // object and then one that fits: the subtrees before each boundary are
  // searched too, along their first arcs and a few levels down, nearest
  // first, so that object is printed rather than passed over. Past the
  // search's budget the message names the names not all searched.
  for (int level = cur.count + 1; level > root_.count; --level) {
    SnmpOid parent{};
    uint32_t lo = 0;
    if (level == cur.count + 1) {
      if (cur.count >= SNMP_MAX_SUBIDS) continue;
      parent = cur;
    } else {
      parent = Head(cur, static_cast<uint16_t>(level - 1));
      lo = static_cast<uint32_t>(cur.subIds[level - 1]) + 1;
    }
    if (lo > kMaxArc) continue;
    int32_t status = SNMP_OK;
    SnmpOid x{};
    if (level != cur.count + 1 && parent.count + 1 < SNMP_MAX_SUBIDS) {
      const int found = Descend(Child(parent, lo), kDescendDepth, &x, &status);
      if (found < 0) return Fail(status, cur);
      if (found > 0) return Confirm(cur, x, resume);
    }
    const int32_t v = Leftmost(parent, lo, &status);
    if (v == -1) return Fail(status, cur);
    if (v == -2) continue;  // not at this level
    // The siblings before the boundary, as in Descend (the first one has
    // been searched above).
    const int found = Before(parent, lo + 1, static_cast<int64_t>(v) - 1, kDescendDepth - 1, &x,
                             &status);
    if (found < 0) return Fail(status, cur);
    if (found > 0) return Confirm(cur, x, resume);
    status = Narrow(parent, lo, v, &x);
    if (status != SNMP_OK) return Fail(status, cur);
    return Confirm(cur, x, resume);
  }
  // Nothing after cur under the root is answered: either all of it is
  // oversized, or nothing is left and the oversized object lies beyond.
  // A caller that knows more about its subtree decides which.
  if (keepFitted_) return kNothingFound;
  Skipped("whatever lies under " + OidFormat(root_) + " after " + OidFormat(cur) +
          ": the next answer is larger than 1024 bytes (its object may lie outside " +
          OidFormat(root_) + ")");
  return kExitAgentError;
}

int Walker::StepOverTooBig(const SnmpOid& root, const SnmpOid& cur, SnmpOid* resume,
                           bool* fitted, std::vector<SnmpOid>* named) {
  root_ = root;
  keepFitted_ = true;
  fitted_ = false;
  named_ = named;
  const int stop = LocateTooBig(cur, resume);
  *fitted = fitted_;
  keepFitted_ = false;
  named_ = nullptr;
  return stop;
}

int Walker::Confirm(const SnmpOid& cur, const SnmpOid& x, SnmpOid* resume) {
  if (searchCut_) {
    // The object named is one that is too big, but the search gave up
    // looking for others before it, and for objects that fit among them.
    Skipped("whatever else lies between " + OidFormat(cur) + " and " + OidFormat(x) +
            ": the search for answers larger than 1024 bytes stopped after " +
            std::to_string(probes_) + " requests");
  }
  const Answer a = Exact(x);
  if (a.kind == Kind::kFailed) return Fail(a.status, x);
  if (!Under(x)) {
    Skipped("the rest of " + OidFormat(root_) + " after " + OidFormat(cur) +
            ": answers larger than 1024 bytes");
    return kExitAgentError;
  }
  if (a.kind == Kind::kTooBig) {
    // The probes find the last of a run of oversized objects, since a
    // GetNext from any but the last answers too big as well. Rows of one
    // column are the usual run: the siblings just before X are asked for
    // one by one.
    std::vector<SnmpOid> run;
    SnmpOid s = x;
    bool more = false;
    for (int budget = kRunScan; s.subIds[s.count - 1] > 0; --budget) {
      --s.subIds[s.count - 1];
      if (OidOrder(s, cur) <= 0) break;
      if (budget == 0) {
        more = true;
        break;
      }
      const Answer sibling = Exact(s);
      if (sibling.kind == Kind::kFailed) return Fail(sibling.status, s);
      if (sibling.kind != Kind::kTooBig) break;
      run.push_back(s);
    }
    if (more) {
      Skipped("what lies between " + OidFormat(cur) + " and " + OidFormat(s) +
              ": answers larger than 1024 bytes");
    }
    run.insert(run.begin(), x);
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
      Skipped(OidFormat(*it) + ": answer larger than 1024 bytes");
      if (named_ != nullptr) named_->push_back(*it);
    }
  } else if (a.kind == Kind::kObject) {
    // The answer fits after all (it may have shrunk meanwhile).
    if (keepFitted_) {
      fitted_ = true;
    } else {
      printer_.Binding(pdu_->varBinds[0]);
    }
  } else {
    // The probes disagree with each other: an agent whose objects change
    // while it is walked. Whatever lay between is reported, not hidden.
    Skipped("whatever lies between " + OidFormat(cur) + " and " + OidFormat(x) +
            ": answers larger than 1024 bytes");
  }
  *resume = x;
  return -1;
}

}  // namespace vsnmp::tool
