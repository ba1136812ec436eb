// The system's socket declarations, for the transport's code that is the
// same on every platform (win/socket_api.h is Windows' counterpart; the
// build puts the platform's folder on the transport's include path).
#ifndef VANTSNMP_TRANSPORT_UNIX_SOCKET_API_H
#define VANTSNMP_TRANSPORT_UNIX_SOCKET_API_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#endif  // VANTSNMP_TRANSPORT_UNIX_SOCKET_API_H
