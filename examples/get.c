/*
 * vantsnmp-get: one GetRequest through vantsnmp, as a C caller writes it.
 *
 *   vantsnmp-get HOST PORT COMMUNITY [OID]
 *
 * Asks the SNMPv1 agent at HOST:PORT for one object (sysDescr.0,
 * 1.3.6.1.2.1.1.1.0, when no OID is given) and prints it in the form
 *   .1.3.6.1.2.1.1.1.0 = STRING: "Linux router-1"
 * An empty COMMUNITY ("") sends the library's default community.
 *
 * Exit status: 0 the value was printed; 1 the agent answered with an error;
 * 2 no answer or another failure; 3 bad arguments.
 *
 * It uses nothing but the public header and the operating system's
 * sockets. Build it against the shared library, for example:
 *   cc get.c -I/usr/include -lvantsnmp -o vantsnmp-get
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#  define _POSIX_C_SOURCE 200112L /* getaddrinfo under strict C */
#endif

#include <vantsnmp.h>

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#  include <winsock2.h>
#  include <ws2tcpip.h>
typedef SOCKET socket_t;
#  define closesocket_portable closesocket
#else
#  include <arpa/inet.h>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#  include <unistd.h>
typedef int socket_t;
#  define INVALID_SOCKET (-1)
#  define closesocket_portable close
#endif

/* The library's calls take identifiers with one byte per arc. */
#define MAX_OID_BYTES 128

static void usage(void) {
    fprintf(stderr,
            "usage: vantsnmp-get HOST PORT COMMUNITY [OID]\n"
            "  OID in dotted decimal, arcs 0 to 255 (default 1.3.6.1.2.1.1.1.0)\n"
            "  COMMUNITY \"\" sends the library's default community\n");
}

/* Status codes in words. */
static const char *status_text(int32_t status) {
    switch (status) {
    case SNMP_OK: return "success";
    case SNMP_AGENT_ERR_TOOBIG: return "tooBig: the answer would not fit";
    case SNMP_AGENT_ERR_NOSUCHNAME: return "noSuchName: the agent has no such object";
    case SNMP_AGENT_ERR_BADVALUE: return "badValue";
    case SNMP_AGENT_ERR_READONLY: return "readOnly";
    case SNMP_AGENT_ERR_GENERR: return "genErr";
    case SNMP_ERR_BADARG: return "bad argument, or the socket failed";
    case SNMP_ERR_BADCOUNT: return "bad number of variables";
    case SNMP_ERR_NORESPONSE: return "no response";
    case SNMP_ERR_BADTYPE: return "a value type that cannot be sent";
    case SNMP_ERR_TOOBIG: return "message larger than 1024 bytes";
    case SNMP_ERR_WIDENAME:
    case SNMP_ERR_WIDEVALUE:
        return "the answer holds an identifier with an arc above 65535, "
               "which the record cannot hold";
    default: return SNMP_IS_AGENT_CLASS(status) ? "agent error" : "library error";
    }
}

/* "1.3.6.1.2.1.1.1.0" or ".1.3.6..." into one byte per arc. Returns the
 * number of bytes, or 0 for text that is not such an identifier. */
static size_t parse_oid(const char *text, uint8_t *out, size_t capacity) {
    size_t count = 0;
    const char *p = text;
    if (*p == '.') ++p;
    while (*p != '\0') {
        char *end;
        unsigned long arc;
        if (!isdigit((unsigned char)*p)) return 0;
        errno = 0;
        arc = strtoul(p, &end, 10);
        if (errno != 0 || arc > 255 || count == capacity) return 0;
        out[count++] = (uint8_t)arc;
        p = end;
        if (*p == '.') {
            ++p;
            if (*p == '\0') return 0;
        } else if (*p != '\0') {
            return 0;
        }
    }
    return count >= 2 ? count : 0;
}

/* The library holds the first two arcs X.Y as one number 40 * X + Y. */
static void print_oid(const SnmpOid *oid) {
    uint16_t i;
    if (oid->count == 0) return;
    {
        unsigned first = oid->subIds[0];
        unsigned x = first < 80 ? first / 40 : 2;
        printf(".%u.%u", x, first - 40 * x);
    }
    for (i = 1; i < oid->count && i < SNMP_MAX_SUBIDS; ++i)
        printf(".%u", (unsigned)oid->subIds[i]);
}

static int printable(const char *bytes, uint16_t length) {
    uint16_t i;
    for (i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return 0;
    }
    return 1;
}

static void print_hex(const char *bytes, uint16_t length) {
    uint16_t i;
    for (i = 0; i < length; ++i)
        printf(i ? " %02X" : "%02X", (unsigned)(unsigned char)bytes[i]);
}

static void print_binding(const SnmpVarBind *vb) {
    /* valueLen never exceeds the text field; the bound is kept anyway. */
    uint16_t length = vb->valueLen < SNMP_VALUE_TEXT_SIZE - 1
                          ? vb->valueLen : SNMP_VALUE_TEXT_SIZE - 1;
    print_oid(&vb->name);
    printf(" = ");
    switch (vb->valueType) {
    case SNMP_TYPE_INTEGER: printf("INTEGER: %s", vb->valueText); break;
    case SNMP_TYPE_COUNTER: printf("Counter32: %s", vb->valueText); break;
    case SNMP_TYPE_GAUGE: printf("Gauge32: %s", vb->valueText); break;
    case SNMP_TYPE_IPADDRESS: printf("IpAddress: %s", vb->valueText); break;
    case SNMP_TYPE_TIMETICKS:
        /* valueText holds the days-to-seconds rendering of intValue. */
        printf("Timeticks: (%lu) %s", (unsigned long)vb->intValue, vb->valueText);
        break;
    case SNMP_TYPE_OID:
        /* The library leaves an identifier value's text empty. */
        printf("OID: ");
        print_oid(&vb->oidValue);
        break;
    case SNMP_TYPE_NULL: printf("NULL"); break;
    case SNMP_TYPE_OCTETSTRING:
        if (printable(vb->valueText, length)) {
            printf("STRING: \"%.*s\"", (int)length, vb->valueText);
        } else {
            printf("Hex-STRING: ");
            print_hex(vb->valueText, length);
        }
        break;
    default:
        printf("type 0x%02X: ", (unsigned)vb->valueType);
        print_hex(vb->valueText, length);
        break;
    }
    printf("\n");
}

