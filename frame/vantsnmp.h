/*
 * vantsnmp: an SNMP version 1 client library.
 *
 * The one public header. It is valid C (C99 and later) and C++, and it is the
 * whole interface a caller sees: status codes, the fixed-layout records that
 * cross the interface, and the sixteen exported functions.
 *
 * The records are read and written by callers directly, so their layouts are
 * an ABI: every field offset and record size is pinned below. Moving a field
 * breaks every compiled caller.
 */
#ifndef VANTSNMP_FRAME_VANTSNMP_H
#define VANTSNMP_FRAME_VANTSNMP_H

#include <stddef.h>
#include <stdint.h>

/* Export attribute and calling convention, the only platform choice here.
 * VANTSNMP_BUILD is defined while the library itself is compiled. */
#if defined(_WIN32)
#  if defined(VANTSNMP_BUILD)
/* The module definition alone says what the DLL exports, by undecorated
 * name and fixed ordinal; dllexport would add the decorated stdcall names
 * of a 32-bit build beside them. */
#    define VANTSNMP_API
#  elif defined(VANTSNMP_STATIC)
#    define VANTSNMP_API
#  else
#    define VANTSNMP_API __declspec(dllimport)
#  endif
#  define VANTSNMP_CALL __stdcall
#else
#  if defined(VANTSNMP_BUILD)
#    define VANTSNMP_API __attribute__((visibility("default")))
#  else
#    define VANTSNMP_API
#  endif
#  define VANTSNMP_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes: one 32-bit signed value per call and per binding ---- */

#define SNMP_OK                 0
/* The agent's error-status n arrives as SNMP_AGENT_ERR_BASE + n (n 1..255). */
#define SNMP_AGENT_ERR_BASE     0x1000
#define SNMP_AGENT_ERR_TOOBIG   0x1001
#define SNMP_AGENT_ERR_NOSUCHNAME 0x1002
#define SNMP_AGENT_ERR_BADVALUE 0x1003
#define SNMP_AGENT_ERR_READONLY 0x1004
#define SNMP_AGENT_ERR_GENERR   0x1005
/* Per-binding only: the answer holds no value for this binding. */
#define SNMP_VB_UNANSWERED      0x1042
#define SNMP_ERR_BADARG         0x2001
#define SNMP_ERR_NOMEM          0x2003
#define SNMP_ERR_NODATA         0x2004
#define SNMP_ERR_BADCOUNT       0x2007
#define SNMP_ERR_NORESPONSE     0x2008
#define SNMP_ERR_BADPACKET      0x2009
#define SNMP_ERR_BADTYPE        0x200B
#define SNMP_ERR_TOOBIG         0x200C
#define SNMP_ERR_OVERRUN        0x200D
#define SNMP_ERR_MULTITOOBIG    0x2011
#define SNMP_ERR_COMMUNITYONLY  0x2012
/* Per-binding only, and only with SNMP_DEC_MARKWIDE: a sub-identifier of the
 * binding's name (WIDENAME) or of its OBJECT IDENTIFIER value (WIDEVALUE)
 * was above 65535, and the identifier is stored cut before that arc. When
 * both were, the name's code stands. */
#define SNMP_ERR_WIDENAME       0x2013
#define SNMP_ERR_WIDEVALUE      0x2014

/* An agent-class status says the agent answered, possibly with an error. */
#define SNMP_IS_AGENT_CLASS(status) ((((uint32_t)(status)) & 0xF000u) == 0x1000u)

/* ---- Decode flags (SnmpSession.decodeFlags, SnmpDecode's flags) ---- */

#define SNMP_DEC_SKIPSTRAY      2u
#define SNMP_DEC_COMMUNITYONLY  4u
#define SNMP_DEC_LENIENTSEQ     8u
/* Off by default. An identifier with a sub-identifier above 65535, which an
 * SnmpOid element cannot hold, is stored cut before that arc (so it holds
 * only true arcs: the smallest subtree that contains the object) and its
 * binding's status says so; the message's result is unchanged. Without the
 * flag such an arc keeps its low 16 bits, silently naming another object. */
