/*
 * vantsnmp-poll-epoll COMMUNITY OID ADDRESS...
 *
 * A Get of one object from many agents at once, with the poller driven by
 * the program's own epoll loop rather than by a thread of its own: the loop
 * watches the poller's socket for what VsnmpPollEvents asks, sleeps no
 * longer than VsnmpPollTimeout, and calls VsnmpPollProcess, which never
 * waits. A real program would watch its own descriptors in the same loop.
 * Prints "ADDRESS OID = VALUE" per agent that answered; exit 0 when every
 * agent answered, 1 when some did not, 2 for bad usage.
 */
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <vantsnmp_poll.h>

struct Run {
    char *const *addresses;
    uint32_t answered;
};

static void print_value(const VsnmpPollBinding *b) {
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

static void on_result(void *context, const VsnmpPollResult *r) {
    struct Run *run = (struct Run *)context;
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
        print_value(&r->bindings[i]);
        printf("\n");
    }
}

/* Dotted text to arcs: at most VSNMP_POLL_MAX_ARCS of them. */
static uint32_t parse_oid(const char *text, uint32_t *arcs) {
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

int main(int argc, char **argv) {
    static uint32_t arcs[VSNMP_POLL_MAX_ARCS];
    VsnmpPoller *poller = NULL;
    VsnmpPollName name;
    struct Run run;
    struct epoll_event watch, ready;
    intptr_t socket = -1;
    uint32_t op = 0, watched = VSNMP_POLL_READABLE;
    int i, ep, status = 0;

    if (argc < 4) {
        fprintf(stderr, "usage: %s COMMUNITY OID ADDRESS...\n", argv[0]);
        return 2;
    }
    name.arcs = arcs;
    name.count = parse_oid(argv[2], arcs);
    name.reserved = 0;
    if (name.count == 0 || VsnmpPollCreate(NULL, &poller) != SNMP_OK ||
        VsnmpPollDefine(poller, VSNMP_POLL_GET, &name, 1, &op) != SNMP_OK) {
        fprintf(stderr, "%s: cannot poll %s\n", argv[0], argv[2]);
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
            VsnmpPollAddTarget(poller, &t, &index) != SNMP_OK ||
            VsnmpPollStart(poller, index, op) != SNMP_OK) {
            fprintf(stderr, "%s: bad address %s\n", argv[0], argv[i]);
            VsnmpPollDestroy(poller);
            return 2;
        }
    }
    run.addresses = argv + 3;
    run.answered = 0;

    ep = epoll_create1(0);
    VsnmpPollSocket(poller, &socket);
    memset(&watch, 0, sizeof watch);
    watch.events = EPOLLIN;
    watch.data.fd = (int)socket;
    if (ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, (int)socket, &watch) != 0) {
        perror("epoll");
        VsnmpPollDestroy(poller);
        return 2;
    }
    for (;;) {
        uint32_t events = 0, ms = 0;
        int wait;
        VsnmpPollEvents(poller, &events);
        if (events != watched) {
            watch.events = EPOLLIN | ((events & VSNMP_POLL_WRITABLE) ? EPOLLOUT : 0);
            epoll_ctl(ep, EPOLL_CTL_MOD, (int)socket, &watch);
            watched = events;
        }
        VsnmpPollTimeout(poller, &ms);
        if (ms == VSNMP_POLL_DEFAULT) break; /* nothing runs any more */
        wait = ms > (uint32_t)INT_MAX ? -1 : (int)ms;
        if (epoll_wait(ep, &ready, 1, wait) < 0) continue; /* EINTR */
        status = VsnmpPollProcess(poller, on_result, &run);
        if (status != SNMP_OK) break;
    }
    close(ep);
    VsnmpPollDestroy(poller);
    if (status != SNMP_OK && status != VSNMP_POLL_IDLE) return 2;
    return run.answered == (uint32_t)(argc - 3) ? 0 : 1;
}
