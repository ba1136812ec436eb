/*
 * vantsnmp-poll-libuv COMMUNITY OID ADDRESS...
 *
 * The same Get of one object from many agents as poll_epoll.c, with the
 * poller driven by a libuv loop: a uv_poll_t on the poller's socket for
 * the events VsnmpPollEvents asks, a uv_timer_t armed for VsnmpPollTimeout,
 * and VsnmpPollProcess whenever either fires. The poller depends on no
 * event loop; this is how a libuv program hosts it.
 * Prints "ADDRESS OID = VALUE" per agent that answered; exit 0 when every
 * agent answered, 1 when some did not, 2 for bad usage.
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <uv.h>
#include <vantsnmp_poll.h>

struct Run {
    VsnmpPoller *poller;
    char *const *addresses;
    uint32_t answered;
    uint32_t watched;
    int failed;
    uv_poll_t socket;
    uv_timer_t timer;
};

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
        const VsnmpPollBinding *b = &r->bindings[i];
        printf("%s ", run->addresses[r->target]);
        for (k = 0; k < b->nameCount; ++k) printf(".%" PRIu32, b->name[k]);
        if (b->type == SNMP_TYPE_OCTETSTRING) {
            printf(" = STRING: \"%.*s\"\n", (int)b->byteCount, (const char *)b->bytes);
        } else {
            printf(" = (type 0x%02X) %" PRIu64 "\n", b->type, b->value);
        }
    }
}

static void on_socket(uv_poll_t *handle, int status, int events);
static void on_timer(uv_timer_t *handle);

/* After every round: watch what the poller asks for, and wake when it
 * needs a call; once nothing runs, close the handles and the loop ends. */
static void rearm(struct Run *run) {
    uint32_t events = 0, ms = 0;
    VsnmpPollTimeout(run->poller, &ms);
    if (ms == VSNMP_POLL_DEFAULT || run->failed) {
        uv_close((uv_handle_t *)&run->socket, NULL);
        uv_close((uv_handle_t *)&run->timer, NULL);
        return;
    }
    VsnmpPollEvents(run->poller, &events);
    if (events != run->watched) {
        uv_poll_start(&run->socket,
                      UV_READABLE | ((events & VSNMP_POLL_WRITABLE) ? UV_WRITABLE : 0), on_socket);
        run->watched = events;
    }
    uv_timer_start(&run->timer, on_timer, ms, 0);
}

static void process(struct Run *run) {
    const int32_t status = VsnmpPollProcess(run->poller, on_result, run);
    if (status != SNMP_OK && status != VSNMP_POLL_IDLE) run->failed = 1;
    rearm(run);
}

static void on_socket(uv_poll_t *handle, int status, int events) {
    (void)status;
    (void)events;
    process((struct Run *)handle->data);
}

static void on_timer(uv_timer_t *handle) { process((struct Run *)handle->data); }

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
    static struct Run run;
    VsnmpPollName name;
    intptr_t socket = -1;
    uint32_t op = 0;
    uv_loop_t *loop = uv_default_loop();
    int i;

    if (argc < 4) {
        fprintf(stderr, "usage: %s COMMUNITY OID ADDRESS...\n", argv[0]);
        return 2;
    }
    name.arcs = arcs;
    name.count = parse_oid(argv[2], arcs);
    name.reserved = 0;
    if (name.count == 0 || VsnmpPollCreate(NULL, &run.poller) != SNMP_OK ||
        VsnmpPollDefine(run.poller, VSNMP_POLL_GET, &name, 1, &op) != SNMP_OK) {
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
            VsnmpPollAddTarget(run.poller, &t, &index) != SNMP_OK ||
            VsnmpPollStart(run.poller, index, op) != SNMP_OK) {
            fprintf(stderr, "%s: bad address %s\n", argv[0], argv[i]);
            VsnmpPollDestroy(run.poller);
            return 2;
        }
    }
    run.addresses = argv + 3;
    VsnmpPollSocket(run.poller, &socket);
    uv_poll_init_socket(loop, &run.socket, (uv_os_sock_t)socket);
    uv_timer_init(loop, &run.timer);
    run.socket.data = &run;
    run.timer.data = &run;
    uv_poll_start(&run.socket, UV_READABLE, on_socket);
    run.watched = VSNMP_POLL_READABLE;
    uv_timer_start(&run.timer, on_timer, 0, 0);  /* the first round at once */
    uv_run(loop, UV_RUN_DEFAULT);
    uv_loop_close(loop);
    VsnmpPollDestroy(run.poller);
    if (run.failed) return 2;
    return run.answered == (uint32_t)(argc - 3) ? 0 : 1;
}