/* HOST as an IPv4 address in dotted form or a name that resolves to one. */
static int resolve(const char *host, unsigned port, struct sockaddr_in *out) {
    struct addrinfo hints, *found = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host, NULL, &hints, &found) != 0 || found == NULL) return 0;
    memcpy(out, found->ai_addr, sizeof *out);
    out->sin_port = htons((unsigned short)port);
    freeaddrinfo(found);
    return 1;
}

int main(int argc, char **argv) {
    /* 26 KB: twenty bindings of room, too large for some callers' stacks. */
    static SnmpPdu pdu;
    static const uint8_t sysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
    uint8_t oid[MAX_OID_BYTES];
    size_t oidLength = sizeof sysDescr;
    const char *host, *community;
    char *end;
    unsigned long port;
    size_t communityLength;
    struct sockaddr_in where;
    socket_t udp;
    SnmpSession *session = NULL;
    XportAddr agent;
    int32_t status, decodeFlags = 0;
    int exitCode;

    if (argc < 4 || argc > 5) {
        usage();
        return 3;
    }
    host = argv[1];
    community = argv[3];
    errno = 0;
    port = strtoul(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || port == 0 || port > 65535) {
        fprintf(stderr, "vantsnmp-get: bad port: %s\n", argv[2]);
        return 3;
    }
    memcpy(oid, sysDescr, sizeof sysDescr);
    if (argc == 5) {
        oidLength = parse_oid(argv[4], oid, sizeof oid);
        if (oidLength == 0) {
            fprintf(stderr,
                    "vantsnmp-get: bad identifier: %s (dotted decimal, arcs up to 255;\n"
                    "  wider arcs need a binding name filled in and SNMPCommandMulti)\n",
                    argv[4]);
            return 3;
        }
    }
    /* The library appends or cuts an instance digit at the end of a
     * community, and takes a leading '*' to mean "send the rest as it
     * stands". Marking the text keeps "ops2024" from going out as "ops202";
     * the mark costs one of the 28 characters a request may carry. */
    communityLength = strlen(community);
    {
        int mark = communityLength > 0 &&
                   (community[0] == '*' ||
                    (community[communityLength - 1] >= '1' &&
                     community[communityLength - 1] <= '9'));
        if (communityLength + (size_t)mark > 28) {
            fprintf(stderr, "vantsnmp-get: community longer than %d characters\n",
                    28 - mark);
            return 3;
        }
        if (mark) pdu.community[0] = '*';
        memcpy(pdu.community + mark, community, communityLength + 1);
    }

#ifdef _WIN32
    {
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            fprintf(stderr, "vantsnmp-get: no sockets\n");
            return 2;
        }
    }
#endif
    if (!resolve(host, (unsigned)port, &where)) {
        fprintf(stderr, "vantsnmp-get: unknown host: %s\n", host);
        return 3;
    }
    udp = socket(AF_INET, SOCK_DGRAM, 0);
    if (udp == INVALID_SOCKET) {
        fprintf(stderr, "vantsnmp-get: cannot open a UDP socket\n");
        return 2;
    }

    status = SNMPInit(&session);
    if (status != SNMP_OK) {
        fprintf(stderr, "vantsnmp-get: SNMPInit failed: 0x%04lX\n", (unsigned long)status);
        closesocket_portable(udp);
        return 2;
    }
    /* Ask the decoder to mark an identifier it cannot hold (an arc above
     * 65535) instead of keeping the arc's low 16 bits; -1 leaves the other
     * settings as they are. */
    SNMPGetConfig(session, NULL, NULL, NULL, NULL, NULL, &decodeFlags, NULL, NULL);
    SNMPSetConfig(session, -1, -1, -1, -1, -1, decodeFlags | (int32_t)SNMP_DEC_MARKWIDE,
                  (char)-1, (char)-1);
    /* The name and node identify the agent to the library's memory of
     * agents that did not answer; the destination is the socket address. */
    XPORTFillAddrPts(0, &agent, host, NULL, 0, (uint32_t)udp, 0, XPORT_FAMILY_IP);
    memcpy(agent.sockAddr, &where, sizeof where);

    status = SNMPGet(session, &agent, oid, (uint8_t)oidLength, &pdu);
    /* The call's result says the agent answered; the binding's own status
     * says whether its value could be held. */
    if (status == SNMP_OK) status = pdu.varBinds[0].status;
    if (status == SNMP_OK) {
        print_binding(&pdu.varBinds[0]);
        exitCode = 0;
    } else {
        fprintf(stderr, "vantsnmp-get: %s (0x%04lX)\n", status_text(status),
                (unsigned long)status);
        if (status == SNMP_ERR_NORESPONSE && communityLength == 0)
            fprintf(stderr, "  the library's default community was sent; "
                            "give the agent's community as the third argument\n");
        exitCode = SNMP_IS_AGENT_CLASS(status) ? 1 : 2;
    }

    SNMPExit(session);
    closesocket_portable(udp);
#ifdef _WIN32
    WSACleanup();
#endif
    return exitCode;
}
