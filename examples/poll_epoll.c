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
#include <limits.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "poll_example.h"

int main(int argc, char **argv) {
    struct PollExample run;
    struct epoll_event watch, ready;
    intptr_t socket = -1;
    uint32_t watched = VSNMP_POLL_READABLE;
    int ep, status = 0;
    VsnmpPoller *poller;

    if (poll_example_start(argc, argv, &run) != 0) return 2;
    poller = run.poller;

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
        status = VsnmpPollProcess(poller, poll_example_result, &run);
        if (status != SNMP_OK) break;
    }
    close(ep);
    VsnmpPollDestroy(poller);
    if (status != SNMP_OK && status != VSNMP_POLL_IDLE) return 2;
    return run.answered == run.targets ? 0 : 1;
}