#define SNMP_DEC_MARKWIDE       16u

/* ---- Multi-variable modes (SnmpSession.multiMode) ---- */

#define SNMP_MULTI_WHOLE        1
#define SNMP_MULTI_FALLBACK     2
#define SNMP_MULTI_SPLIT        3 /* any value other than 1 and 2 splits */

/* ---- PDU tags (SnmpPdu.pduType) ---- */

#define SNMP_PDU_GET            0xA0u
#define SNMP_PDU_GETNEXT        0xA1u
#define SNMP_PDU_RESPONSE       0xA2u
#define SNMP_PDU_SET            0xA3u
#define SNMP_PDU_TRAP           0xA4u

/* ---- Value tags (SnmpVarBind.valueType) ---- */

#define SNMP_TYPE_INTEGER       0x02u
#define SNMP_TYPE_BITSTRING     0x03u
#define SNMP_TYPE_OCTETSTRING   0x04u
#define SNMP_TYPE_NULL          0x05u
#define SNMP_TYPE_OID           0x06u
#define SNMP_TYPE_IPADDRESS     0x40u
#define SNMP_TYPE_COUNTER       0x41u
#define SNMP_TYPE_GAUGE         0x42u
#define SNMP_TYPE_TIMETICKS     0x43u
#define SNMP_TYPE_OPAQUE        0x44u

/* ---- Limits the records fix ---- */

#define SNMP_MAX_VARBINDS       20
#define SNMP_MAX_SUBIDS         64
#define SNMP_COMMUNITY_SIZE     30   /* 29 characters and the terminator */
#define SNMP_VALUE_TEXT_SIZE    1025 /* 1024 bytes of content and a zero byte */
#define SNMP_MAX_MESSAGE        1024
#define XPORT_NAME_SIZE         64
#define XPORT_NODE_SIZE         6
#define XPORT_SOCKADDR_SIZE     16

/* Address families, numbered as Windows Sockets numbers them on every
 * platform. */
#define XPORT_FAMILY_IP         2
#define XPORT_FAMILY_IPX        6

/* ---- Records ---- */

/* An object identifier. subIds[0] holds the first two arcs combined as
 * 40 * X + Y, exactly as BER lays them out: 1.3.6.1 is 43, 6, 1, count 3. */
typedef struct SnmpOid {
    uint16_t count;
    uint16_t subIds[SNMP_MAX_SUBIDS];
} SnmpOid;

typedef struct SnmpVarBind {
    /* Two's complement for INTEGER; unsigned for Counter, Gauge, TimeTicks. */
    uint32_t intValue;
    int32_t status;
    uint16_t valueLen;
    uint8_t valueType;
    uint8_t ipAddr[4]; /* transmission order: 10.0.0.1 is 10, 0, 0, 1 */
    char valueText[SNMP_VALUE_TEXT_SIZE];
    SnmpOid name;
    SnmpOid oidValue;
} SnmpVarBind;

typedef struct SnmpPdu {
    int16_t version;
    uint16_t requestId;
    uint8_t errorStatus;
    uint8_t errorIndex;
    char community[SNMP_COMMUNITY_SIZE];
    uint32_t pduType;
    uint16_t intSeen;
    uint16_t strSeen;
    uint8_t varBindCount;
    SnmpVarBind varBinds[SNMP_MAX_VARBINDS];
} SnmpPdu;

typedef struct SnmpSession {
    int32_t tries;
    int32_t retries;
    uint32_t shortTimeoutMs;
    uint32_t longTimeoutMs;
    int32_t multiMode;
    uint8_t quickFail;
    uint8_t adaptiveTimeout;
    uint32_t decodeFlags;
    int32_t lastRetries;
    uint32_t lastRoundTripMs;
    int32_t splitCount;
    int32_t sentCount;
    int32_t answeredCount;
    int32_t *transportStatus; /* owned by the session */
    int32_t lastStatus;
} SnmpSession;

