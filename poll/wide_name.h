// Object identifiers with full 32-bit arcs. Callers see the arcs in order
// (1.3.6.1 is 1, 3, 6, 1); inside, the poller keeps every name as
// sub-identifiers (43, 6, 1), the form of BER, the encoder and the answer
// judge, where the first two arcs are one sub-identifier 40 * X + Y. A name
// is read from the wire into sub-identifiers once and split into arcs only
// where a result is handed out, so no reading turns arcs back into
// sub-identifiers.
#ifndef VANTSNMP_POLL_WIDE_NAME_H
#define VANTSNMP_POLL_WIDE_NAME_H

#include <cstdint>

#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

// Most sub-identifiers of a name the poller reads or asks: one fewer than
// its arcs.
constexpr uint32_t kMaxSubIds = VSNMP_POLL_MAX_ARCS - 1;

// True for arcs a message can carry: at least two, the first 0 to 2, the
// second below 40 under 0 and 1, and 40 * X + Y within 32 bits.
bool WideNameValid(const uint32_t* arcs, uint32_t count);

// The sub-identifiers as BER and the encoder take them, the first two arcs
// combined: count - 1 of them into out. The caller has checked the arcs.
uint32_t WideNameCombine(const uint32_t* arcs, uint32_t count, uint32_t* out);

// Reads identifier contents octets into at most capacity sub-identifiers.
// False for an empty or unfinished identifier, a sub-identifier above 32
// bits, or more than capacity of them: such a name cannot be asked again,
// ordered or shown, so an answer that carries one is refused whole.
bool WideSubIdsFromBer(const uint8_t* contents, uint32_t length, uint32_t* subIds,
                       uint32_t capacity, uint32_t* count);

// Splits the first of the count sub-identifiers at name[1, 1 + count) into
// its two arcs at name[0] and name[1], in place; returns the arcs' count,
// count + 1. The storage's first element is there for it.
uint32_t WideNameSplit(uint32_t* name, uint32_t count);

// True when name lies in the subtree root (root is a prefix of name); both
// in the same form.
bool WideNameUnder(const uint32_t* root, uint32_t rootCount, const uint32_t* name,
                   uint32_t nameCount);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_WIDE_NAME_H
