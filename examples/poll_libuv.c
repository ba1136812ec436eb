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
#include <stdio.h>

#include <uv.h>

#include "poll_example.h"

struct Run {
    struct PollExample example;
    uint32_t watched;
    int failed;
    uv_poll_t socket;
    uv_timer_t timer;
};

static void on_socket(uv_poll_t *handle, int status, int events);
static void on_timer(uv_timer_t *handle);

/* After every round: watch what the poller asks for, and wake when it
 * needs a call; once nothing runs, close the handles and the loop ends. */
static void rearm(struct Run *run) {
    uint32_t events = 0, ms = 0;
    VsnmpPollTimeout(run->example.poller, &ms);
    if (ms == VSNMP_POLL_DEFAULT || run->failed) {
        uv_close((uv_handle_t *)&run->socket, NULL);
        uv_close((uv_handle_t *)&run->timer, NULL);
        return;
    }
    VsnmpPollEvents(run->example.poller, &events);
    if (events != run->watched) {
        uv_poll_start(&run->socket,
                      UV_READABLE | ((events & VSNMP_POLL_WRITABLE) ? UV_WRITABLE : 0), on_socket);
        run->watched = events;
    }
    uv_timer_start(&run->timer, on_timer, ms, 0);
}

static void process(struct Run *run) {
    const int32_t status =
        VsnmpPollProcess(run->example.poller, poll_example_result, &run->example);
    if (status != SNMP_OK && status != VSNMP_POLL_IDLE) run->failed = 1;
    rearm(run);
}

static void on_socket(uv_poll_t *handle, int status, int events) {
    (void)status;
    (void)events;
    process((struct Run *)handle->data);
}

static void on_timer(uv_timer_t *handle) { process((struct Run *)handle->data); }

int main(int argc, char **argv) {
    static struct Run run;
    intptr_t socket = -1;
    uv_loop_t *loop = uv_default_loop();

    if (poll_example_start(argc, argv, &run.example) != 0) return 2;
    VsnmpPollSocket(run.example.poller, &socket);
    uv_poll_init_socket(loop, &run.socket, (uv_os_sock_t)socket);
    uv_timer_init(loop, &run.timer);
    run.socket.data = &run;
    run.timer.data = &run;
    uv_poll_start(&run.socket, UV_READABLE, on_socket);
    run.watched = VSNMP_POLL_READABLE;
    uv_timer_start(&run.timer, on_timer, 0, 0);  /* the first round at once */
    uv_run(loop, UV_RUN_DEFAULT);
    uv_loop_close(loop);
    VsnmpPollDestroy(run.example.poller);
    if (run.failed) return 2;
    return run.example.answered == run.example.targets ? 0 : 1;
}