typedef struct XportAddr {
    int32_t unresponsive;
    uint32_t socket;
    uint8_t sockAddr[XPORT_SOCKADDR_SIZE]; /* the platform's sockaddr form */
    uint8_t node[XPORT_NODE_SIZE];
    char name[XPORT_NAME_SIZE];
    int32_t instance;
    int32_t family;
    int32_t sendFlags;
} XportAddr;

/* ---- Layout pins ---- */

#if defined(__cplusplus)
#  define VANTSNMP_LAYOUT_ASSERT(cond, tag) static_assert(cond, #tag)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define VANTSNMP_LAYOUT_ASSERT(cond, tag) _Static_assert(cond, #tag)
#else
/* C99 has no static assertion: a negative array size stops the build. */
#  define VANTSNMP_LAYOUT_ASSERT(cond, tag) \
    typedef char vantsnmp_layout_##tag[(cond) ? 1 : -1]
#endif

VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpOid, count) == 0, oid_count);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpOid, subIds) == 2, oid_subIds);
VANTSNMP_LAYOUT_ASSERT(sizeof(SnmpOid) == 130, oid_size);

VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, intValue) == 0, vb_intValue);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, status) == 4, vb_status);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, valueLen) == 8, vb_valueLen);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, valueType) == 10, vb_valueType);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, ipAddr) == 11, vb_ipAddr);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, valueText) == 15, vb_valueText);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, name) == 1040, vb_name);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpVarBind, oidValue) == 1170, vb_oidValue);
VANTSNMP_LAYOUT_ASSERT(sizeof(SnmpVarBind) == 1300, vb_size);

VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, version) == 0, pdu_version);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, requestId) == 2, pdu_requestId);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, errorStatus) == 4, pdu_errorStatus);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, errorIndex) == 5, pdu_errorIndex);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, community) == 6, pdu_community);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, pduType) == 36, pdu_pduType);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, intSeen) == 40, pdu_intSeen);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, strSeen) == 42, pdu_strSeen);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, varBindCount) == 44, pdu_varBindCount);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpPdu, varBinds) == 48, pdu_varBinds);
VANTSNMP_LAYOUT_ASSERT(sizeof(SnmpPdu) == 26048, pdu_size);

VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, tries) == 0, ses_tries);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, retries) == 4, ses_retries);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, shortTimeoutMs) == 8, ses_short);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, longTimeoutMs) == 12, ses_long);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, multiMode) == 16, ses_multiMode);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, quickFail) == 20, ses_quickFail);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, adaptiveTimeout) == 21, ses_adaptive);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, decodeFlags) == 24, ses_decodeFlags);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, lastRetries) == 28, ses_lastRetries);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, lastRoundTripMs) == 32, ses_lastRtt);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, splitCount) == 36, ses_splitCount);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, sentCount) == 40, ses_sentCount);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, answeredCount) == 44, ses_answered);
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, transportStatus) == 48, ses_transport);
#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit targets: the status cell pointer is 4 bytes wide. */
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, lastStatus) == 52, ses_lastStatus);
VANTSNMP_LAYOUT_ASSERT(sizeof(SnmpSession) == 56, ses_size);
#else
VANTSNMP_LAYOUT_ASSERT(offsetof(SnmpSession, lastStatus) == 56, ses_lastStatus);
VANTSNMP_LAYOUT_ASSERT(sizeof(SnmpSession) == 64, ses_size);
#endif

VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, unresponsive) == 0, xa_unresponsive);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, socket) == 4, xa_socket);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, sockAddr) == 8, xa_sockAddr);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, node) == 24, xa_node);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, name) == 30, xa_name);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, instance) == 96, xa_instance);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, family) == 100, xa_family);
VANTSNMP_LAYOUT_ASSERT(offsetof(XportAddr, sendFlags) == 104, xa_sendFlags);
VANTSNMP_LAYOUT_ASSERT(sizeof(XportAddr) == 108, xa_size);

