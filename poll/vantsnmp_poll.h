/*
 * vantsnmp-poll: many SNMPv1 and SNMPv2c requests in flight on one UDP
 * socket.
 *
 * A poller holds a table of targets (agents, each an IPv4 or IPv6 socket
 * address with its community and its waits) and a few operations (a Get, a
 * GetNext, a GetBulk, a Set or a walk, defined once and shared by every
 * target). The caller
 * starts an operation on a target and drives the poller from its own
 * thread; the poller starts no threads. Results come back one per answer
 * (a walk gives one per answer and a last one), through a callback or by
 * pulling them one at a time. Several pollers may run side by side, one per
 * thread; a poller is not to be used by two threads at once.
 *
 * Valid C (C99 and later) and C++. Every status is a code of vantsnmp.h or
 * one of the VSNMP_POLL_* codes below. The records' layouts are pinned.
 */
#ifndef VANTSNMP_POLL_VANTSNMP_POLL_H
#define VANTSNMP_POLL_VANTSNMP_POLL_H

#include <stddef.h>
#include <stdint.h>

#include "vantsnmp.h"

#if defined(_WIN32)
#  if defined(VANTSNMP_POLL_BUILD) || defined(VANTSNMP_STATIC)
/* The module definition says what the DLL exports. */
#    define VANTSNMP_POLL_API
#  else
#    define VANTSNMP_POLL_API __declspec(dllimport)
#  endif
#  define VANTSNMP_POLL_CALL __cdecl
#else
#  if defined(VANTSNMP_POLL_BUILD)
#    define VANTSNMP_POLL_API __attribute__((visibility("default")))
#  else
#    define VANTSNMP_POLL_API
#  endif
#  define VANTSNMP_POLL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A setting left to the level above: the target's to the poller's, the
 * poller's to the library's session defaults. */
#define VSNMP_POLL_DEFAULT      0xFFFFFFFFu

/* ---- The poller's own status codes ---- */
/* The target already runs an operation. */
#define VSNMP_POLL_BUSY         0x2101
/* The target table or the operation table is full. */
#define VSNMP_POLL_FULL         0x2102
/* Nothing is running or waiting: every operation started has ended. */
#define VSNMP_POLL_IDLE         0x2103
/* Per binding of a walk's last result: this column was given up, since its
 * answers did not fit even with the column asked alone. */
#define VSNMP_POLL_SKIPPED      0x2104
/* The poller's socket could not be opened or used. */
#define VSNMP_POLL_SOCKET       0x2105
/* The operation was ended by VsnmpPollCancel before it was done. */
#define VSNMP_POLL_CANCELLED    0x2106
/* A walk reached one of its limits (VsnmpPollWalkLimits): what it had read
 * was handed out, the rest of the subtrees was not asked. */
#define VSNMP_POLL_LIMIT        0x2107
/* Per binding of an SNMPv2c answer: the agent's exception value in place of
 * a value (the binding's type is its tag, 0x80, 0x81 or 0x82). The answer
 * itself is SNMP_OK. */
#define VSNMP_POLL_NOSUCHOBJECT   0x2108
#define VSNMP_POLL_NOSUCHINSTANCE 0x2109
#define VSNMP_POLL_ENDOFMIBVIEW   0x210A

/* ---- Event-loop interest (VsnmpPollEvents) ---- */
#define VSNMP_POLL_READABLE     1u  /* always: answers come in on the socket */
#define VSNMP_POLL_WRITABLE     2u  /* while sends wait for room in its send buffer */

/* ---- Versions ---- */
/* A target's protocol; 0 in a record takes the level above's (the
 * poller's, whose own default is SNMPv1). */
#define VSNMP_POLL_V1           1u
#define VSNMP_POLL_V2C          2u
/* A v2c walk's GetBulk max-repetitions when none is set: the common
 * exporters' choice. */
#define VSNMP_POLL_DEFAULT_REPETITIONS 25u

/* ---- Value types beyond SNMPv1's (SNMP_TYPE_* of vantsnmp.h) ---- */
#define VSNMP_POLL_TYPE_COUNTER64 0x46

