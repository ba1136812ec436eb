/*
 * vantsnmp-getmulti: one GetRequest of up to twenty objects.
 *
 *   vantsnmp-getmulti HOST PORT COMMUNITY OID...
 *
 * The identifiers are dotted text with arcs up to 65535 (an interface
 * index, an enterprise number), turned into binding names with
 * vantsnmp_oid.h; the prepared record goes out with a null identifier
 * list. Exit status: 0 every value printed, 1 an agent error, 2 no
 * answer or another failure, 3 bad arguments.
 */
#include "example_session.h"

int main(int argc, char **argv) {
    static SnmpPdu pdu; /* 26 KB: keep it off small stacks */
    ExampleAgent agent;
    int32_t status;
    int i, exitCode = 0;
    if (argc < 5 || argc - 4 > SNMP_MAX_VARBINDS) {
        fprintf(stderr, "usage: vantsnmp-getmulti HOST PORT COMMUNITY OID... (1 to 20)\n");
        return 3;
    }
    if (!example_open(&agent, "vantsnmp-getmulti", argv[1], argv[2], argv[3])) return 3;
    example_record(&agent, &pdu);
    for (i = 4; i < argc; ++i) {
        size_t at = 0;
        status = SnmpOidFromText(argv[i], &pdu.varBinds[i - 4].name, &at);
        if (status != SNMP_OK) {
            fprintf(stderr, "vantsnmp-getmulti: bad identifier %s at \"%s\"%s\n", argv[i],
                    argv[i] + at, status == SNMP_ERR_WIDENAME ? ": an arc above 65535" : "");
            example_close(&agent);
            return 3;
        }
    }
    pdu.varBindCount = (uint8_t)(argc - 4);

    /* A null identifier list sends the names already in the record. */
    status = SNMPGetMulti(agent.session, &agent.address, NULL, NULL, 0, &pdu);
    if (status == SNMP_OK) {
        /* The answer holds a value for every binding whose own status is
         * SNMP_OK; with SNMP_DEC_MARKWIDE a name or value the record could
         * not hold is marked there instead. */
        for (i = 0; i < pdu.varBindCount; ++i) {
            if (pdu.varBinds[i].status == SNMP_OK) {
                example_print(&pdu.varBinds[i]);
            } else {
                fprintf(stderr, "vantsnmp-getmulti: %s: status 0x%04lX\n", argv[i + 4],
                        (unsigned long)pdu.varBinds[i].status);
                exitCode = 1;
            }
        }
    } else if (SNMP_IS_AGENT_CLASS(status)) {
        /* An agent error answers no binding: errorIndex names the one at
         * fault (1-based, 0 for none), which carries the error too. */
        fprintf(stderr, "vantsnmp-getmulti: the agent refused %s: error-status %ld\n",
                pdu.errorIndex >= 1 && pdu.errorIndex < argc - 3 ? argv[pdu.errorIndex + 3]
                                                                   : "the request",
                (long)(status - SNMP_AGENT_ERR_BASE));
        exitCode = 1;
    } else {
        fprintf(stderr, "vantsnmp-getmulti: failed: 0x%04lX%s\n", (unsigned long)status,
                status == SNMP_ERR_NORESPONSE ? " (no response)" : "");
        exitCode = 2;
    }
    example_close(&agent);
    return exitCode;
}
