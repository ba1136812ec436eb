// Inlining that does not depend on the optimisation level. At -O2 GCC keeps
// small helpers with several callers as real calls; the codec's hot helpers
// must cost the same whichever level a packager builds with.
#ifndef VANTSNMP_SUPPORT_FORCE_INLINE_H
#define VANTSNMP_SUPPORT_FORCE_INLINE_H

#if defined(_MSC_VER) && !defined(__clang__)
#define VSNMP_FORCE_INLINE __forceinline
#else
#define VSNMP_FORCE_INLINE inline __attribute__((always_inline))
#endif

#endif  // VANTSNMP_SUPPORT_FORCE_INLINE_H