/* ---- Limits ---- */
#define VSNMP_POLL_MAX_NAMES        20   /* names per Get or GetNext */
/* Columns of one walk: an SNMPv1 walk asks them 20 at a time (the bindings
 * a request of the library's kind holds), an SNMPv2c one all in one
 * GetBulk. skippedColumns names the first 32 of them. */
#define VSNMP_POLL_MAX_COLUMNS      128
#define VSNMP_POLL_MAX_ARCS         128  /* arcs per name */
#define VSNMP_POLL_MAX_COMMUNITY    255  /* community bytes */
/* Bytes of an answer the poller reads, the largest UDP datagram: a larger
 * one cannot arrive. */
#define VSNMP_POLL_MAX_ANSWER       65507
/* Bindings of one answer (a GetBulk's columns times its repetitions). */
#define VSNMP_POLL_MAX_BINDINGS     2048

/* ---- Operations ---- */
#define VSNMP_POLL_GET          1u  /* one GetRequest of the names */
#define VSNMP_POLL_GETNEXT      2u  /* one GetNextRequest of the names */
/* Each name is a subtree (a table's column, say) walked to its end, the
 * columns side by side in each request: GetNext for an SNMPv1 target,
 * GetBulk for an SNMPv2c one. */
#define VSNMP_POLL_WALK         3u
/* One SetRequest of the names with their values (VsnmpPollDefineSet),
 * answered as a Get is, one binding per name. */
#define VSNMP_POLL_SET          4u
/* One SNMPv2c GetBulkRequest (VsnmpPollDefineBulk): the first names are
 * non-repeaters, each answered once as by a GetNext, the rest repeated up to
 * max-repetitions times, in rows. Refused for an SNMPv1 target. */
#define VSNMP_POLL_GETBULK      5u

/* ---- Result flags ---- */
/* The operation on this target has ended with this result. */
#define VSNMP_POLL_FINAL        1u
/* The target had used all its attempts lately: this request had one. */
#define VSNMP_POLL_HELD         2u

#define VSNMP_POLL_FAMILY_IPV4  4u
#define VSNMP_POLL_FAMILY_IPV6  6u

/* An agent's socket address, the same on every platform. */
typedef struct VsnmpPollAddress {
    uint8_t family;     /* VSNMP_POLL_FAMILY_* */
    uint8_t reserved;
    uint16_t port;      /* host order */
    uint32_t scopeId;   /* IPv6 scope (interface index), else 0 */
    uint8_t bytes[16];  /* network order; IPv4 uses the first 4 */
} VsnmpPollAddress;

/* The attempts a request makes: tries sends with the short wait each, then
 * retries sends with the long wait each; a send's wait is counted from that
 * send. VSNMP_POLL_DEFAULT in a field takes the level above's value. A wait
 * of 2^31 ms or more is refused (SNMP_ERR_BADARG): the tick wraps. */
typedef struct VsnmpPollWaits {
    uint32_t tries;
    uint32_t retries;
    uint32_t shortWaitMs;
    uint32_t longWaitMs;
} VsnmpPollWaits;

typedef struct VsnmpPollConfig {
    VsnmpPollWaits waits;    /* defaults: 1, 1, 100, 1000 */
    uint32_t maxTargets;     /* the target table's size, fixed (default 1024) */
    uint32_t maxInFlight;    /* requests in flight at once (default 4096) */
    uint32_t ratePerSecond;  /* sends per second, 0 for no limit */
    /* How long a target that used all its attempts gets a single attempt
     * per request: 0 remembers nothing. */
    uint32_t holdMs;
    uint32_t version;        /* VSNMP_POLL_V1 (default, also 0) or VSNMP_POLL_V2C */
    /* A v2c walk's GetBulk max-repetitions: each column asked is repeated
     * so often, as far as VSNMP_POLL_MAX_BINDINGS in one answer allows
     * (default, also 0: VSNMP_POLL_DEFAULT_REPETITIONS). */
    uint32_t repetitions;
} VsnmpPollConfig;

typedef struct VsnmpPollTarget {
    VsnmpPollAddress address;
    VsnmpPollWaits waits;      /* VSNMP_POLL_DEFAULT fields: the poller's */
    const uint8_t *community;  /* sent exactly as given (copied) */
    uint32_t communityLength;  /* at most VSNMP_POLL_MAX_COMMUNITY */
    uint16_t version;          /* VSNMP_POLL_V1, VSNMP_POLL_V2C; 0: the poller's */
    uint16_t repetitions;      /* a v2c walk's max-repetitions; 0: the poller's */
    void *user;                /* handed back in every result */
} VsnmpPollTarget;

