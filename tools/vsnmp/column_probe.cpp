#include "vsnmp/column_probe.h"

#include <algorithm>
#include <utility>

#include <vantsnmp.h>

namespace vsnmp::tool {
namespace {

bool Under(const Arcs& prefix, const uint32_t* name, uint32_t count) {
  return count > prefix.size() && std::equal(prefix.begin(), prefix.end(), name);
}

}  // namespace

ColumnProbe::ColumnProbe(Arcs root) : root_(std::move(root)), prefix_(root_), query_(root_) {
  // The entry's children are asked as root.1.c+1: room for two arcs more.
  if (root_.size() < 2 || root_.size() + 2 > VSNMP_POLL_MAX_ARCS) state_ = State::kWhole;
}

void ColumnProbe::Answer(bool found, const uint32_t* name, uint32_t count) {
  if (Done()) return;
  if (!found || !Under(prefix_, name, count)) return EndOfChildren();
  const size_t depth = prefix_.size();
  // An instance right under the prefix is not in any child's subtree: the
  // walk of the children would miss it.
  if (count == depth + 1) {
    state_ = State::kWhole;
    return;
  }
  const uint32_t child = name[depth];
  // GetNext of prefix.(last + 1) answered below it: an agent that does not
  // go forward is not followed round.
  if (!children_.empty() && child <= children_.back()) {
    state_ = State::kWhole;
    return;
  }
  if (prefix_ == root_ && children_.empty() && child == 1 && count >= depth + 3) {
    entryColumn_ = name[depth + 1];
    entryColumnKnown_ = true;
  }
  children_.push_back(child);
  if (children_.size() > VSNMP_POLL_MAX_COLUMNS) {
    state_ = State::kWhole;
    return;
  }
  if (child == UINT32_MAX) return EndOfChildren();
  query_ = prefix_;
  query_.push_back(child + 1);
}

void ColumnProbe::EndOfChildren() {
  if (prefix_ == root_ && children_.size() == 1 && children_[0] == 1 && entryColumnKnown_) {
    // A table: its entry's first column is known from the first answer.
    prefix_.push_back(1);
    children_.assign(1, entryColumn_);
    if (entryColumn_ == UINT32_MAX) {
      state_ = State::kColumns;
      return;
    }
    query_ = prefix_;
    query_.push_back(entryColumn_ + 1);
    return;
  }
  state_ = children_.empty() ? State::kWhole : State::kColumns;
}

std::vector<Arcs> ColumnProbe::Columns() const {
  std::vector<Arcs> columns;
  if (state_ != State::kColumns) {
    columns.push_back(root_);
    return columns;
  }
  for (const uint32_t child : children_) {
    columns.push_back(prefix_);
    columns.back().push_back(child);
  }
  return columns;
}

}  // namespace vsnmp::tool
