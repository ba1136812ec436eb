// Where each column of a walk has got to: the name its next GetNext asks
// (the column's root until its first answer), which columns are still
// walking or were given up, how many go in one request, and what the walk
// has spent against its limits. Names are sub-identifiers, as asked.
#ifndef VANTSNMP_POLL_WALK_CURSORS_H
#define VANTSNMP_POLL_WALK_CURSORS_H

#include <bitset>
#include <cstdint>
#include <vector>

#include "frame/vantsnmp.h"
#include "poll/request_encoder.h"
#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

// Sub-identifiers of every column's cursor of one walk together: room for
// 24 a column (a table column's names take 10 to 15), at least 512; a
// column whose next name does not fit beside the others' is given up.
constexpr uint32_t kWalkArcsPerColumn = 24;
constexpr uint32_t kWalkCursorArcs = 512;
constexpr uint32_t kWalkMaxCursorArcs = VSNMP_POLL_MAX_COLUMNS * kWalkArcsPerColumn;
// Columns one SNMPv1 request asks: the bindings of the library's record.
constexpr uint32_t kWalkColumnsPerGetNext = SNMP_MAX_VARBINDS;

using ColumnSet = std::bitset<VSNMP_POLL_MAX_COLUMNS>;

struct WalkCursors {
  ColumnSet active;   // columns still walking
  ColumnSet fresh;    // columns still at their root
  ColumnSet skipped;  // columns given up
  uint8_t window = 0;    // columns per request
  uint8_t inRequest = 0; // columns in the request in flight
  uint8_t next = 0;      // the column the next request's choice starts at
  uint16_t repetitions = 0;  // a GetBulk's max-repetitions, halved on tooBig
  uint8_t column[VSNMP_POLL_MAX_COLUMNS] = {};
  uint16_t offset[VSNMP_POLL_MAX_COLUMNS] = {};
  uint16_t count[VSNMP_POLL_MAX_COLUMNS] = {};
  uint32_t used = 0;
  // Spent against the walk's limits.
  uint32_t requests = 0;
  uint32_t bindings = 0;
  uint32_t started = 0;  // tick
  // Sized by WalkBegin for the walk's columns; a block keeps its room for
  // the walks after, so only a block's first walk of more columns than
  // before allocates.
  std::vector<uint32_t> arcs;
};

// A walk of columns names, every column at its root; repetitions is what a
// GetBulk asks of each column (0 for a walk by GetNext, which asks at most
// kWalkColumnsPerGetNext columns a request). May throw std::bad_alloc
// when the block must grow.
void WalkBegin(WalkCursors& w, uint32_t columns, uint32_t repetitions, uint32_t now);

// The first 32 columns given up, as a result reports them.
uint32_t WalkSkippedMask(const WalkCursors& w);

// A GetBulk's max-repetitions for the columns of the request: the walk's,
// no more than the bindings an answer may hold allow, and at least 1.
uint32_t WalkRepetitions(const WalkCursors& w);

// The columns of the next request: `window` of those still walking, in
// turn from the one after the last request's, so that every request is
// full while more columns walk than one takes (22 columns by GetNext: six
// requests a row of steps and the end, not ten). Returns how many (0 when
// the walk is over).
uint32_t WalkSelect(WalkCursors& w);

// The answer did not fit (tooBig, or larger than the poller reads): a
// GetBulk asks half the repetitions next time, down to one; then (and by
// GetNext at once) half the columns of the last request, and a column that
// was asked alone is given up. The one rule for every case.
void WalkNarrow(WalkCursors& w);

// The names of the request in flight; roots[c] is column c's root.
uint32_t WalkRequestNames(const WalkCursors& w, const NameView* roots, NameView* names);

// Column's cursor moves to subIds[0, count). False when it does not fit
// beside the other columns' cursors (the caller gives the column up).
bool WalkCursorSet(WalkCursors& w, uint32_t column, const uint32_t* subIds, uint32_t count);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_WALK_CURSORS_H