/* An object identifier as its arcs: 1.3.6.1.2.1.1.1.0 is nine arcs. */
typedef struct VsnmpPollName {
    const uint32_t *arcs;
    uint32_t count;
    uint32_t reserved;
} VsnmpPollName;

/* One binding of an answer. Every pointer points into the poller and is
 * valid until the callback returns, or until the next call on the poller
 * when the result was pulled. Which field holds the value, by type:
 *   INTEGER                  value (sign-extended to 64 bits), intValue (low 32)
 *   Counter, Gauge, TimeTicks value, intValue
 *   Counter64                value (whole), intValue (low 32)
 *   OCTET STRING, Opaque, IpAddress, BIT STRING: bytes, byteCount
 *   OBJECT IDENTIFIER        oidValue, oidCount (arcs)
 *   NULL                     nothing
 *   noSuchObject, noSuchInstance, endOfMibView: nothing; the status says
 *                            which (VSNMP_POLL_NOSUCH*, _ENDOFMIBVIEW)
 * VSNMP_POLL_WIDE in flags: value does not fit intValue (an INTEGER outside
 * the signed 32-bit range, or an unsigned number above 2^32 - 1). */
typedef struct VsnmpPollBinding {
    uint64_t value;
    const uint32_t *name;
    const uint32_t *oidValue;  /* OBJECT IDENTIFIER values */
    const uint8_t *bytes;      /* OCTET STRING, Opaque, IpAddress, ... */
    uint32_t nameCount;
    uint32_t oidCount;
    uint32_t byteCount;
    uint32_t intValue;         /* low 32 bits of value */
    int32_t status;            /* SNMP_OK or a per-binding code */
    uint8_t type;              /* the value's tag as sent (SNMP_TYPE_*, 0x46, 0x80-0x82) */
    uint8_t column;            /* which of the operation's names */
    uint16_t flags;            /* VSNMP_POLL_WIDE */
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t reserved;         /* the same size on every 32-bit system */
#endif
} VsnmpPollBinding;

#define VSNMP_POLL_WIDE         1u

typedef struct VsnmpPollResult {
    void *user;                /* the target's */
    const VsnmpPollBinding *bindings;
    uint32_t target;           /* the target's index */
    int32_t status;            /* SNMP_OK, agent-class, NORESPONSE, ... */
    uint32_t flags;            /* VSNMP_POLL_FINAL, VSNMP_POLL_HELD */
    uint32_t attempts;         /* sends of the request this result answers */
    uint32_t roundTripMs;      /* from its first send to the answer */
    uint32_t bindingCount;
    uint32_t skippedColumns;   /* walk: bit i set for a column given up (i < 32) */
    uint32_t reserved;
} VsnmpPollResult;

/* Counts since the poller was made. */
typedef struct VsnmpPollStats {
    uint64_t sent;          /* datagrams sent, retransmissions included */
    uint64_t received;      /* datagrams received */
    uint64_t answers;       /* taken as the answer to a request in flight */
    uint64_t late;          /* for a request of ours that had ended */
    uint64_t duplicates;    /* for a request already answered */
    uint64_t foreign;       /* no request of ours, or another sender */
    uint64_t undecodable;   /* not a message, or not a GetResponse */
    uint64_t mismatched;    /* names other than those asked */
    uint64_t oversized;     /* larger than the receive buffer */
    uint64_t noResponse;    /* requests that used all their attempts */
    uint32_t inFlight;
    uint32_t waiting;       /* started operations waiting for a request */
    uint32_t peakInFlight;
    /* The socket's receive buffer as the system granted it, in bytes: the
     * poller asks for room for an answer to every request in flight. */
    uint32_t receiveBufferBytes;
    uint64_t memoryBytes;   /* held by the poller, all tables included */
    uint64_t bytesPerRequest; /* of that, per request in flight */
} VsnmpPollStats;

