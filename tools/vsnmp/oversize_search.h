// The search for the objects an agent answers tooBig for, even asked
// alone (an SNMPv1 agent, or one with a small message limit), shared by
// walk and table.
//
// A GetNext whose answer is too big says nothing of the name that would
// have come: the search finds it with further GetNext probes and steps
// over that one object, so a walk goes on after it rather than stopping
// or passing over the objects that fit around it. It asks the agent
// through a Probe, one name at a time, and hands its skips out as data.
#ifndef VANTSNMP_TOOLS_VSNMP_OVERSIZE_SEARCH_H
#define VANTSNMP_TOOLS_VSNMP_OVERSIZE_SEARCH_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/oid_text.h"
#include "vsnmp/binding.h"
#include "vsnmp/output.h"

namespace vsnmp::tool {

// What the search asks of an agent: a GetNext or a Get of one name.
class Probe {
 public:
  enum class Kind { kObject, kTooBig, kEnd, kFailed };
  struct Answer {
    Kind kind = Kind::kFailed;
    int32_t status = SNMP_OK;
    Bound binding;  // kObject: the object answered
  };
  virtual Answer Next(const Oid& name) = 0;
  virtual Answer Exact(const Oid& name) = 0;

 protected:
  ~Probe() = default;
};

class OversizeSearch {
 public:
  struct Outcome {
    enum class Kind {
      kResume,        // go on from resume, which is not to be printed again
      kNothingFound,  // nothing under root after cur is answered (said nothing)
      kGiveUp,        // the rest of root cannot be read; a skip said so
      kFailed,        // a request failed: status, at
    };
    Kind kind = Kind::kNothingFound;
    Oid resume;
    // kResume: the object at resume, when it fits after all (it may have
    // shrunk meanwhile); the caller shows it.
    std::optional<Bound> fitted;
    // The objects named as too big, in name order (each also a skip).
    std::vector<Oid> tooBig;
    int32_t status = SNMP_OK;
    Oid at;
  };

  OversizeSearch(Probe& probe, std::function<void(const Skip&)> skipped)
      : probe_(probe), skipped_(std::move(skipped)) {}

  // The GetNext from cur, under root, was answered too big.
  Outcome StepOver(const Oid& root, const Oid& cur);

 private:
  Probe::Answer Next(const Oid& name);
  // The smallest v in [lo, 2^32 - 1] whose GetNext from parent.v does not
  // answer too big, as far as probes near lo and then halving find it; -2
  // when none does, -1 on a failed request (*status then holds it).
  int64_t Leftmost(const Oid& parent, uint64_t lo, int32_t* status);
  // From a boundary v found at parent (searched from lo), the name of the
  // too-big object into *x; a failed request's status otherwise.
  int32_t Narrow(Oid parent, uint64_t lo, int64_t v, Oid* x);
  // The too-big object under node, searched at node's children and, where
  // none answers, depth levels further down its first children: 1 with
  // its name in *x, 0 when not found, -1 on a failed request (*status).
  int Descend(const Oid& node, int depth, Oid* x, int32_t* status);
  // Descend into parent.u for u in [from, to), the first few of them.
  int Before(const Oid& parent, uint64_t from, int64_t to, int depth, Oid* x, int32_t* status);
  // Steps over x, which the probes name as the too-big object.
  void Confirm(const Oid& cur, const Oid& x, Outcome* out);
  void Failed(int32_t status, const Oid& at, Outcome* out);

  Probe& probe_;
  std::function<void(const Skip&)> skipped_;
  Oid root_;
  long probes_ = 0;         // requests of the search under way
  bool searchCut_ = false;  // it stopped descending for its budget
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_OVERSIZE_SEARCH_H
