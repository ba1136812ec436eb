#!/usr/bin/python3
# Writes objects.tsv, the tool's object names, from Debian's compiled MIB
# modules (python3-pysnmp4, python3-pysnmp4-mibs) and net-snmp's own MIB
# text (libsnmp-base, parsed with python3-pysmi), so the names are read
# from the modules and never typed by hand.
#
#   /usr/bin/python3 tools/common/mibs/generate.py > tools/common/mibs/objects.tsv
#
# Columns, tab-separated, one object per line in identifier order:
#   numeric identifier, module, name, kind (node, scalar, table, entry,
#   column, notification), syntax (the type or textual convention, "-" for
#   none), its base type (integer, string, oid, ipaddress, bits, counter64,
#   "-"), enumerations ("up(1) down(2)", "-" for none; a BITS object's
#   named bits the same way), for an entry its index objects ("ifIndex";
#   "IMPLIED x" for an implied last one), the DISPLAY-HINT of the syntax's
#   textual convention ("255a", "-" for none) and the object's UNITS
#   ("KBytes", "-" for none).
# Where two modules define the same identifier the one listed first below
# keeps it, so RFC1213-MIB names only what the newer modules left out, as
# net-snmp's tools show them with all these modules loaded.
import os
import sys

from pysnmp.proto import rfc1902
from pysnmp.smi import builder

MODULES = [
    "SNMPv2-SMI", "SNMPv2-MIB", "SNMPv2-TM", "IF-MIB", "IP-MIB", "IP-FORWARD-MIB",
    "TCP-MIB", "UDP-MIB", "HOST-RESOURCES-MIB", "HOST-RESOURCES-TYPES",
    "SNMP-FRAMEWORK-MIB", "SNMP-MPD-MIB", "SNMP-USER-BASED-SM-MIB",
    "SNMP-VIEW-BASED-ACM-MIB", "SNMP-COMMUNITY-MIB", "SNMP-TARGET-MIB",
    "SNMP-NOTIFICATION-MIB", "NOTIFICATION-LOG-MIB", "DISMAN-EVENT-MIB",
    "DISMAN-SCHEDULE-MIB", "AGENTX-MIB", "IPV6-MIB", "EtherLike-MIB", "BRIDGE-MIB",
    "P-BRIDGE-MIB", "Q-BRIDGE-MIB", "ENTITY-MIB", "ENTITY-SENSOR-MIB", "Printer-MIB",
    "IANAifType-MIB", "MTA-MIB", "NETWORK-SERVICES-MIB", "DISMAN-EXPRESSION-MIB", "TUNNEL-MIB",
    "SCTP-MIB", "IPV6-ICMP-MIB", "IPV6-TCP-MIB", "IPV6-UDP-MIB", "RMON-MIB", "MAU-MIB",
    "RFC1213-MIB",
    # net-snmp's own, from libsnmp-base's text
    "NET-SNMP-MIB", "NET-SNMP-TC", "NET-SNMP-AGENT-MIB", "NET-SNMP-EXTEND-MIB", "NET-SNMP-VACM-MIB",
    "UCD-SNMP-MIB", "UCD-DISKIO-MIB", "UCD-DLMOD-MIB",
    "LM-SENSORS-MIB",
]
NETSNMP_TEXT = "/usr/share/snmp/mibs"
SMIV1_MODULES = {"RFC1213-MIB"}
COMPILED = "/usr/lib/python3/dist-packages/pysnmp_mibs"
TEXT_MODULES = [m for m in MODULES if os.path.exists(os.path.join(NETSNMP_TEXT, m + ".txt"))]


def patch_bits():
    # Debian's compiled modules give Bits().subtype() named values, which
    # the installed pyasn1 no longer takes as a keyword there.
    def subtype(self, *args, **kwargs):
        named = kwargs.pop("namedValues", None)
        base = self
        if named is not None:
            base = type(type(self).__name__, (type(self),), {"namedValues": named})()
        return rfc1902.OctetString.subtype(base, *args, **kwargs)
    rfc1902.Bits.subtype = subtype