/* Bounds of one walk, so that an agent whose names never leave the subtree
 * cannot keep it going for ever. A field of VSNMP_POLL_DEFAULT takes the
 * default, 0 means no bound. When one is reached the walk ends with a final
 * result of status VSNMP_POLL_LIMIT, after the bindings it had read. */
typedef struct VsnmpPollWalkLimits {
    uint32_t maxRequests;   /* requests sent for the walk (default 100000) */
    uint32_t maxBindings;   /* bindings handed out (default 1000000) */
    uint32_t deadlineMs;    /* from the walk's start (default 600000); below 2^31 */
    uint32_t reserved;
} VsnmpPollWalkLimits;

/* A value of a Set, by type (SNMP_TYPE_* of vantsnmp.h):
 *   INTEGER                   number's low 32 bits, two's complement
 *   Counter, Gauge, TimeTicks number (at most 2^32 - 1)
 *   OCTET STRING              bytes, byteCount (copied)
 *   IpAddress                 bytes, byteCount 4
 *   OBJECT IDENTIFIER         arcs, arcCount (as a name's; copied)
 *   NULL                      nothing */
typedef struct VsnmpPollValue {
    uint64_t number;
    const uint8_t *bytes;
    const uint32_t *arcs;
    uint32_t byteCount;
    uint32_t arcCount;
    uint8_t type;
    uint8_t reserved[7];
} VsnmpPollValue;

typedef struct VsnmpPoller VsnmpPoller;

typedef void (VANTSNMP_POLL_CALL *VsnmpPollCallback)(void *context,
                                                     const VsnmpPollResult *result);

/* ---- Layout pins ---- */
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollAddress) == 24, poll_address_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollAddress, port) == 2, poll_address_port);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollAddress, bytes) == 8, poll_address_bytes);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollWaits) == 16, poll_waits_size);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollConfig) == 40, poll_config_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollConfig, version) == 32, poll_config_version);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollBinding, value) == 0, poll_binding_value);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollConfig, holdMs) == 28, poll_config_hold);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, waits) == 24, poll_target_waits);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, community) == 40, poll_target_community);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollStats) == 112, poll_stats_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollStats, inFlight) == 80, poll_stats_inflight);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollStats, receiveBufferBytes) == 92, poll_stats_rcvbuf);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollWalkLimits) == 16, poll_walk_limits_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollWalkLimits, deadlineMs) == 8, poll_walk_limits_deadline);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollValue, number) == 0, poll_value_number);
#if UINTPTR_MAX == 0xFFFFFFFFu
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, communityLength) == 44, poll_target_length);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, version) == 48, poll_target_version);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, user) == 52, poll_target_user);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollTarget) == 56, poll_target_size);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollName) == 12, poll_name_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollBinding, nameCount) == 20, poll_binding_count);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollBinding, type) == 40, poll_binding_type);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollBinding) == 48, poll_binding_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollResult, target) == 8, poll_result_target);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollResult) == 40, poll_result_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollValue, byteCount) == 16, poll_value_bytecount);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollValue, type) == 24, poll_value_type);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollValue) == 32, poll_value_size);
#else
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, communityLength) == 48, poll_target_length);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, version) == 52, poll_target_version);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollTarget, user) == 56, poll_target_user);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollTarget) == 64, poll_target_size);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollName) == 16, poll_name_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollBinding, nameCount) == 32, poll_binding_count);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollBinding, type) == 52, poll_binding_type);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollBinding) == 56, poll_binding_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollResult, target) == 16, poll_result_target);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollResult) == 48, poll_result_size);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollValue, byteCount) == 24, poll_value_bytecount);
VANTSNMP_LAYOUT_ASSERT(offsetof(VsnmpPollValue, type) == 32, poll_value_type);
VANTSNMP_LAYOUT_ASSERT(sizeof(VsnmpPollValue) == 40, poll_value_size);
#endif

/* ---- Functions ---- */

/* Fills config with the defaults (every field VSNMP_POLL_DEFAULT is the
 * same as a default). */
VANTSNMP_POLL_API void VANTSNMP_POLL_CALL VsnmpPollConfigInit(VsnmpPollConfig *config);

