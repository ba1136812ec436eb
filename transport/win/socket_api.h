// The system's socket declarations, for the transport's code that is the
// same on every platform (unix/socket_api.h is the POSIX counterpart; the
// build puts the platform's folder on the transport's include path).
#ifndef VANTSNMP_TRANSPORT_WIN_SOCKET_API_H
#define VANTSNMP_TRANSPORT_WIN_SOCKET_API_H

#include <winsock2.h>
#include <ws2tcpip.h>

#endif  // VANTSNMP_TRANSPORT_WIN_SOCKET_API_H
