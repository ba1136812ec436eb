/* End-to-end check of the Windows DLL: a C caller that sees only the public
 * header and Windows Sockets, as an application would, run under wine
 * against a loopback agent. Usage: dll_smoke.exe <agent port>
 * Prints one line per check and exits 0 only when all of them hold. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame/vantsnmp.h"

/* Takes one library session through its whole life: startup, reads, a write that is read back, an
   error answer, a dead agent, a hand-made encode and decode, and exit. main runs the steps in a
   fixed order over one UDP socket, with one address record for the live agent and one for the
   silent port. Outcomes go through check, whose failure count decides the exit status. The order
   matters: the statistics check expects a session that has sent exactly once. */
static int failures = 0;

/* A failed check is counted and the run goes on, so one run also shows the later results. */
static void check(int ok, const char *what, long got) {
  printf("%s %s (%ld)\n", ok ? "ok  " : "FAIL", what, got);
  if (!ok) ++failures;
}

static void fill_agent(XportAddr *addr, SOCKET s, unsigned short port) {
  struct sockaddr_in to;
  XPORTFillAddrPts(0, addr, "smoke-agent", NULL, 0, (uint32_t)s, 0,
                   XPORT_FAMILY_IP);
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  memcpy(addr->sockAddr, &to, sizeof to);
}

