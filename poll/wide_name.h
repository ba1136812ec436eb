// Object identifiers with full 32-bit arcs. Callers see the arcs in order
// (1.3.6.1 is 1, 3, 6, 1); the poller keeps the names it asks as
// sub-identifiers (43, 6, 1), the form of BER, the encoder and the answer
// judge, where the first two arcs are one sub-identifier 40 * X + Y.
#ifndef VANTSNMP_POLL_WIDE_NAME_H
#define VANTSNMP_POLL_WIDE_NAME_H

#include <cstdint>

namespace vsnmp::poll {

// Most arcs an answer's identifier can carry: 255 contents octets (the
// decoder's bound), one arc each, the first octet two arcs.
constexpr uint32_t kMaxAnswerArcs = 256;

// True for arcs a message can carry: at least two, the first 0 to 2, the
// second below 40 under 0 and 1, and 40 * X + Y within 32 bits.
bool WideNameValid(const uint32_t* arcs, uint32_t count);

// The sub-identifiers as BER and the encoder take them, the first two arcs
// combined: count - 1 of them into out. The caller has checked the arcs.
uint32_t WideNameCombine(const uint32_t* arcs, uint32_t count, uint32_t* out);

// Reads contents octets into at most capacity arcs. False for an empty or
// unfinished identifier, a sub-identifier above 32 bits, or more arcs than
// capacity.
bool WideNameFromBer(const uint8_t* contents, uint32_t length, uint32_t* arcs,
                     uint32_t capacity, uint32_t* count);

// True when name lies in the subtree root (root is a prefix of name).
bool WideNameUnder(const uint32_t* root, uint32_t rootCount, const uint32_t* name,
                   uint32_t nameCount);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_WIDE_NAME_H
