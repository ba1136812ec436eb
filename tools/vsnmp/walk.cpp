#include "vsnmp/walk.h"

#include <string>
#include <vector>

#include "common/status_text.h"

namespace vsnmp::tool {

Probe::Answer ClientProbe::Classify(int32_t status, const tool::Answer& answer) {
  Answer a;
  a.status = status;
  if (status == SNMP_OK) {
    // An answer without the binding asked for must never print as an
    // object without a name.
    if (answer.bindings.empty() || answer.bindings[0].status == SNMP_VB_UNANSWERED) {
      a.kind = Kind::kFailed;
      a.status = SNMP_VB_UNANSWERED;
      return a;
    }
    // An exception value: the object is missing (noSuchObject,
    // noSuchInstance) or nothing follows (endOfMibView), as a version-1
    // agent's noSuchName says.
    if (BoundIsException(answer.bindings[0])) {
      a.kind = Kind::kEnd;
      a.status = SNMP_AGENT_ERR_NOSUCHNAME;
      a.binding = answer.bindings[0];
      return a;
    }
    a.kind = Kind::kObject;
    a.binding = answer.bindings[0];
    return a;
  }
  if (status == SNMP_AGENT_ERR_NOSUCHNAME) {
    a.kind = Kind::kEnd;
  } else if (TooBig(status)) {
    a.kind = Kind::kTooBig;
  } else {
    a.kind = Kind::kFailed;
  }
  return a;
}

Probe::Answer ClientProbe::Next(const Oid& name) {
  tool::Answer answer;
  const int32_t status = client_.GetNext({name}, &answer);
  return Classify(status, answer);
}

Probe::Answer ClientProbe::Exact(const Oid& name) {
  tool::Answer answer;
  const int32_t status = client_.Get({name}, &answer);
  return Classify(status, answer);
}

int Walker::Fail(int32_t status, const Oid& at) {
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

void Walker::Skipped(const Skip& skip) {
  ++skipped_;
  printer_.Skipped(skip);
}

int Walker::StepOver(Oid* cur) {
  const OversizeSearch::Outcome o = search_.StepOver(root_, *cur);
  switch (o.kind) {
    case OversizeSearch::Outcome::Kind::kFailed:
      return Fail(o.status, o.at);
    case OversizeSearch::Outcome::Kind::kNothingFound:
      Skipped(Skip{SkipKind::kRest, root_, *cur, 0});
      return kExitAgentError;
    case OversizeSearch::Outcome::Kind::kGiveUp:
      return kExitAgentError;
    case OversizeSearch::Outcome::Kind::kResume:
      break;
  }
  if (o.fitted) printer_.Binding(*o.fitted);
  *cur = o.resume;
  return -1;
}

int Walker::Bulk(Oid* cur, bool* any, bool* tooBig) {
  *tooBig = false;
  Answer answer;
  for (uint32_t repetitions = repetitions_;;) {
    const int32_t status = client_.Bulk({*cur}, 0, repetitions, &answer);
    if (TooBig(status)) {
      // Fewer rows, down to one; one too big is a GetNext's too big.
      if (repetitions == 1) {
        *tooBig = true;
        return -1;
      }
      repetitions /= 2;
      continue;
    }
    if (status != SNMP_OK) return Fail(status, *cur);
    break;
  }
  if (answer.bindings.empty()) return 0;
  for (const Bound& b : answer.bindings) {
    if (!OidHasPrefix(b.name, root_)) return 0;
    if (BoundIsException(b)) {
      if (b.status == VSNMP_POLL_ENDOFMIBVIEW) {
        printer_.Binding(b);
        *any = true;
      }
      return 0;
    }
    if (b.name <= *cur) {
      Printer::Message("the agent answered " + OidFormat(b.name) + " after " + OidFormat(*cur) +
                       ", which does not increase; walk stopped");
      return kExitAgentError;
    }
    printer_.Binding(b);
    *any = true;
    *cur = b.name;
  }
  return -1;
}

int Walker::Run(const Oid& root) {
  root_ = root;
  Oid cur = root;
  // The whole tree, iso's (root 1): no object is named 1.0 itself, so a
  // GetNext from it finds the first one under 1, 1.0.8802 included.
  if (root.size() == 1) cur.push_back(0);
  bool anyUnder = false;
  for (;;) {
    if (repetitions_ != 0) {
      bool tooBig = false;
      const int stop = Bulk(&cur, &anyUnder, &tooBig);
      if (stop == 0) break;
      if (stop > 0) return stop;
      if (!tooBig) continue;
      const int over = StepOver(&cur);
      if (over >= 0) return over;
      anyUnder = true;
      continue;
    }
    const Probe::Answer a = probe_.Next(cur);
    if (a.kind == Probe::Kind::kEnd) {
      // The end of the agent's view inside the subtree: net-snmp's walks
      // print it as the last line, in SNMPv2c.
      if (client_.v2c() && a.binding.status == VSNMP_POLL_ENDOFMIBVIEW &&
          OidHasPrefix(a.binding.name, root_)) {
        printer_.Binding(a.binding);
        anyUnder = true;
      }
      break;
    }
    if (a.kind == Probe::Kind::kFailed) return Fail(a.status, cur);
    if (a.kind == Probe::Kind::kTooBig) {
      const int over = StepOver(&cur);
      if (over >= 0) return over;
      anyUnder = true;
      continue;
    }
    const Bound& b = a.binding;
    if (!OidHasPrefix(b.name, root_)) break;
    if (b.name <= cur) {
      Printer::Message("the agent answered " + OidFormat(b.name) + " after " + OidFormat(cur) +
                       ", which does not increase; walk stopped");
      return kExitAgentError;
    }
    printer_.Binding(b);
    anyUnder = true;
    cur = b.name;
  }
  // A walk of a single object's name shows that object, as the common
  // tools do.
  if (!anyUnder && skipped_ == 0 && root_.size() > 1) {
    const Probe::Answer a = probe_.Exact(root_);
    if (a.kind == Probe::Kind::kObject) {
      printer_.Binding(a.binding);
    } else if (a.kind == Probe::Kind::kTooBig) {
      Skipped(Skip{SkipKind::kObject, root_, {}, 0});
    } else if (a.kind == Probe::Kind::kFailed) {
      return Fail(a.status, root_);
    }
  }
  return skipped_ == 0 && printer_.cut() == 0 ? kExitOk : kExitAgentError;
}

}  // namespace vsnmp::tool
