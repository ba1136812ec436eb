/*
 * vantsnmp_oid.h: object identifiers between dotted text and SnmpOid, for
 * callers of vantsnmp.h. Header only: the functions are static inline
 * here, so the library gains no exports and a program needs nothing more
 * than this file.
 *
 *   SnmpOid oid;
 *   size_t at;
 *   if (SnmpOidFromText("1.3.6.1.4.1.2021.10.1.3.1", &oid, &at) != SNMP_OK)
 *       ... the text is wrong at text[at] ...
 *   char text[SNMP_OID_TEXT_SIZE];
 *   SnmpOidToText(&oid, text, sizeof text);   -> "1.3.6.1.4.1.2021.10.1.3.1"
 *
 * An SnmpOid holds the first two arcs combined as 40 * X + Y in its first
 * element and 16 bits per element, so every arc, and 40 * X + Y, must be
 * at most 65535; an identifier has 2 to 65 arcs (64 elements).
 */
#ifndef VANTSNMP_OID_H
#define VANTSNMP_OID_H

#include <stddef.h>
#include <stdint.h>

#include "vantsnmp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the longest text SnmpOidToText writes (65 arcs of up to five
 * digits, the dots and the terminating zero). */
#define SNMP_OID_TEXT_SIZE 400

/*
 * Parses dotted decimal ("1.3.6.1.2.1.1.5.0", a leading dot allowed) into
 * *out. Returns
 *   SNMP_OK             *out holds the identifier;
 *   SNMP_ERR_WIDENAME   an arc is above 65535, or 40 * X + Y is;
 *   SNMP_ERR_BADCOUNT   fewer than two arcs or more than 65;
 *   SNMP_ERR_BADARG     null arguments, or text that is not dotted
 *                       decimal, a first arc above 2 or a second arc of 40
 *                       or more under 0 and 1.
 * On failure *out is left as it was and, when errorAt is not null,
 * *errorAt is the offset in text of the arc or character at fault.
 */
static inline int32_t SnmpOidFromText(const char *text, SnmpOid *out, size_t *errorAt) {
    uint32_t arcs[SNMP_MAX_SUBIDS + 1];
    size_t count = 0;
    size_t i = 0;
    size_t at = 0;
    int32_t status = SNMP_OK;
    if (errorAt != NULL) *errorAt = 0;
    if (text == NULL || out == NULL) return SNMP_ERR_BADARG;
    if (text[0] == '.') i = 1;
    for (;;) {
        uint32_t arc = 0;
        size_t start = i;
        if (text[i] < '0' || text[i] > '9') {
            at = i;
            status = SNMP_ERR_BADARG;
            break;
        }
        while (text[i] >= '0' && text[i] <= '9') {
            if (arc <= 65535u) arc = arc * 10u + (uint32_t)(text[i] - '0');
            ++i;
        }
        if (count == SNMP_MAX_SUBIDS + 1) {
            at = start;
            status = SNMP_ERR_BADCOUNT;
            break;
        }
        if (arc > 65535u) {
            at = start;
            status = SNMP_ERR_WIDENAME;
            break;
        }
        arcs[count++] = arc;
        if (text[i] == '\0') break;
        if (text[i] != '.') {
            at = i;
            status = SNMP_ERR_BADARG;
            break;
        }
        ++i;
    }
    if (status == SNMP_OK && count < 2) {
        at = 0;
        status = SNMP_ERR_BADCOUNT;
    } else if (status == SNMP_OK && (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))) {
        at = text[0] == '.' ? 1 : 0;
        status = SNMP_ERR_BADARG;
    } else if (status == SNMP_OK && arcs[0] * 40u + arcs[1] > 65535u) {
        at = text[0] == '.' ? 1 : 0;
        status = SNMP_ERR_WIDENAME;
    }
    if (status != SNMP_OK) {
        if (errorAt != NULL) *errorAt = at;
        return status;
    }
    out->count = (uint16_t)(count - 1);
    out->subIds[0] = (uint16_t)(arcs[0] * 40u + arcs[1]);
    for (i = 2; i < count; ++i) out->subIds[i - 1] = (uint16_t)arcs[i];
    return SNMP_OK;
}

/*
 * Writes oid as dotted decimal without a leading dot, "1.3.6.1.2.1.1.5.0",
 * into text, at most size bytes with the terminating zero (size
 * SNMP_OID_TEXT_SIZE always suffices). Returns SNMP_OK; SNMP_ERR_OVERRUN
 * when text is too small (it then holds as many whole arcs as fit);
 * SNMP_ERR_BADARG for null arguments, no room at all, or a count of 0 or
 * above 64. An element of 80 or more is arc 2 with a second arc of 40 or
 * more, as BER reads it.
 */
static inline int32_t SnmpOidToText(const SnmpOid *oid, char *text, size_t size) {
    size_t used = 0;
    uint16_t k;
    if (oid == NULL || text == NULL || size == 0) return SNMP_ERR_BADARG;
    text[0] = '\0';
    if (oid->count == 0 || oid->count > SNMP_MAX_SUBIDS) return SNMP_ERR_BADARG;
    for (k = 0; k <= oid->count; ++k) {
        char digits[8];
        size_t n = 0;
        size_t need;
        uint32_t arc;
        const uint32_t first = oid->subIds[0];
        const uint32_t x = first < 80u ? first / 40u : 2u;
        if (k == 0) {
            arc = x;
        } else if (k == 1) {
            arc = first - 40u * x;
        } else {
            arc = oid->subIds[k - 1];
        }
        do {
            digits[n++] = (char)('0' + arc % 10u);
            arc /= 10u;
        } while (arc != 0);
        need = n + (k == 0 ? 0u : 1u);
        if (used + need + 1 > size) {
            text[used] = '\0';
            return SNMP_ERR_OVERRUN;
        }
        if (k != 0) text[used++] = '.';
        while (n > 0) text[used++] = digits[--n];
    }
    text[used] = '\0';
    return SNMP_OK;
}

#ifdef __cplusplus
}
#endif

#endif /* VANTSNMP_OID_H */
