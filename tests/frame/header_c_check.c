/* Compiled as C99 with warnings as errors: the public header must be valid C,
 * and its layout pins are checked again by a C compiler. */
#include "frame/vantsnmp.h"

int vantsnmp_header_c_check(void) {
  SnmpPdu pdu;
  SnmpSession session;
  XportAddr addr;
  pdu.varBindCount = 0;
  session.lastStatus = SNMP_OK;
  addr.family = XPORT_FAMILY_IP;
  return pdu.varBindCount + session.lastStatus + addr.family +
         (SNMP_IS_AGENT_CLASS(SNMP_VB_UNANSWERED) ? 0 : 1);
}
