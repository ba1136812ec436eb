// The walk: GetNext (walk) or GetBulk (bulkwalk) from a root until the
// answers leave its subtree, with every object printed as it arrives.
//
// Where the agent answers tooBig for the next object even asked alone (an
// SNMPv1 agent's limit), the oversize search (oversize_search.h) names
// that object and the walk goes on after it; each skip is reported on
// standard error and makes the walk's exit status 1. A name that does not
// increase ends the walk with a message that names it.
#ifndef VANTSNMP_TOOLS_VSNMP_WALK_H
#define VANTSNMP_TOOLS_VSNMP_WALK_H

#include <cstdint>

#include "common/oid_text.h"
#include "vsnmp/client.h"
#include "vsnmp/output.h"
#include "vsnmp/oversize_search.h"

namespace vsnmp::tool {

// The search's probes on a Client: a GetNext or Get of one name alone.
class ClientProbe final : public Probe {
 public:
  explicit ClientProbe(Client& client) : client_(client) {}
  Answer Next(const Oid& name) override;
  Answer Exact(const Oid& name) override;
  // How a request's status and answer read for the search.
  static Answer Classify(int32_t status, const tool::Answer& answer);

 private:
  Client& client_;
};

class Walker {
 public:
  // repetitions: 0 for a walk by GetNext, else a GetBulk's max-repetitions.
  Walker(Client& client, Printer& printer, uint32_t repetitions = 0)
      : client_(client), printer_(printer), probe_(client),
        search_(probe_, [this](const Skip& s) { Skipped(s); }), repetitions_(repetitions) {}

  // Walks the subtree under root, the whole tree (all under 1) for the
  // root 1; returns the exit status.
  int Run(const Oid& root);

  long skipped() const { return skipped_; }

 private:
  // The GetNext from cur answered too big: -1 to go on from *cur, or the
  // exit status.
  int StepOver(Oid* cur);
  // One GetBulk from *cur: -1 to go on, 0 at the subtree's end, or the exit
  // status; *tooBig when even one repetition was too big.
  int Bulk(Oid* cur, bool* any, bool* tooBig);
  int Fail(int32_t status, const Oid& at);
  void Skipped(const Skip& skip);

  Client& client_;
  Printer& printer_;
  ClientProbe probe_;
  OversizeSearch search_;
  uint32_t repetitions_;
  Oid root_;
  long skipped_ = 0;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_WALK_H
