#include "vsnmp/oversize_search.h"

#include <algorithm>

namespace vsnmp::tool {

namespace {

constexpr int64_t kMaxArc = 0xFFFFFFFFll;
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

Oid Child(const Oid& parent, uint64_t arc) {
  Oid out = parent;
  out.push_back(static_cast<uint32_t>(arc));
  return out;
}

Oid Head(const Oid& oid, size_t count) { return Oid(oid.begin(), oid.begin() + count); }

}  // namespace

Probe::Answer OversizeSearch::Next(const Oid& name) {
  ++probes_;
  return probe_.Next(name);
}

void OversizeSearch::Failed(int32_t status, const Oid& at, Outcome* out) {
  out->kind = Outcome::Kind::kFailed;
  out->status = status;
  out->at = at;
}

int64_t OversizeSearch::Leftmost(const Oid& parent, uint64_t lo, int32_t* status) {
  // One by one for the first few arcs, then gallop, then halve: the first
  // probes stay near lo, where the next row of a column usually is and
  // where small index arcs (a string's length) lie, and the last one is
  // the largest arc. A gallop step can pass over an object that fits
  // between two oversized ones; near lo no step does.
  int64_t bad = static_cast<int64_t>(lo) - 1;
  int64_t good = -1;
  int64_t step = 1;
  for (int64_t v = static_cast<int64_t>(lo);; v = bad + step) {
    if (v > kMaxArc) v = kMaxArc;
    const Probe::Answer a = Next(Child(parent, static_cast<uint64_t>(v)));
    if (a.kind == Probe::Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    if (a.kind != Probe::Kind::kTooBig) {
      good = v;
      break;
    }
    bad = v;
    if (v == kMaxArc) return -2;
    if (v - static_cast<int64_t>(lo) >= kLinearProbes) step *= 2;
  }
  while (good - bad > 1) {
    const int64_t mid = bad + (good - bad) / 2;
    const Probe::Answer a = Next(Child(parent, static_cast<uint64_t>(mid)));
    if (a.kind == Probe::Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    if (a.kind == Probe::Kind::kTooBig) {
      bad = mid;
    } else {
      good = mid;
    }
  }
  return good;
}

int32_t OversizeSearch::Narrow(Oid parent, uint64_t lo, int64_t v, Oid* x) {
  // The boundary v says X lies in (parent.(v-1), parent.v]: under
  // parent.(v-1) if anywhere below it, else parent.v itself. At the first
  // arc searched there is nothing before it to descend into.
  *x = Child(parent, static_cast<uint64_t>(v));
  bool below = static_cast<uint64_t>(v) != lo;
  Oid l = below ? Child(parent, static_cast<uint64_t>(v) - 1) : *x;
  while (below && l.size() < kOidMaxArcs) {
    int32_t status = SNMP_OK;
    v = Leftmost(l, 0, &status);
    if (v == -1) return status;
    if (v == -2) break;
    *x = Child(l, static_cast<uint64_t>(v));
    below = v != 0;
    if (below) l = Child(l, static_cast<uint64_t>(v) - 1);
  }
  return SNMP_OK;
}

int OversizeSearch::Before(const Oid& parent, uint64_t from, int64_t to, int depth, Oid* x,
                           int32_t* status) {
  if (depth < 0 || parent.size() + 1 >= kOidMaxArcs) return 0;
  const int64_t end = std::min<int64_t>(to, static_cast<int64_t>(from) + kLinearProbes);
  for (int64_t u = static_cast<int64_t>(from); u < end; ++u) {
    const int found = Descend(Child(parent, static_cast<uint64_t>(u)), depth, x, status);
    if (found != 0) return found;
  }
  return 0;
}

int OversizeSearch::Descend(const Oid& node, int depth, Oid* x, int32_t* status) {
  if (probes_ >= kSearchBudget) {
    searchCut_ = true;
    return 0;
  }
  const int64_t v = Leftmost(node, 0, status);
  if (v == -1) return -1;
  // A child whose GetNext answers too big may still hold, deeper down, an
  // oversized object followed by one that fits: the probes at this level
  // pass over it. The children before the boundary are searched first,
  // nearest first, a few levels down.
  if (depth > 0) {
    const int64_t to = v >= 0 ? v - 1 : static_cast<int64_t>(kDescendArcs);
    const int found = Before(node, 0, to, depth - 1, x, status);
    if (found != 0) return found;
  }
  if (v == 0) {
    // The object is node itself or node.0, the name right after it.
    const Probe::Answer a = probe_.Exact(node);
    if (a.kind == Probe::Kind::kFailed) {
      *status = a.status;
      return -1;
    }
    *x = a.kind == Probe::Kind::kTooBig ? node : Child(node, 0);
    return 1;
  }
  if (v > 0) {
    *status = Narrow(node, 0, v, x);
    return *status == SNMP_OK ? 1 : -1;
  }
  return 0;
}

OversizeSearch::Outcome OversizeSearch::StepOver(const Oid& root, const Oid& cur) {
  root_ = root;
  probes_ = 0;
  searchCut_ = false;
  Outcome out;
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
  // search's budget a skip names the names not all searched.
  for (size_t level = cur.size() + 1; level > root_.size(); --level) {
    Oid parent;
    uint64_t lo = 0;
    if (level == cur.size() + 1) {
      if (cur.size() >= kOidMaxArcs) continue;
      parent = cur;
    } else {
      parent = Head(cur, level - 1);
      lo = static_cast<uint64_t>(cur[level - 1]) + 1;
    }
    if (lo > static_cast<uint64_t>(kMaxArc)) continue;
    int32_t status = SNMP_OK;
    Oid x;
    if (level != cur.size() + 1 && parent.size() + 1 < kOidMaxArcs) {
      const int found = Descend(Child(parent, lo), kDescendDepth, &x, &status);
      if (found < 0) return Failed(status, cur, &out), out;
      if (found > 0) return Confirm(cur, x, &out), out;
    }
    const int64_t v = Leftmost(parent, lo, &status);
    if (v == -1) return Failed(status, cur, &out), out;
    if (v == -2) continue;  // not at this level
    // The siblings before the boundary, as in Descend (the first one has
    // been searched above).
    const int found = Before(parent, lo + 1, v - 1, kDescendDepth - 1, &x, &status);
    if (found < 0) return Failed(status, cur, &out), out;
    if (found > 0) return Confirm(cur, x, &out), out;
    status = Narrow(parent, lo, v, &x);
    if (status != SNMP_OK) return Failed(status, cur, &out), out;
    Confirm(cur, x, &out);
    return out;
  }
  // Nothing after cur under the root is answered: either all of it is
  // oversized, or nothing is left and the oversized object lies beyond.
  // The caller, who knows more about its subtree, decides which.
  out.kind = Outcome::Kind::kNothingFound;
  return out;
}

void OversizeSearch::Confirm(const Oid& cur, const Oid& x, Outcome* out) {
  if (searchCut_) {
    // The object named is one that is too big, but the search gave up
    // looking for others before it, and for objects that fit among them.
    skipped_(Skip{SkipKind::kSearchCut, cur, x, probes_});
  }
  const Probe::Answer a = probe_.Exact(x);
  if (a.kind == Probe::Kind::kFailed) return Failed(a.status, x, out);
  if (!OidHasPrefix(x, root_)) {
    skipped_(Skip{SkipKind::kRest, root_, cur, 0});
    out->kind = Outcome::Kind::kGiveUp;
    return;
  }
  if (a.kind == Probe::Kind::kTooBig) {
    // The probes find the last of a run of oversized objects, since a
    // GetNext from any but the last answers too big as well. Rows of one
    // column are the usual run: the siblings just before X are asked for
    // one by one.
    std::vector<Oid> run;
    Oid s = x;
    bool more = false;
    for (int budget = kRunScan; s.back() > 0; --budget) {
      --s.back();
      if (s <= cur) break;
      if (budget == 0) {
        more = true;
        break;
      }
      const Probe::Answer sibling = probe_.Exact(s);
      if (sibling.kind == Probe::Kind::kFailed) return Failed(sibling.status, s, out);
      if (sibling.kind != Probe::Kind::kTooBig) break;
      run.push_back(s);
    }
    if (more) skipped_(Skip{SkipKind::kBetween, cur, s, 0});
    run.insert(run.begin(), x);
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
      skipped_(Skip{SkipKind::kObject, *it, {}, 0});
      out->tooBig.push_back(*it);
    }
  } else if (a.kind == Probe::Kind::kObject) {
    out->fitted = a.binding;
  } else {
    // The probes disagree with each other: an agent whose objects change
    // while it is walked. Whatever lay between is reported, not hidden.
    skipped_(Skip{SkipKind::kBetween, cur, x, 0});
  }
  out->kind = Outcome::Kind::kResume;
  out->resume = x;
}

}  // namespace vsnmp::tool