def read_text_module(module, known, types, bases, mib, rows):
    """Objects of one of net-snmp's text modules, read from pysmi's parse.

    pysmi cannot compile them here (the IETF modules they import are absent
    as text), so their declarations are resolved against the identifiers of
    the modules loaded before them (known: name to numeric identifier)."""
    from pysmi.parser import SmiStarParser
    with open(os.path.join(NETSNMP_TEXT, module + ".txt")) as f:
        tree = SmiStarParser().parse(f.read())[0]
    decls = tree[3]
    # Textual conventions with enumerations, for the objects that use them.
    for d in decls:
        if d[0] == "typeDeclaration" and d[2] and d[2][0] == "typeDeclarationRHS":
            rhs = d[2]
            syntax = rhs[-1] if len(rhs) > 1 else None
            if isinstance(syntax, tuple) and len(syntax) > 1 and isinstance(syntax[1], str):
                bases[d[1]] = BASE_WORDS.get(syntax[1], "-")
            if isinstance(syntax, tuple) and len(syntax) > 2 and isinstance(syntax[2], tuple) \
                    and syntax[2][0] == "enumSpec":
                types[d[1]] = " ".join("%s(%d)" % (n, v) for n, v in sorted(syntax[2][1], key=lambda x: x[1]))
    # An entry has an INDEX clause, or names the entry it augments (then it
    # shares that one's index).
    entries = {}
    for d in decls:
        if d[0] != "objectTypeClause" or not d[2] or d[2][0] != "row":
            continue
        for p in d[3:]:
            if isinstance(p, tuple) and p and p[0] == "INDEX":
                entries[d[1]] = ",".join(("IMPLIED " if implied else "") + col for implied, col in p[1])
        if d[1] not in entries and len(d) > 8 and isinstance(d[8], str):
            entries[d[1]] = d[8]
    for name, index in entries.items():
        while index in entries:
            index = entries[index]
        entries[name] = index
    pending = [d for d in decls if isinstance(d[-1], tuple) and d[-1] and d[-1][0] == "objectIdentifier"]
    # Parents may be declared after their children: resolve until stable.
    while pending:
        left = []
        for d in pending:
            parts = d[-1][1]
            parent, arcs = parts[0], parts[1:]
            if isinstance(parent, tuple):
                parent = parent[0]
            if isinstance(parent, int):
                base = (parent,)
            elif parent in known:
                base = known[parent]
            else:
                left.append(d)
                continue
            oid = base + tuple(a[1] if isinstance(a, tuple) else a for a in arcs)
            name = d[1]
            known[name] = oid
            syntax, base, enums, index, hint, units = "-", "-", "-", "-", "-", "-"
            kind = d[0]
            if kind == "objectTypeClause":
                syn = d[2]
                if syn[0] == "conceptualTable":
                    what = "table"
                elif name in entries:
                    what = "entry"
                    index = entries[name] or "-"
                else:
                    what = "column" if parts[0] in entries else "scalar"
                    if syn[0] == "BITS":
                        syntax, base = "Bits", "bits"
                        enums = " ".join("%s(%d)" % (n, v) for n, v in syn[1])
                    else:
                        syntax = syn[1] if isinstance(syn[1], str) else "INTEGER"
                        base = base_of_name(syntax, bases, mib)
                        if len(syn) > 2 and isinstance(syn[2], tuple) and syn[2][0] == "enumSpec":
                            enums = " ".join("%s(%d)" % (n, v) for n, v in sorted(syn[2][1], key=lambda x: x[1]))
                        elif syntax in types:
                            enums = types[syntax]
                        else:
                            # A convention of the compiled modules
                            # (StorageType, RowStatus, TruthValue).
                            convention = compiled_convention(syntax, mib)
                            if convention is not None:
                                enums = enums_of(convention)
                                hint = hint_of(convention)
                    if isinstance(d[3], tuple) and d[3] and d[3][0] == "UNITS" and d[3][1]:
                        units = d[3][1]
            elif kind == "notificationTypeClause":
                what = "notification"
            elif kind in ("valueDeclaration", "moduleIdentityClause", "objectIdentityClause",
                          "objectGroupClause", "notificationGroupClause", "moduleComplianceClause",
                          "agentCapabilitiesClause"):
                what = "node"
            else:
                continue
            if oid not in rows:
                rows[oid] = (module, name, what, syntax, base, enums, index, hint, units)
        if len(left) == len(pending):
            sys.exit("generate.py: %s: parents not found for %s" % (module, ", ".join(d[1] for d in left)))
        pending = left


BASE_WORDS = {
    "INTEGER": "integer", "Integer32": "integer", "Unsigned32": "integer", "Gauge32": "integer",
    "Counter32": "integer", "TimeTicks": "integer", "Counter": "integer", "Gauge": "integer",
    "OCTET STRING": "string", "Opaque": "string", "IpAddress": "ipaddress",
    "OBJECT IDENTIFIER": "oid", "Counter64": "counter64", "Bits": "bits", "BITS": "bits",
}


