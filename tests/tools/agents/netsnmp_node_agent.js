// An SNMPv2c agent on npm's net-snmp package, as an independent peer for
// the poller's tests: usage node netsnmp_node_agent.js MODULES PORT
// COMMUNITY, where MODULES is the node_modules folder that holds net-snmp.
//
// It serves the same objects as pysnmp_agent.py, under
// 1.3.6.1.4.1.32473.7 and nothing else:
//   .1.0  Counter64 5000000000 (above 2^32)
//   .2.0  OCTET STRING of 3000 bytes
//   .3.0  INTEGER -5
// and, by the package's own rules, noSuchInstance for .1.1, noSuchObject
// for .9.0 and endOfMibView after .3.0.
// Exit status 3 when the package cannot be loaded, so that the test can skip.
"use strict";

const path = require("path");
let snmp;
try {
  snmp = require(path.join(process.argv[2], "net-snmp"));
} catch (error) {
  console.log("net-snmp cannot be loaded: " + error.message);
  process.exit(3);
}

const port = Number(process.argv[3]);
const community = process.argv[4];
const subtree = "1.3.6.1.4.1.32473.7";

const agent = snmp.createAgent({ port: port, address: "127.0.0.1" }, (error) => {
  if (error) console.log(error.message);
});
agent.getAuthorizer().addCommunity(community);
const mib = agent.getMib();
// The Counter64 as the package takes one above 2^32: its 8 bytes.
const big = Buffer.alloc(8);
big.writeBigUInt64BE(5000000000n);
const objects = [
  ["peerCounter64", 1, snmp.ObjectType.Counter64, big],
  ["peerLongText", 2, snmp.ObjectType.OctetString, "abcdefghij".repeat(300)],
  ["peerInteger", 3, snmp.ObjectType.Integer, -5],
];
for (const [name, arc, type, value] of objects) {
  mib.registerProvider({
    name: name,
    type: snmp.MibProviderType.Scalar,
    oid: subtree + "." + arc,
    scalarType: type,
    maxAccess: snmp.MaxAccess["read-only"],
  });
  mib.setScalarValue(name, value);
}
console.log("ready");
