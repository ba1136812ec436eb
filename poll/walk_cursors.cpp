#include "poll/walk_cursors.h"

#include <cstring>

namespace vsnmp::poll {

void WalkBegin(WalkCursors& w, uint32_t columns, uint32_t repetitions, uint32_t now) {
  w.repetitions = static_cast<uint16_t>(repetitions);
  w.active.reset();
  for (uint32_t c = 0; c < columns && c < VSNMP_POLL_MAX_COLUMNS; ++c) w.active.set(c);
  w.fresh = w.active;
  w.skipped.reset();
  const uint32_t window =
      repetitions == 0 && columns > kWalkColumnsPerGetNext ? kWalkColumnsPerGetNext : columns;
  w.window = static_cast<uint8_t>(window);
  w.inRequest = 0;
  w.next = 0;
  w.used = 0;
  w.requests = 0;
  w.bindings = 0;
  w.started = now;
  const uint32_t room = columns * kWalkArcsPerColumn;
  const uint32_t need = room < kWalkCursorArcs ? kWalkCursorArcs : room;
  if (w.arcs.size() < need) w.arcs.resize(need);
}

uint32_t WalkSelect(WalkCursors& w) {
  w.inRequest = 0;
  uint32_t c = w.next % VSNMP_POLL_MAX_COLUMNS;
  for (uint32_t k = 0; k < VSNMP_POLL_MAX_COLUMNS && w.inRequest < w.window; ++k) {
    if (w.active.test(c)) w.column[w.inRequest++] = static_cast<uint8_t>(c);
    c = c + 1 == VSNMP_POLL_MAX_COLUMNS ? 0 : c + 1;
  }
  w.next = static_cast<uint8_t>(c);
  return w.inRequest;
}

uint32_t WalkRepetitions(const WalkCursors& w) {
  const uint32_t room = w.inRequest == 0 ? 1 : VSNMP_POLL_MAX_BINDINGS / w.inRequest;
  const uint32_t r = w.repetitions < room ? w.repetitions : room;
  return r == 0 ? 1 : r;
}

void WalkNarrow(WalkCursors& w) {
  // The same columns are asked again, fewer of them.
  if (w.inRequest != 0) w.next = w.column[0];
  if (w.repetitions > 1) {
    w.repetitions = static_cast<uint16_t>(WalkRepetitions(w) / 2);
  } else if (w.inRequest > 1) {
    w.window = static_cast<uint8_t>(w.inRequest / 2);
  } else if (w.inRequest == 1) {
    w.active.reset(w.column[0]);
    w.skipped.set(w.column[0]);
  }
}

uint32_t WalkSkippedMask(const WalkCursors& w) {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < 32; ++c) {
    if (w.skipped.test(c)) mask |= 1u << c;
  }
  return mask;
}

uint32_t WalkRequestNames(const WalkCursors& w, const NameView* roots, NameView* names) {
  for (uint32_t i = 0; i < w.inRequest; ++i) {
    const uint32_t c = w.column[i];
    names[i] = w.fresh.test(c) ? roots[c] : NameView{w.arcs.data() + w.offset[c], w.count[c]};
  }
  return w.inRequest;
}

bool WalkCursorSet(WalkCursors& w, uint32_t column, const uint32_t* subIds, uint32_t count) {
  // Cursors are kept packed: a column's new name replaces its old one in
  // place when it fits there, else goes at the end; the store is packed
  // again when the end is reached.
  if (!w.fresh.test(column) && count <= w.count[column]) {
    std::memmove(w.arcs.data() + w.offset[column], subIds, count * sizeof *subIds);
    w.count[column] = static_cast<uint16_t>(count);
    return true;
  }
  const uint32_t room = static_cast<uint32_t>(w.arcs.size());
  if (count > room) return false;
  if (w.used + count > room) {
    uint32_t packed[kWalkMaxCursorArcs];
    uint32_t used = 0;
    for (uint32_t c = 0; c < VSNMP_POLL_MAX_COLUMNS; ++c) {
      if (c == column || !w.active.test(c) || w.fresh.test(c)) continue;
      std::memcpy(packed + used, w.arcs.data() + w.offset[c], w.count[c] * sizeof *subIds);
      w.offset[c] = static_cast<uint16_t>(used);
      used += w.count[c];
    }
    std::memcpy(w.arcs.data(), packed, used * sizeof *subIds);
    w.used = used;
    if (w.used + count > room) {
      // The column's old cursor is gone with the packing: it cannot go on.
      w.fresh.reset(column);
      w.count[column] = 0;
      return false;
    }
  }
  std::memcpy(w.arcs.data() + w.used, subIds, count * sizeof *subIds);
  w.offset[column] = static_cast<uint16_t>(w.used);
  w.count[column] = static_cast<uint16_t>(count);
  w.used += count;
  w.fresh.reset(column);
  return true;
}

}  // namespace vsnmp::poll
