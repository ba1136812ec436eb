/*
 * vantsnmp-set: one SetRequest, then the object read back with a Get.
 *
 *   vantsnmp-set HOST PORT COMMUNITY OID i NUMBER
 *   vantsnmp-set HOST PORT COMMUNITY OID s TEXT
 *
 * A Set's value goes into the binding beside its name: valueType says
 * which field holds it (intValue for INTEGER, Counter, Gauge and
 * TimeTicks; valueText and valueLen for an OCTET STRING; oidValue for an
 * OBJECT IDENTIFIER; ipAddr for an IpAddress). The answer then replaces
 * the record's bindings. Exit status: 0 set and read back, 1 an agent
 * error, 2 no answer or another failure, 3 bad arguments.
 */
#include "example_session.h"

int main(int argc, char **argv) {
    static SnmpPdu pdu;
    ExampleAgent agent;
    SnmpOid name;
    SnmpVarBind *vb = &pdu.varBinds[0];
    int32_t status;
    size_t at = 0;
    if (argc != 7 || (strcmp(argv[5], "i") != 0 && strcmp(argv[5], "s") != 0)) {
        fprintf(stderr, "usage: vantsnmp-set HOST PORT COMMUNITY OID i NUMBER|s TEXT\n");
        return 3;
    }
    if (SnmpOidFromText(argv[4], &name, &at) != SNMP_OK) {
        fprintf(stderr, "vantsnmp-set: bad identifier %s at \"%s\"\n", argv[4], argv[4] + at);
        return 3;
    }
    if (!example_open(&agent, "vantsnmp-set", argv[1], argv[2], argv[3])) return 3;

    example_record(&agent, &pdu);
    vb->name = name;
    if (argv[5][0] == 'i') {
        char *end;
        long value = strtol(argv[6], &end, 10);
        if (end == argv[6] || *end != '\0') {
            fprintf(stderr, "vantsnmp-set: not a number: %s\n", argv[6]);
            example_close(&agent);
            return 3;
        }
        vb->valueType = SNMP_TYPE_INTEGER;
        vb->intValue = (uint32_t)(int32_t)value; /* two's complement */
    } else {
        size_t length = strlen(argv[6]);
        if (length >= SNMP_VALUE_TEXT_SIZE) {
            fprintf(stderr, "vantsnmp-set: at most %d bytes\n", SNMP_VALUE_TEXT_SIZE - 1);
            example_close(&agent);
            return 3;
        }
        vb->valueType = SNMP_TYPE_OCTETSTRING;
        memcpy(vb->valueText, argv[6], length);
        vb->valueLen = (uint16_t)length;
    }
    pdu.varBindCount = 1;
    /* A null identifier sends the prepared binding, value and all. */
    status = SNMPSet(agent.session, &agent.address, NULL, 0, &pdu);
    if (status != SNMP_OK) {
        fprintf(stderr, "vantsnmp-set: the set failed: 0x%04lX%s\n", (unsigned long)status,
                SNMP_IS_AGENT_CLASS(status) ? " (the agent's error; nothing was set)" : "");
        example_close(&agent);
        return SNMP_IS_AGENT_CLASS(status) ? 1 : 2;
    }

    /* Read it back in a fresh record: a Get sends NULL values. */
    example_record(&agent, &pdu);
    vb->name = name;
    pdu.varBindCount = 1;
    status = SNMPGet(agent.session, &agent.address, NULL, 0, &pdu);
    if (status == SNMP_OK) status = vb->status;
    if (status == SNMP_OK) example_print(vb);
    else fprintf(stderr, "vantsnmp-set: set, but the read back failed: 0x%04lX\n",
                 (unsigned long)status);
    example_close(&agent);
    return status == SNMP_OK ? 0 : SNMP_IS_AGENT_CLASS(status) ? 1 : 2;
}