/* Makes a poller with its socket (IPv6 with IPv4 beside it where the system
 * allows, else IPv4 alone) and every table allocated. A null config takes
 * the defaults. SNMP_ERR_BADARG, SNMP_ERR_NOMEM, VSNMP_POLL_SOCKET (also when
 * the system's random source, which keys the request-ids, fails). */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollCreate(
    const VsnmpPollConfig *config, VsnmpPoller **out);
VANTSNMP_POLL_API void VANTSNMP_POLL_CALL VsnmpPollDestroy(VsnmpPoller *poller);

/* Reads "a.b.c.d", "a.b.c.d:port", an IPv6 address, or "[v6]:port"
 * (numeric forms only) into address; port is defaultPort when none is
 * given. SNMP_ERR_BADARG for anything else. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollParseAddress(
    const char *text, uint16_t defaultPort, VsnmpPollAddress *address);

/* Adds a target; *index receives its index, counted from 0 in the order
 * added. SNMP_ERR_BADARG for an address of no known family, a community
 * over the limit, or waits that allow no attempt; VSNMP_POLL_FULL. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollAddTarget(
    VsnmpPoller *poller, const VsnmpPollTarget *target, uint32_t *index);

/* Changes an idle target's address, community, waits, version and
 * repetitions (and its user pointer) to those of target: SNMP_OK;
 * VSNMP_POLL_BUSY while it runs an operation or its last result is on its
 * way out; SNMP_ERR_BADARG as VsnmpPollAddTarget, or for no such target. A
 * target's community takes new room only when it grows. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollUpdateTarget(
    VsnmpPoller *poller, uint32_t index, const VsnmpPollTarget *target);

/* Removes an idle target (VSNMP_POLL_BUSY otherwise): its index answers
 * SNMP_ERR_BADARG from then on, and the next VsnmpPollAddTarget takes it
 * again. An answer that comes late for it counts as foreign or late. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollRemoveTarget(
    VsnmpPoller *poller, uint32_t index);

/* Zeroes the counters of VsnmpPollGetStats (the figures of the present,
 * such as inFlight and the receive buffer, stay). */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollResetStats(VsnmpPoller *poller);

/* Defines an operation of kind (VSNMP_POLL_GET, _GETNEXT, _WALK) on count
 * names (1 to 20; a walk 1 to VSNMP_POLL_MAX_COLUMNS; each 2 to 128 arcs, the first arc 0 to 2, the second
 * below 40 under 0 and 1); *operation receives its number. At most 64
 * operations per poller. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefine(
    VsnmpPoller *poller, uint32_t kind, const VsnmpPollName *names,
    uint32_t count, uint32_t *operation);

/* VsnmpPollDefine of a VSNMP_POLL_WALK with its bounds; a null limits takes
 * the defaults, which every walk VsnmpPollDefine makes has. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineWalk(
    VsnmpPoller *poller, const VsnmpPollName *names, uint32_t count,
    const VsnmpPollWalkLimits *limits, uint32_t *operation);

/* Defines a VSNMP_POLL_SET of count names (1 to 20, as VsnmpPollDefine)
 * with values[i] for names[i]; names and values are copied. SNMP_ERR_BADTYPE
 * for a type not listed at VsnmpPollValue, SNMP_ERR_BADARG for a value out of
 * its type's range, SNMP_ERR_TOOBIG when the request would not fit a
 * message of SNMP_MAX_MESSAGE bytes. The answer's bindings are the agent's, as for a Get. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineSet(
    VsnmpPoller *poller, const VsnmpPollName *names, const VsnmpPollValue *values,
    uint32_t count, uint32_t *operation);

/* Defines a VSNMP_POLL_GETBULK of count names (1 to 20), the first
 * nonRepeaters of them (at most count) non-repeaters, the rest repeated up
 * to maxRepetitions times (1 to VSNMP_POLL_MAX_BINDINGS; 0 takes the
 * target's repetitions). The answer holds the non-repeaters' bindings and
 * then the rows, as the agent sent them; an exception value
 * (endOfMibView) ends a column as the agent put it. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineBulk(
    VsnmpPoller *poller, const VsnmpPollName *names, uint32_t count,
    uint32_t nonRepeaters, uint32_t maxRepetitions, uint32_t *operation);

/* Frees operation's number for the next definition; its room is taken
 * again when it was the last defined. SNMP_OK; VSNMP_POLL_BUSY while a
 * target runs it or its last result is on its way out; SNMP_ERR_BADARG for
 * no such operation. For a caller whose every request asks other names
 * (a command-line walk): define, start, run, undefine. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollUndefine(
    VsnmpPoller *poller, uint32_t operation);

/* Starts operation on target: its first request is sent as soon as the
 * cap on requests in flight and the send rate allow. VSNMP_POLL_BUSY while
 * the target's earlier operation has not ended. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollStart(
    VsnmpPoller *poller, uint32_t target, uint32_t operation);

/* VsnmpPollStart of operation on every idle target (one that runs
 * nothing and whose last result is out); *started, which may be null,
 * receives how many were started. SNMP_ERR_BADARG for no such operation. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollStartAll(
    VsnmpPoller *poller, uint32_t operation, uint32_t *started);

/* Ends the target's operation, waiting or in flight: its final result, of
 * status VSNMP_POLL_CANCELLED, comes out of VsnmpPollNext like any other,
 * and an answer to its request that comes later is counted late. SNMP_OK;
 * VSNMP_POLL_IDLE when the target runs no operation, or its last result is
 * already on its way out; SNMP_ERR_BADARG for no such target. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollCancel(
    VsnmpPoller *poller, uint32_t target);

/* ---- Inside the caller's own event loop ----
 * A poller can live in an epoll, libuv or asyncio loop instead of a thread
 * of its own: watch VsnmpPollSocket for the events VsnmpPollEvents names,
 * wake after VsnmpPollTimeout at the latest, and call VsnmpPollProcess
 * whenever the socket is ready or the time is up. Process never waits. */

