// The walk: GetNext from a root until the answers leave its subtree, with
// every object printed as it arrives.
//
// The library's identifiers hold 16 bits per arc and its messages 1024
// bytes. Where the agent's next object cannot be held, the walk never
// prints a cut name as the agent's and never loops: with the decoder's
// wide-arc marks it learns the smallest subtree whose names it cannot
// hold, skips past it (a Get picks up the object right after it, which a
// GetNext from there would pass over), and for an answer too large to
// receive it finds the object's name with further GetNext probes and steps
// over that one object. Each skip is reported on standard error and makes
// the walk's exit status 1. A name that does not increase for any other
// reason ends the walk with a message that names it.
#ifndef VANTSNMP_TOOLS_VSNMP_WALK_H
#define VANTSNMP_TOOLS_VSNMP_WALK_H

#include <vector>

#include <vantsnmp.h>
#include "vsnmp/client.h"
#include "vsnmp/output.h"

namespace vsnmp::tool {

class Walker {
 public:
  // pdu is the record every request uses.
  Walker(Client& client, Printer& printer, SnmpPdu* pdu)
      : client_(client), printer_(printer), pdu_(pdu) {}

  // Walks the subtree under root, the whole tree (all under 1) for an
  // empty root; returns the exit status.
  int Run(const SnmpOid& root);

  // For a caller walking a subtree of its own, such as a table's column:
  // the GetNext from cur under root answered too big. Names and skips the
  // oversized objects after cur as the walk does, their names added to
  // *named. Returns -1 to go on from *resume (with *fitted true when the
  // record's first binding holds resume's object after all), or the exit
  // status to give up the subtree with, or kNothingFound, with nothing
  // said, when no name under root after cur is answered: the rest of the
  // subtree is oversized, or empty with an oversized object after it.
  static constexpr int kNothingFound = -3;
  int StepOverTooBig(const SnmpOid& root, const SnmpOid& cur, SnmpOid* resume, bool* fitted,
                     std::vector<SnmpOid>* named);

  long skipped() const { return skipped_; }

 private:
  enum class Kind { kObject, kWide, kTooBig, kEnd, kFailed };
  struct Answer {
    Kind kind;
    int32_t status;
  };

  // One GetNext or Get of name; the answer's binding is pdu_->varBinds[0].
  Answer Next(const SnmpOid& name);
  Answer Exact(const SnmpOid& name);
  Answer Classify(int32_t status) const;

  // GetNext from cur answered too big: the name of that object, found by
  // probing. Returns the exit status to stop with, or -1 to go on from
  // *resume (which then must not be printed again).
  int LocateTooBig(const SnmpOid& cur, SnmpOid* resume);
  // The smallest v in [lo, 65535] whose GetNext from parent.v does not
  // answer too big, as far as probes near lo and then halving find it; -2
  // when none does, -1 on a failed request (*status then holds it).
  int32_t Leftmost(const SnmpOid& parent, uint32_t lo, int32_t* status);
  // From a boundary v found at parent (searched from lo), the name of the
  // too-big object into *x; a failed request's status otherwise.
  int32_t Narrow(SnmpOid parent, uint32_t lo, int32_t v, SnmpOid* x);
  // The too-big object under node, searched at node's children and, where
  // none answers, depth levels further down its first children: 1 with
  // its name in *x, 0 when not found, -1 on a failed request (*status).
  int Descend(const SnmpOid& node, int depth, SnmpOid* x, int32_t* status);
  // Descend into parent.u for u in [from, to), the first few of them.
  int Before(const SnmpOid& parent, uint32_t from, int64_t to, int depth, SnmpOid* x,
             int32_t* status);
  // Steps over X, which the probes name as the too-big object.
  int Confirm(const SnmpOid& cur, const SnmpOid& x, SnmpOid* resume);

  int Fail(int32_t status, const SnmpOid& at);
  // Whether name lies in the walk's subtree.
  bool Under(const SnmpOid& name) const;
  void Skipped(const std::string& text);

  Client& client_;
  Printer& printer_;
  SnmpPdu* pdu_;
  SnmpOid root_{};
  long skipped_ = 0;
  // Set by StepOverTooBig: an object that fits after all is left in the
  // record for the caller, not printed; named objects are collected.
  long probes_ = 0;        // requests of the search under way
  bool searchCut_ = false;  // it stopped descending for its budget
  bool keepFitted_ = false;
  bool fitted_ = false;
  std::vector<SnmpOid>* named_ = nullptr;
};

}  // namespace vsnmp::tool

#endif  // VANTSNMP_TOOLS_VSNMP_WALK_H