/* ---- Exported functions ----
 * Every one returns a status code (SNMP_startup returns 1). Every one that is
 * given a session, SNMPExit excepted, stores its result in lastStatus. */

/* Sessions. */
VANTSNMP_API int32_t VANTSNMP_CALL SNMPInit(SnmpSession **sessionOut);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPExit(SnmpSession *session);
/* Each non-null out-pointer receives the setting of the same name. */
VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetConfig(
    SnmpSession *session, int32_t *tries, int32_t *retries,
    int32_t *shortTimeoutMs, int32_t *longTimeoutMs, int32_t *multiMode,
    int32_t *decodeFlags, char *quickFail, char *adaptiveTimeout);
/* -1 (or the byte 0xFF for the two flags) leaves a setting unchanged. */
VANTSNMP_API int32_t VANTSNMP_CALL SNMPSetConfig(
    SnmpSession *session, int32_t tries, int32_t retries,
    int32_t shortTimeoutMs, int32_t longTimeoutMs, int32_t multiMode,
    int32_t decodeFlags, char quickFail, char adaptiveTimeout);
VANTSNMP_API int32_t VANTSNMP_CALL SNMP_startup(void);

/* Requests. oid is a byte-arc identifier (one byte per arc, see SOID2OID);
 * a null oid sends the bindings already prepared in the record. */
VANTSNMP_API int32_t VANTSNMP_CALL SNMPGet(SnmpSession *session,
    XportAddr *addr, const uint8_t *oid, uint8_t oidLength, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetNext(SnmpSession *session,
    XportAddr *addr, const uint8_t *oid, uint8_t oidLength, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPSet(SnmpSession *session,
    XportAddr *addr, const uint8_t *oid, uint8_t oidLength, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetMulti(SnmpSession *session,
    XportAddr *addr, const uint8_t *const *oids, const uint8_t *oidLengths,
    uint16_t count, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetNextMulti(SnmpSession *session,
    XportAddr *addr, const uint8_t *const *oids, const uint8_t *oidLengths,
    uint16_t count, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPSetMulti(SnmpSession *session,
    XportAddr *addr, const uint8_t *const *oids, const uint8_t *oidLengths,
    uint16_t count, SnmpPdu *pdu);
VANTSNMP_API int32_t VANTSNMP_CALL SNMPCommandMulti(SnmpSession *session,
    XportAddr *addr, SnmpPdu *pdu);

/* Codec. */
VANTSNMP_API int32_t VANTSNMP_CALL SOID2OID(const uint8_t *src,
    uint32_t length, SnmpOid *dst);
/* Writes the message at the end of buffer[0, size); *start and *length say
 * where it begins and how long it is. */
VANTSNMP_API int32_t VANTSNMP_CALL SnmpEncode(const SnmpPdu *pdu,
    uint8_t *buffer, uint16_t size, uint8_t **start, uint16_t *length);
/* Callers pass depth 1. */
VANTSNMP_API int32_t VANTSNMP_CALL SnmpDecode(const uint8_t *data,
    uint16_t length, SnmpPdu *pdu, uint16_t depth, uint32_t flags);

/* Address record. The two reserved words are not read. The caller fills
 * sockAddr afterwards with the agent's destination address. A null addr is
 * refused with SNMP_ERR_BADARG; a null name fills an empty name; a null node
 * leaves node zero. */
VANTSNMP_API int32_t VANTSNMP_CALL XPORTFillAddrPts(uint32_t reserved1,
    XportAddr *addr, const char *name, const uint8_t *node,
    uint32_t reserved2, uint32_t socket, int32_t instance, int32_t family);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTSNMP_FRAME_VANTSNMP_H */
