// The library's one clock: milliseconds since an arbitrary moment, 32 bits,
// wrapping to 0. Every time-dependent behaviour reads it, and takes
// differences in unsigned 32-bit arithmetic so the wrap does no harm.
#ifndef VANTSNMP_SUPPORT_TICK_H
#define VANTSNMP_SUPPORT_TICK_H

#include <cstdint>

namespace vsnmp {

uint32_t OSTickCount();

// Test seam. While a fake time is set, OSTickCount returns it and nothing
// else moves it; tests step it with OSTickAdvanceFake to reach an exact
// boundary without sleeping. OSTickClearFake goes back to the real clock.
void OSTickSetFake(uint32_t ms);
void OSTickAdvanceFake(uint32_t ms);
void OSTickClearFake();

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_TICK_H