int main(int argc, char **argv) {
  static const uint8_t sysDescr[] = {43, 6, 1, 2, 1, 1, 1, 0};
  static const uint8_t sysName[] = {43, 6, 1, 2, 1, 1, 5, 0};
  static const uint8_t system[] = {1, 3, 6, 1, 2, 1, 1};
  static const uint8_t missing[] = {43, 6, 1, 2, 1, 99, 0};
  const uint8_t *multi[2];
  uint8_t multiLengths[2];
  static SnmpPdu pdu, decoded;
  SnmpSession *session = NULL;
  XportAddr agent, silent;
  WSADATA wsa;
  SOCKET s, quiet;
  struct sockaddr_in quietAddr;
  int quietLength = sizeof quietAddr;
  uint8_t buffer[SNMP_MAX_MESSAGE];
  uint8_t *start = NULL;
  uint16_t length = 0;
  int32_t rc;

  if (argc != 2) {
    fprintf(stderr, "usage: dll_smoke <agent port>\n");
    return 2;
  }
  /* Windows Sockets must be started before the first socket call. Setup errors exit with 2, failed
     checks with 1. */
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return 2;
  fill_agent(&agent, s, (unsigned short)atoi(argv[1]));
  /* A bound socket that never answers stands for a dead agent. */
  quiet = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  /* Port 0, left by the memset, lets bind pick a free port, which getsockname reads back. The
     socket stays open because Windows can report a datagram sent to a closed port as a reset on
     the sending socket. */
  memset(&quietAddr, 0, sizeof quietAddr);
  quietAddr.sin_family = AF_INET;
  quietAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (quiet == INVALID_SOCKET ||
      bind(quiet, (struct sockaddr *)&quietAddr, sizeof quietAddr) != 0 ||
      getsockname(quiet, (struct sockaddr *)&quietAddr, &quietLength) != 0) {
    return 2;
  }
  fill_agent(&silent, s, ntohs(quietAddr.sin_port));

  check(SNMP_startup() == 1, "SNMP_startup", SNMP_startup());
  rc = SNMPInit(&session);
  check(rc == SNMP_OK && session != NULL, "SNMPInit", rc);
  if (session == NULL) return 1;

  rc = SNMPGet(session, &agent, sysDescr, sizeof sysDescr, &pdu);
  check(rc == SNMP_OK && pdu.varBinds[0].valueType == SNMP_TYPE_OCTETSTRING &&
            pdu.varBinds[0].valueLen > 0,
        "SNMPGet sysDescr.0", rc);
  printf("     sysDescr.0 = %s\n", pdu.varBinds[0].valueText);
  check(session->answeredCount == 1 && session->sentCount == 1,
        "statistics after one answer", session->sentCount);

  /* Cleared so that values left by the previous answer cannot satisfy the next check. */
  memset(&pdu, 0, sizeof pdu);
  /* This name spells 1.3 as two bytes, where the others pack it into 43 (1 * 40 + 3). The expected
     answer, 43.6.1.2.1.1.1.0, has 8 entries with a 1 at index 6. */
  rc = SNMPGetNext(session, &agent, system, sizeof system, &pdu);
  check(rc == SNMP_OK && pdu.varBinds[0].name.count == 8 &&
            pdu.varBinds[0].name.subIds[6] == 1,
        "SNMPGetNext from system", rc);

  memset(&pdu, 0, sizeof pdu);
  multi[0] = sysDescr;
  multi[1] = sysName;
  multiLengths[0] = sizeof sysDescr;
  multiLengths[1] = sizeof sysName;
  rc = SNMPGetMulti(session, &agent, multi, multiLengths, 2, &pdu);
  check(rc == SNMP_OK && pdu.varBindCount == 2 &&
            pdu.varBinds[1].status == SNMP_OK,
        "SNMPGetMulti of two", rc);

  memset(&pdu, 0, sizeof pdu);
  rc = SNMPGet(session, &agent, missing, sizeof missing, &pdu);
  check(rc == SNMP_AGENT_ERR_NOSUCHNAME &&
            pdu.varBinds[0].status == SNMP_AGENT_ERR_NOSUCHNAME,
        "SNMPGet of a missing name gives noSuchName", rc);

  memset(&pdu, 0, sizeof pdu);
  strcpy(pdu.varBinds[0].valueText, "wine");
  pdu.varBinds[0].valueLen = 4;
  pdu.varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  rc = SNMPSet(session, &agent, sysName, sizeof sysName, &pdu);
  check(rc == SNMP_OK, "SNMPSet sysName.0", rc);
  /* Without this, the text stored for the Set would still be in pdu and could pass for the agent's
     answer. */
  memset(&pdu, 0, sizeof pdu);
  rc = SNMPGet(session, &agent, sysName, sizeof sysName, &pdu);
  check(rc == SNMP_OK && strcmp(pdu.varBinds[0].valueText, "wine") == 0,
        "SNMPGet reads the value set", rc);

  /* Waits and the unresponsive-agent cache over Windows Sockets' select. */
  SNMPSetConfig(session, 1, 1, 50, 200, -1, -1, (char)0xFF, (char)0xFF);
  memset(&pdu, 0, sizeof pdu);
  rc = SNMPGet(session, &silent, sysDescr, sizeof sysDescr, &pdu);
  check(rc == SNMP_ERR_NORESPONSE && silent.unresponsive == 1,
        "SNMPGet of a silent agent gives no response", rc);
  /* The unresponsive mark lives in the address record, so this call must use the same record and
     follow the first one closely. */
  rc = SNMPGet(session, &silent, sysDescr, sizeof sysDescr, &pdu);
  check(rc == SNMP_ERR_NORESPONSE && session->lastStatus == rc,
        "a second Get within four seconds is refused", rc);

  memset(&pdu, 0, sizeof pdu);
  pdu.pduType = SNMP_PDU_GET;
  pdu.varBindCount = 1;
  SOID2OID(system, sizeof system, &pdu.varBinds[0].name);
  pdu.varBinds[0].valueType = SNMP_TYPE_NULL;
  rc = SnmpEncode(&pdu, buffer, sizeof buffer, &start, &length);
  /* The message is laid against the end of the buffer: one of 30 bytes starts 30 bytes before the
     end, not at buffer. */
  check(rc == SNMP_OK && start == buffer + sizeof buffer - length,
        "SnmpEncode", rc);
  rc = SnmpDecode(start, length, &decoded, 1, 0);
  /* Seven bytes went in as 1.3.6.1.2.1.1; with 1.3 packed into 43, six entries come back. */
  check(rc == SNMP_OK && decoded.varBinds[0].name.count == 6,
        "SnmpDecode reads it back", rc);

  check(SNMPExit(session) == SNMP_OK, "SNMPExit", 0);
  closesocket(s);
  closesocket(quiet);
  WSACleanup();
  /* 14 is the number of check calls above and has to change with them. */
  printf("%d passed, %d failed\n", 14 - failures, failures);
  return failures == 0 ? 0 : 1;
}
