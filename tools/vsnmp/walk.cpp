#include "vsnmp/walk.h"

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
    const int32_t mark = pdu_->varBinds[0].status;
    return {mark == SNMP_ERR_WIDENAME ? Kind::kWide : Kind::kObject, status};
  }
  if (status == SNMP_AGENT_ERR_NOSUCHNAME) return {Kind::kEnd, status};
  if (TooBig(status)) return {Kind::kTooBig, status};
  return {Kind::kFailed, status};
}

Walker::Answer Walker::Next(const SnmpOid& name) {
  return Classify(client_.GetNext(std::vector<SnmpOid>{name}, pdu_));
}

Walker::Answer Walker::Exact(const SnmpOid& name) {
  return Classify(client_.Get(std::vector<SnmpOid>{name}, pdu_));
}

int Walker::Fail(int32_t status, const SnmpOid& at) {
  const std::string where = " (after " + std::to_string(printer_.printed()) +
                            " objects, at " + OidFormat(at) + ")";
  if (SNMP_IS_AGENT_CLASS(status)) {
    Printer::Message("the agent answered " + StatusText(status) + where);
    return kExitAgentError;
  }
  Printer::Message(client_.FailureText(status) + where);
  return Client::ExitFor(status);
}

void Walker::Skipped(const std::string& text) {
  ++skipped_;
  Printer::Message("skipped " + text);
}

int Walker::Run(const SnmpOid& root) {
  root_ = root;
  SnmpOid cur = root;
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
        if (!OidHasPrefix(vb.name, root_)) break;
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
        if (p.count == 0 || !OidHasPrefix(p, root_)) break;
        SnmpOid q{};
        const bool more = PastSubtree(p, &q);
        Skipped(OidFormat(p) + ": names with an arc above 65535 follow " +
                OidFormat(cur) + " (the library's identifiers hold 16 bits)");
        anyUnder = true;
        if (!more || !OidHasPrefix(q, root_)) break;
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
  if (!anyUnder && skipped_ == 0) {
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
  // Gallop from lo, then halve: the first probes stay near lo, where the
  // next row of a column usually is, and the last one is 65535.
  int64_t bad = static_cast<int64_t>(lo) - 1;
  int64_t good = -1;
  int64_t step = 1;
  for (int64_t v = lo;; v = bad + step, step *= 2) {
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

int Walker::LocateTooBig(const SnmpOid& cur, SnmpOid* resume) {
  // The object X after cur is too big. A GetNext from any name in
  // [cur, X) answers too big, and one from X on answers the object after
  // X (which fits unless it too is too big), so X is the first name from
  // which a GetNext is answered. Levels are searched from cur's children
  // outwards: the children, then the later siblings of cur and of each of
  // its ancestors up to the walk's root, each sibling level after the
  // subtree of its first sibling, the nearest place for X. This finds X
  // exactly when oversized objects stand alone; several close together
  // in neighbouring subtrees can make the probes pass over objects
  // between them.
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
      const SnmpOid first = Child(parent, lo);
      const int32_t v = Leftmost(first, 0, &status);
      if (v == -1) return Fail(status, cur);
      if (v >= 0) {
        status = Narrow(first, 0, v, &x);
        if (status != SNMP_OK) return Fail(status, cur);
        return Confirm(cur, x, resume);
      }
    }
    const int32_t v = Leftmost(parent, lo, &status);
    if (v == -1) return Fail(status, cur);
    if (v == -2) continue;  // not at this level
    status = Narrow(parent, lo, v, &x);
    if (status != SNMP_OK) return Fail(status, cur);
    return Confirm(cur, x, resume);
  }
  // Nothing after cur under the root is answered: either all of it is
  // oversized, or nothing is left and the oversized object lies beyond.
  Skipped("whatever lies under " + OidFormat(root_) + " after " + OidFormat(cur) +
          ": the next answer is larger than 1024 bytes (its object may lie outside " +
          OidFormat(root_) + ")");
  return kExitAgentError;
}

int Walker::Confirm(const SnmpOid& cur, const SnmpOid& x, SnmpOid* resume) {
  const Answer a = Exact(x);
  if (a.kind == Kind::kFailed) return Fail(a.status, x);
  if (!OidHasPrefix(x, root_)) {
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
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
      Skipped(OidFormat(*it) + ": answer larger than 1024 bytes");
    }
    Skipped(OidFormat(x) + ": answer larger than 1024 bytes");
  } else if (a.kind == Kind::kObject) {
    // The answer fits after all (it may have shrunk meanwhile).
    printer_.Binding(pdu_->varBinds[0]);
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
