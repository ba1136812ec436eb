/*
 * What the examples other than get.c share: the agent's socket, address
 * record and session opened from HOST PORT COMMUNITY, and a binding
 * printed as net-snmp's tools print it with -On. POSIX sockets; get.c
 * shows the Windows side of the same steps.
 */
#ifndef VANTSNMP_EXAMPLE_SESSION_H
#define VANTSNMP_EXAMPLE_SESSION_H

#if !defined(_POSIX_C_SOURCE)
#  define _POSIX_C_SOURCE 200112L /* getaddrinfo under strict C */
#endif

#include <vantsnmp.h>
#include <vantsnmp_oid.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

typedef struct ExampleAgent {
    int udp;
    SnmpSession *session;
    XportAddr address;
    /* What goes into each request's record before the call: the
     * library completes the community in the record itself. */
    char community[SNMP_COMMUNITY_SIZE];
} ExampleAgent;

/* Opens the socket and the session for HOST:PORT; 0 with a message on
 * failure. The community goes out exactly as typed: a leading '*' turns
 * off the library's instance digit (see README, "Communities"). */
static int example_open(ExampleAgent *agent, const char *program, const char *host,
                        const char *port, const char *community) {
    struct addrinfo hints, *found = NULL;
    size_t length = strlen(community);
    int32_t flags = 0;
    memset(agent, 0, sizeof *agent);
    agent->udp = -1;
    if (length == 0 || length > SNMP_COMMUNITY_SIZE - 3) {
        fprintf(stderr, "%s: a community of 1 to %d characters\n", program,
                SNMP_COMMUNITY_SIZE - 3);
        return 0;
    }
    agent->community[0] = '*';
    memcpy(agent->community + 1, community, length + 1);
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host, port, &hints, &found) != 0 || found == NULL) {
        fprintf(stderr, "%s: unknown host or port: %s %s\n", program, host, port);
        return 0;
    }
    agent->udp = socket(AF_INET, SOCK_DGRAM, 0);
    if (agent->udp < 0 || SNMPInit(&agent->session) != SNMP_OK) {
        fprintf(stderr, "%s: no socket or no session\n", program);
        freeaddrinfo(found);
        return 0;
    }
    /* Mark identifiers with an arc above 65535 rather than keep their low
     * 16 bits, which would name another object. */
    SNMPGetConfig(agent->session, NULL, NULL, NULL, NULL, NULL, &flags, NULL, NULL);
    SNMPSetConfig(agent->session, -1, -1, -1, -1, -1, flags | (int32_t)SNMP_DEC_MARKWIDE,
                  (char)-1, (char)-1);
    XPORTFillAddrPts(0, &agent->address, host, NULL, 0, (uint32_t)agent->udp, 0,
                     XPORT_FAMILY_IP);
    memcpy(agent->address.sockAddr, found->ai_addr, sizeof(struct sockaddr_in));
    freeaddrinfo(found);
    return 1;
}

static void example_close(ExampleAgent *agent) {
    if (agent->session != NULL) SNMPExit(agent->session);
    if (agent->udp >= 0) close(agent->udp);
}

/* A fresh record for the next request: the previous answer's bindings
 * and the completed community are gone. */
static void example_record(const ExampleAgent *agent, SnmpPdu *pdu) {
    memset(pdu, 0, sizeof *pdu);
    memcpy(pdu->community, agent->community, sizeof pdu->community);
}

static void example_print(const SnmpVarBind *vb) {
    char name[SNMP_OID_TEXT_SIZE];
    uint16_t length = vb->valueLen < SNMP_VALUE_TEXT_SIZE - 1 ? vb->valueLen
                                                              : SNMP_VALUE_TEXT_SIZE - 1;
    SnmpOidToText(&vb->name, name, sizeof name);
    printf(".%s = ", name);
    switch (vb->valueType) {
    case SNMP_TYPE_INTEGER: printf("INTEGER: %ld\n", (long)(int32_t)vb->intValue); break;
    case SNMP_TYPE_COUNTER: printf("Counter32: %lu\n", (unsigned long)vb->intValue); break;
    case SNMP_TYPE_GAUGE: printf("Gauge32: %lu\n", (unsigned long)vb->intValue); break;
    case SNMP_TYPE_TIMETICKS:
        printf("Timeticks: (%lu) %s\n", (unsigned long)vb->intValue, vb->valueText);
        break;
    case SNMP_TYPE_IPADDRESS:
        printf("IpAddress: %u.%u.%u.%u\n", vb->ipAddr[0], vb->ipAddr[1], vb->ipAddr[2],
               vb->ipAddr[3]);
        break;
    case SNMP_TYPE_OID:
        if (vb->status == SNMP_ERR_WIDEVALUE) {
            printf("OID: (an arc above 65535; not shown)\n");
        } else {
            SnmpOidToText(&vb->oidValue, name, sizeof name);
            printf("OID: .%s\n", name);
        }
        break;
    case SNMP_TYPE_OCTETSTRING: printf("STRING: \"%.*s\"\n", (int)length, vb->valueText); break;
    case SNMP_TYPE_NULL: printf("NULL\n"); break;
    default: printf("type 0x%02X, %u bytes\n", (unsigned)vb->valueType, (unsigned)length); break;
    }
}

#endif /* VANTSNMP_EXAMPLE_SESSION_H */
