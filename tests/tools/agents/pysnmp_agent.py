#!/usr/bin/python3
"""An SNMPv2c agent on pysnmp's own engine, as an independent peer for the
poller's tests: usage pysnmp_agent.py PORT COMMUNITY.

It serves, under 1.3.6.1.4.1.32473.7 and nothing else (its view is that
subtree alone, so a GetNext past the last object is endOfMibView):
  .1.0  Counter64 5000000000 (above 2^32)
  .2.0  OCTET STRING of 3000 bytes (larger than a library record's value)
  .3.0  INTEGER -5
and, by pysnmp's own rules, noSuchInstance for .1.1 (an instance the
scalar lacks) and noSuchObject for .9.0 (no such object).
Exit status 3 when pysnmp cannot be imported, so that the test can skip.
"""
import sys

try:
    from pysnmp.carrier.asyncore.dgram import udp
    from pysnmp.entity import config, engine
    from pysnmp.entity.rfc3413 import cmdrsp, context
    from pysnmp.proto.api import v2c
except ImportError as error:
    print("pysnmp cannot be imported: %s" % error, flush=True)
    sys.exit(3)

SUBTREE = (1, 3, 6, 1, 4, 1, 32473, 7)
LONG_TEXT = b"abcdefghij" * 300


def main():
    port = int(sys.argv[1])
    community = sys.argv[2]
    snmp_engine = engine.SnmpEngine()
    config.addTransport(snmp_engine, udp.domainName,
                        udp.UdpTransport().openServerMode(("127.0.0.1", port)))
    config.addV1System(snmp_engine, "peer-area", community)
    # Security model 2 is SNMPv2c.
    config.addVacmUser(snmp_engine, 2, "peer-area", "noAuthNoPriv", SUBTREE)
    snmp_context = context.SnmpContext(snmp_engine)
    builder = snmp_context.getMibInstrum().getMibBuilder()
    MibScalar, MibScalarInstance = builder.importSymbols(
        "SNMPv2-SMI", "MibScalar", "MibScalarInstance")
    objects = [
        (1, v2c.Counter64(5000000000)),
        (2, v2c.OctetString(LONG_TEXT)),
        (3, v2c.Integer(-5)),
    ]
    symbols = {}
    for arc, value in objects:
        name = SUBTREE + (arc,)
        symbols["peerScalar%d" % arc] = MibScalar(name, value).setMaxAccess("readonly")
        symbols["peerInstance%d" % arc] = MibScalarInstance(name, (0,), value)
    builder.exportSymbols("__PEER-MIB", **symbols)
    cmdrsp.GetCommandResponder(snmp_engine, snmp_context)
    cmdrsp.NextCommandResponder(snmp_engine, snmp_context)
    cmdrsp.BulkCommandResponder(snmp_engine, snmp_context)
    print("ready", flush=True)
    snmp_engine.transportDispatcher.jobStarted(1)
    try:
        snmp_engine.transportDispatcher.runDispatcher()
    finally:
        snmp_engine.transportDispatcher.closeDispatcher()


if __name__ == "__main__":
    main()