def base_of(value):
    """The base type of a pysnmp syntax object."""
    from pyasn1.type import univ
    if isinstance(value, rfc1902.IpAddress):
        return "ipaddress"
    if isinstance(value, rfc1902.Bits):
        return "bits"
    if isinstance(value, rfc1902.Counter64):
        return "counter64"
    if isinstance(value, univ.Integer):
        return "integer"
    if isinstance(value, univ.OctetString):
        return "string"
    if isinstance(value, univ.ObjectIdentifier):
        return "oid"
    return "-"


def base_of_name(name, local, mib):
    """The base type of a syntax named in net-snmp's text: a base type, a
    convention of the same module, or one of the compiled modules'."""
    if name in BASE_WORDS:
        return BASE_WORDS[name]
    if name in local:
        return local[name]
    for module in mib.mibSymbols.values():
        if name in module and isinstance(module[name], type):
            try:
                return base_of(module[name]())
            except Exception:
                pass
    return "-"


def compiled_convention(name, mib):
    """An instance of the compiled modules' type of that name, or None."""
    for module in mib.mibSymbols.values():
        if name in module and isinstance(module[name], type):
            try:
                return module[name]()
            except Exception:
                pass
    return None


def hint_of(syntax):
    """The DISPLAY-HINT of a syntax's textual convention, or "-"."""
    hint = getattr(syntax, "displayHint", None)
    return hint if isinstance(hint, str) and hint else "-"


def enums_of(syntax):
    named = getattr(syntax, "namedValues", None)
    if not named:
        return "-"
    items = sorted(named.items(), key=lambda kv: kv[1])
    # pysnmp's RowStatus adds notExists(0), which SNMPv2-TC does not have.
    if any(type(syntax).__name__ == "RowStatus" or c.__name__ == "RowStatus" for c in type(syntax).__mro__):
        items = [kv for kv in items if kv[0] != "notExists"]
    return " ".join("%s(%d)" % (name, value) for name, value in items)


def main():
    patch_bits()
    mib = builder.MibBuilder()
    mib.addMibSources(builder.DirMibSource(COMPILED))
    compiled = [m for m in MODULES if m not in TEXT_MODULES]
    mib.loadModules(*compiled)
    # Conventions net-snmp's text imports without objects of their own.
    mib.loadModules("HCNUM-TC")

    rows = {}
    known = {}
    for module in compiled:
        for name, node in mib.mibSymbols[module].items():
            kind = type(node).__name__
            oid = getattr(node, "name", None)
            if not isinstance(oid, tuple) or not oid or getattr(node, "label", name) != name:
                continue
            if kind in ("MibTableColumn",):
                what = "column"
            elif kind == "MibScalar":
                what = "scalar"
            elif kind == "MibTable":
                what = "table"
            elif kind == "MibTableRow":
                what = "entry"
            elif kind == "NotificationType":
                what = "notification"
            elif kind in ("MibIdentifier", "ObjectIdentity", "ModuleIdentity", "ModuleCompliance",
                          "ObjectGroup", "NotificationGroup", "AgentCapabilities"):
                what = "node"
            else:
                continue
            if oid in rows:
                continue
            syntax, base, enums, index, hint, units = "-", "-", "-", "-", "-", "-"
            if what in ("scalar", "column"):
                s = node.getSyntax()
                syntax = type(s).__name__
                base = base_of(s)
                enums = enums_of(s)
                hint = hint_of(s)
                units = node.getUnits() or "-"
                # RFC1213-MIB's own text defines DisplayString and
                # PhysAddress without hints (SMIv1 has none); the compiled
                # module takes SNMPv2-TC's in their place.
                if module in SMIV1_MODULES:
                    hint = "-"
            if what == "entry":
                parts = []
                for implied, mod, col in node.getIndexNames():
                    parts.append(("IMPLIED " if implied else "") + col)
                index = ",".join(parts) if parts else "-"
            rows[oid] = (module, name, what, syntax, base, enums, index, hint, units)
            known.setdefault(name, oid)
    types, bases = {}, {}
    for module in TEXT_MODULES:
        read_text_module(module, known, types, bases, mib, rows)

    out = sys.stdout
    for oid in sorted(rows):
        out.write("\t".join([".".join(str(a) for a in oid)] + list(rows[oid])) + "\n")


if __name__ == "__main__":
    main()
