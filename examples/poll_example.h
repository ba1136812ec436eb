/*
 * What the event-loop examples share: a poller with a Get of one object
 * started on every agent named on the command line
 * (COMMUNITY OID ADDRESS...), and each answer printed as
 * "ADDRESS OID = VALUE". The loop that drives the poller is each
 * example's own.
 */
#ifndef VANTSNMP_POLL_EXAMPLE_H
#define VANTSNMP_POLL_EXAMPLE_H

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vantsnmp_poll.h>

struct PollExample {
    VsnmpPoller *poller;
    char *const *addresses;
    uint32_t targets;
    uint32_t answered;
};

static void poll_example_value(const VsnmpPollBinding *b) {
    uint32_t i;
    switch (b->type) {
    case SNMP_TYPE_INTEGER:
        printf("INTEGER: %" PRId64, (int64_t)b->value);
        break;
    case SNMP_TYPE_OCTETSTRING:
        printf("STRING: \"%.*s\"", (int)b->byteCount, (const char *)b->bytes);
        break;
    case SNMP_TYPE_OID:
        printf("OID: ");
        for (i = 0; i < b->oidCount; ++i) printf(".%" PRIu32, b->oidValue[i]);
        break;
    default:
        if (b->status != SNMP_OK) {
            printf("(status 0x%04" PRIX32 ")", (uint32_t)b->status);
        } else {
            printf("(type 0x%02X) %" PRIu64, b->type, b->value);
        }
        break;
    }
}

/* The poller's callback: context is the struct PollExample. */
static void poll_example_result(void *context, const VsnmpPollResult *r) {
    struct PollExample *run = (struct PollExample *)context;
    uint32_t i, k;
    if (r->status != SNMP_OK) {
        fprintf(stderr, "%s: status 0x%04" PRIX32 "\n", run->addresses[r->target],
                (uint32_t)r->status);
        return;
    }
    ++run->answered;
    for (i = 0; i < r->bindingCount; ++i) {
        printf("%s ", run->addresses[r->target]);
        for (k = 0; k < r->bindings[i].nameCount; ++k) printf(".%" PRIu32, r->bindings[i].name[k]);
        printf(" = ");
        poll_example_value(&r->bindings[i]);
        printf("\n");
    }
}

/* Dotted text to arcs: at most VSNMP_POLL_MAX_ARCS of them; 0 for bad text. */
static uint32_t poll_example_oid(const char *text, uint32_t *arcs) {
    uint32_t n = 0;
    const char *p = text[0] == '.' ? text + 1 : text;
    while (*p != '\0' && n < VSNMP_POLL_MAX_ARCS) {
        char *end = NULL;
        const unsigned long v = strtoul(p, &end, 10);
        if (end == p || v > 0xFFFFFFFFul || (*end != '.' && *end != '\0')) return 0;
        arcs[n++] = (uint32_t)v;
        p = *end == '.' ? end + 1 : end;
    }
    return *p == '\0' ? n : 0;
}

/* The poller, its Get and every target started, from argv; 0, or 2 (bad
 * usage) with the reason on standard error and nothing left open. */
static int poll_example_start(int argc, char **argv, struct PollExample *run) {
    static uint32_t arcs[VSNMP_POLL_MAX_ARCS];
    VsnmpPollName name;
    uint32_t op = 0;
    int i;
    memset(run, 0, sizeof *run);
    if (argc < 4) {
        fprintf(stderr, "usage: %s COMMUNITY OID ADDRESS...\n", argv[0]);
        return 2;
    }
    name.arcs = arcs;
    name.count = poll_example_oid(argv[2], arcs);
    name.reserved = 0;
    if (name.count == 0 || VsnmpPollCreate(NULL, &run->poller) != SNMP_OK ||
        VsnmpPollDefine(run->poller, VSNMP_POLL_GET, &name, 1, &op) != SNMP_OK) {
        fprintf(stderr, "%s: cannot poll %s\n", argv[0], argv[2]);
        if (run->poller != NULL) VsnmpPollDestroy(run->poller);
        return 2;
    }
    for (i = 3; i < argc; ++i) {
        VsnmpPollTarget t;
        uint32_t index;
        memset(&t, 0, sizeof t);
        t.waits.tries = t.waits.retries = VSNMP_POLL_DEFAULT;
        t.waits.shortWaitMs = t.waits.longWaitMs = VSNMP_POLL_DEFAULT;
        t.community = (const uint8_t *)argv[1];
        t.communityLength = (uint32_t)strlen(argv[1]);
        if (VsnmpPollParseAddress(argv[i], 161, &t.address) != SNMP_OK ||
            VsnmpPollAddTarget(run->poller, &t, &index) != SNMP_OK ||
            VsnmpPollStart(run->poller, index, op) != SNMP_OK) {
            fprintf(stderr, "%s: bad address %s\n", argv[0], argv[i]);
            VsnmpPollDestroy(run->poller);
            return 2;
        }
    }
    run->addresses = argv + 3;
    run->targets = (uint32_t)(argc - 3);
    return 0;
}

#endif /* VANTSNMP_POLL_EXAMPLE_H */
