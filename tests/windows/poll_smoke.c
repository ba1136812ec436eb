/* The poller's DLL from a C program, as a Windows caller uses it: a Get of
 * sysDescr.0 from the agents on the loopback ports given, and one port
 * where nothing listens. Prints one line per target; exit status 0 when
 * every agent answered with the agent's text and the empty port did not. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantsnmp_poll.h"

/* Polls several loopback ports at once through the poller and sorts the results into three
   counters. main configures the poller, adds one target per port, defines a single Get, starts it
   on each target and then lets VsnmpPollRun deliver results to OnResult. The counters are read
   after the run has gone idle. The last port on the command line is meant to be the empty one. */
#define MAX_TARGETS 16

static int answered = 0;
static int silent = 0;
static int wrong = 0;

static void VANTSNMP_POLL_CALL OnResult(void *context, const VsnmpPollResult *r) {
    static const char expected[] = "vsnmp-agent SNMPv1 test agent";
    (void)context;
    /* The binding count is tested before the first binding is read, and the length before memcmp,
       so a shorter value is not read past its end. sizeof expected - 1 leaves out the terminator:
       29 bytes. */
    if (r->status == SNMP_OK && r->bindingCount == 1 &&
        r->bindings[0].byteCount == sizeof expected - 1 &&
        memcmp(r->bindings[0].bytes, expected, sizeof expected - 1) == 0) {
        ++answered;
        printf("target %u: ok, %u send(s)\n", (unsigned)r->target, (unsigned)r->attempts);
    } else if (r->status == SNMP_ERR_NORESPONSE) {
        ++silent;
        printf("target %u: no response after %u sends\n", (unsigned)r->target,
               (unsigned)r->attempts);
    } else {
        ++wrong;
        printf("target %u: status 0x%x\n", (unsigned)r->target, (unsigned)r->status);
    }
}

int main(int argc, char **argv) {
    static const uint32_t sysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
    VsnmpPollConfig config;
    VsnmpPoller *poller = NULL;
    VsnmpPollName name;
    VsnmpPollStats stats;
    uint32_t op = 0, index = 0;
    int i, targets = 0;
    /* argc counts the program name too, so between 2 and 15 ports are accepted. */
    if (argc < 3 || argc > MAX_TARGETS) {
        fprintf(stderr, "usage: poll_smoke PORT... EMPTY-PORT\n");
        return 2;
    }
    VsnmpPollConfigInit(&config);
    config.waits.tries = 1;
    config.waits.retries = 1;
    config.waits.shortWaitMs = 200;
    config.waits.longWaitMs = 200;
    if (VsnmpPollCreate(&config, &poller) != SNMP_OK) {
        fprintf(stderr, "FAIL VsnmpPollCreate\n");
        return 1;
    }
    for (i = 1; i < argc; ++i) {
        VsnmpPollTarget t;
        char text[64];
        memset(&t, 0, sizeof t);
        snprintf(text, sizeof text, "127.0.0.1:%s", argv[i]);
        if (VsnmpPollParseAddress(text, 161, &t.address) != SNMP_OK) return 2;
        /* The memset left the target's waits at zero, so the short ones set in config are copied
           in here. */
        t.waits = config.waits;
        t.community = (const uint8_t *)"public";
        t.communityLength = 6;
        if (VsnmpPollAddTarget(poller, &t, &index) != SNMP_OK) {
            fprintf(stderr, "FAIL VsnmpPollAddTarget\n");
            return 1;
        }
        ++targets;
    }
    name.arcs = sysDescr;
    /* Must match the length of sysDescr, which writes 1 and 3 as separate arcs. */
    name.count = 9;
    name.reserved = 0;
    if (VsnmpPollDefine(poller, VSNMP_POLL_GET, &name, 1, &op) != SNMP_OK) return 1;
    /* Passes 0 to targets - 1 as target numbers, relying on the poller numbering targets from 0 in
       the order they were added. */
    for (i = 0; i < targets; ++i) VsnmpPollStart(poller, (uint32_t)i, op);
    if (VsnmpPollRun(poller, 10000, OnResult, NULL) != VSNMP_POLL_IDLE) {
        fprintf(stderr, "FAIL the run did not end\n");
        return 1;
    }
    VsnmpPollGetStats(poller, &stats);
    printf("%d answered, %d not answering, %u bytes per request in flight\n", answered, silent,
           (unsigned)stats.bytesPerRequest);
    VsnmpPollDestroy(poller);
    /* With three ports given, two must answer and one must stay silent; another status or wrong
       text fails the run. */
    if (answered != targets - 1 || silent != 1 || wrong != 0) {
        fprintf(stderr, "FAIL expected %d answers and one silent port\n", targets - 1);
        return 1;
    }
    printf("poll smoke ok\n");
    return 0;
}
