/* Compiled as C99 with warnings as errors: the public headers must be valid
 * C, and the layout pins are checked again by a C compiler. */
#include "frame/vantsnmp.h"
#include "frame/vantsnmp_oid.h"

int vantsnmp_header_c_check(void) {
  SnmpPdu pdu;
  SnmpSession session;
  XportAddr addr;
  pdu.varBindCount = 0;
  session.lastStatus = SNMP_OK;
  addr.family = XPORT_FAMILY_IP;
  if (SnmpOidFromText("1.3.6.1", &pdu.varBinds[0].name, NULL) != SNMP_OK) return -1;
  return pdu.varBindCount + session.lastStatus + addr.family +
         (SNMP_IS_AGENT_CLASS(SNMP_VB_UNANSWERED) ? 0 : 1);
}