/* The descriptor (a SOCKET on Windows) to watch: the same for the poller's
 * life. SNMP_ERR_BADARG for null arguments. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollSocket(
    const VsnmpPoller *poller, intptr_t *socket);

/* The events to watch the socket for: VSNMP_POLL_READABLE, with
 * VSNMP_POLL_WRITABLE while sends wait for room in the send buffer. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollEvents(
    const VsnmpPoller *poller, uint32_t *events);

/* Milliseconds until the poller needs a call though its socket stays
 * quiet: 0 when it has work now (results to hand out, sends the rate
 * allows, targets to admit), the nearest deadline or the rate's next send
 * otherwise, VSNMP_POLL_DEFAULT when nothing runs. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollTimeout(
    VsnmpPoller *poller, uint32_t *ms);

/* Sends what may be sent, reads what is there, expires what is due and
 * hands every result ready to callback; never waits. SNMP_OK, or
 * VSNMP_POLL_IDLE when nothing runs any more; VSNMP_POLL_SOCKET when the
 * socket failed. The callback may start and cancel operations, and may
 * call VsnmpPollBreak to return after its result. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollProcess(
    VsnmpPoller *poller, VsnmpPollCallback callback, void *context);

/* From a callback: VsnmpPollRun or VsnmpPollProcess returns SNMP_OK after
 * the result at hand, whatever is still running. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollBreak(VsnmpPoller *poller);

/* Sends, receives and times out until one result is ready, for at most
 * waitMs (0: only what is ready now; VSNMP_POLL_DEFAULT: no limit). SNMP_OK
 * with *result filled; SNMP_ERR_NODATA when the time ran out first;
 * VSNMP_POLL_IDLE when nothing is running. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollNext(
    VsnmpPoller *poller, uint32_t waitMs, VsnmpPollResult *result);

/* VsnmpPollNext in a loop, each result handed to callback, until nothing
 * is running (VSNMP_POLL_IDLE), waitMs has passed (SNMP_ERR_NODATA) or the
 * callback called VsnmpPollBreak (SNMP_OK). The callback may start
 * operations, on its own target too. */
VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollRun(
    VsnmpPoller *poller, uint32_t waitMs, VsnmpPollCallback callback,
    void *context);

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollGetStats(
    const VsnmpPoller *poller, VsnmpPollStats *stats);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTSNMP_POLL_VANTSNMP_POLL_H */
