// Numeric socket addresses in text, read without the platform's resolver:
// "a.b.c.d", "a.b.c.d:port", an IPv6 address ("::1", "fe80::1%2"), and
// "[v6]:port".
#ifndef VANTSNMP_POLL_ADDRESS_TEXT_H
#define VANTSNMP_POLL_ADDRESS_TEXT_H

#include <cstdint>

#include "poll/vantsnmp_poll.h"

namespace vsnmp::poll {

bool AddressFromText(const char* text, uint16_t defaultPort, VsnmpPollAddress* out);

}  // namespace vsnmp::poll

#endif  // VANTSNMP_POLL_ADDRESS_TEXT_H
