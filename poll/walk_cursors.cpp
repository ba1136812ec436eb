#include "poll/walk_cursors.h"

#include <cstring>

namespace vsnmp::poll {

void WalkBegin(WalkCursors& w, uint32_t columns, uint32_t repetitions, uint32_t now) {
  w.repetitions = static_cast<uint16_t>(repetitions);
  w.active = columns >= 32 ? ~0u : (1u << columns) - 1u;
  w.fresh = w.active;
  w.skipped = 0;
  w.window = static_cast<uint8_t>(columns);
  w.inRequest = 0;
  w.used = 0;
  w.requests = 0;
  w.bindings = 0;
  w.started = now;
}

uint32_t WalkSelect(WalkCursors& w) {
  w.inRequest = 0;
  for (uint32_t c = 0; c < VSNMP_POLL_MAX_NAMES && w.inRequest < w.window; ++c) {
    if ((w.active >> c) & 1u) w.column[w.inRequest++] = static_cast<uint8_t>(c);
  }
  return w.inRequest;
}

uint32_t WalkRepetitions(const WalkCursors& w) {
  const uint32_t room = w.inRequest == 0 ? 1 : VSNMP_POLL_MAX_BINDINGS / w.inRequest;
  const uint32_t r = w.repetitions < room ? w.repetitions : room;
  return r == 0 ? 1 : r;
}

void WalkNarrow(WalkCursors& w) {
  if (w.repetitions > 1) {
    w.repetitions = static_cast<uint16_t>(WalkRepetitions(w) / 2);
  } else if (w.inRequest > 1) {
    w.window = static_cast<uint8_t>(w.inRequest / 2);
  } else if (w.inRequest == 1) {
    w.active &= ~(1u << w.column[0]);
    w.skipped |= 1u << w.column[0];
  }
}

uint32_t WalkRequestNames(const WalkCursors& w, const NameView* roots, NameView* names) {
  for (uint32_t i = 0; i < w.inRequest; ++i) {
    const uint32_t c = w.column[i];
    names[i] = ((w.fresh >> c) & 1u) ? roots[c] : NameView{w.arcs + w.offset[c], w.count[c]};
  }
  return w.inRequest;
}

bool WalkCursorSet(WalkCursors& w, uint32_t column, const uint32_t* subIds, uint32_t count) {
  // Cursors are kept packed: a column's new name replaces its old one in
  // place when it fits there, else goes at the end; the store is packed
  // again when the end is reached.
  if (!((w.fresh >> column) & 1u) && count <= w.count[column]) {
    std::memmove(w.arcs + w.offset[column], subIds, count * sizeof *subIds);
    w.count[column] = static_cast<uint16_t>(count);
    return true;
  }
  if (count > kWalkCursorArcs) return false;
  if (w.used + count > kWalkCursorArcs) {
    uint32_t packed[kWalkCursorArcs];
    uint32_t used = 0;
    for (uint32_t c = 0; c < VSNMP_POLL_MAX_NAMES; ++c) {
      if (c == column || !((w.active >> c) & 1u) || ((w.fresh >> c) & 1u)) continue;
      std::memcpy(packed + used, w.arcs + w.offset[c], w.count[c] * sizeof *subIds);
      w.offset[c] = static_cast<uint16_t>(used);
      used += w.count[c];
    }
    std::memcpy(w.arcs, packed, used * sizeof *subIds);
    w.used = used;
    if (w.used + count > kWalkCursorArcs) {
      // The column's old cursor is gone with the packing: it cannot go on.
      w.fresh &= ~(1u << column);
      w.count[column] = 0;
      return false;
    }
  }
  std::memcpy(w.arcs + w.used, subIds, count * sizeof *subIds);
  w.offset[column] = static_cast<uint16_t>(w.used);
  w.count[column] = static_cast<uint16_t>(count);
  w.used += count;
  w.fresh &= ~(1u << column);
  return true;
}

}  // namespace vsnmp::poll
