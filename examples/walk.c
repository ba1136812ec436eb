/*
 * vantsnmp-walk: the objects under an identifier, one GetNext at a time.
 *
 *   vantsnmp-walk HOST PORT COMMUNITY [OID]      (default 1.3.6.1.2.1.1)
 *
 * With SNMP_DEC_MARKWIDE on (example_open sets it), a name with an arc
 * above 65535 comes back as SNMP_ERR_WIDENAME in the binding's status,
 * cut before that arc: the walk says so and goes on past that whole
 * subtree, since every name under the cut one is as wide. Exit status: 0
 * the subtree walked, 1 objects skipped or an agent error, 2 no answer or
 * another failure, 3 bad arguments.
 */
#include "example_session.h"

/* Whether oid begins with prefix. */
static int under(const SnmpOid *oid, const SnmpOid *prefix) {
    uint16_t i;
    if (oid->count < prefix->count) return 0;
    for (i = 0; i < prefix->count; ++i)
        if (oid->subIds[i] != prefix->subIds[i]) return 0;
    return 1;
}

int main(int argc, char **argv) {
    static SnmpPdu pdu;
    ExampleAgent agent;
    SnmpOid root, cursor;
    char text[SNMP_OID_TEXT_SIZE];
    int exitCode = 0;
    size_t at = 0;
    const char *start = argc == 5 ? argv[4] : "1.3.6.1.2.1.1";
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: vantsnmp-walk HOST PORT COMMUNITY [OID]\n");
        return 3;
    }
    if (SnmpOidFromText(start, &root, &at) != SNMP_OK) {
        fprintf(stderr, "vantsnmp-walk: bad identifier %s at \"%s\"\n", start, start + at);
        return 3;
    }
    if (!example_open(&agent, "vantsnmp-walk", argv[1], argv[2], argv[3])) return 3;
    cursor = root;
    for (;;) {
        int32_t status;
        const SnmpVarBind *vb = &pdu.varBinds[0];
        example_record(&agent, &pdu);
        pdu.varBinds[0].name = cursor;
        pdu.varBindCount = 1;
        status = SNMPGetNext(agent.session, &agent.address, NULL, 0, &pdu);
        /* noSuchName: nothing after cursor in the agent's whole tree. */
        if (status == SNMP_AGENT_ERR_NOSUCHNAME) break;
        if (status != SNMP_OK) {
            fprintf(stderr, "vantsnmp-walk: failed: 0x%04lX\n", (unsigned long)status);
            exitCode = SNMP_IS_AGENT_CLASS(status) ? 1 : 2;
            break;
        }
        if (!under(&vb->name, &root)) break;
        if (vb->status == SNMP_ERR_WIDENAME) {
            /* The name holds the arcs before the wide one: step past every
             * name under it. */
            SnmpOid past = vb->name;
            SnmpOidToText(&past, text, sizeof text);
            fprintf(stderr, "vantsnmp-walk: skipped .%s: names with an arc above 65535\n", text);
            exitCode = 1;
            while (past.count > 0 && past.subIds[past.count - 1] == 65535) --past.count;
            if (past.count <= root.count) break;
            ++past.subIds[past.count - 1];
            cursor = past;
            /* The next GetNext from past would pass over past itself. */
            example_record(&agent, &pdu);
            pdu.varBinds[0].name = cursor;
            pdu.varBindCount = 1;
            if (SNMPGet(agent.session, &agent.address, NULL, 0, &pdu) == SNMP_OK &&
                pdu.varBinds[0].status == SNMP_OK)
                example_print(&pdu.varBinds[0]);
            continue;
        }
        if (vb->status == SNMP_ERR_WIDEVALUE) exitCode = 1;
        example_print(vb);
        cursor = vb->name;
    }
    example_close(&agent);
    return exitCode;
}
