// The request operations against Debian's net-snmp agent (snmpd), an
// independent SNMPv1 implementation, on a free port of 127.0.0.1. Only the
// library's exported calls make the requests. Skipped when snmpd is not
// installed, except under CI, where its absence is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/communities.h"
#include "frame/vantsnmp.h"
#include "tests/common/loopback_peer.h"
#include "tests/common/snmpd_process.h"

namespace vsnmp {
namespace {

using testkit::ClientLink;
using testkit::FindSnmpd;
using testkit::FreeLoopbackPort;
using testkit::SessionGuard;
using testkit::SnmpdProcess;

const uint8_t kSystem[] = {1, 3, 6, 1, 2, 1, 1};
const uint8_t kSysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const uint8_t kSysObjectId[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const uint8_t kSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
const uint8_t kSysContact[] = {1, 3, 6, 1, 2, 1, 1, 4, 0};
const uint8_t kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const uint8_t kSysLocation[] = {1, 3, 6, 1, 2, 1, 1, 6, 0};
const uint8_t kMissing[] = {1, 3, 6, 1, 2, 1, 1, 99, 0};

const char* const kDescr = "vantsnmp interop peer";
const char* const kName = "interop-peer";
const char* const kLocation = "loopback lab";
const char* const kWriteCommunity = "rw-interop";

std::string Text(const SnmpVarBind& b) {
  return std::string(b.valueText, b.valueLen);
}

// sysContact is left out so that it stays writable.
std::string SnmpdConfig() {
  return std::string("rocommunity ") + defaultInetCommunity() + " 127.0.0.1\n" +
         "rwcommunity " + kWriteCommunity + " 127.0.0.1\n" + "sysDescr " + kDescr + "\n" +
         "sysName " + kName + "\n" + "sysLocation " + kLocation + "\n";
}

// Asks with GetNextRequests, which the unresponsive-agent cache never
// refuses, until snmpd answers or the limit passes.
bool WaitUntilAnswering(SnmpdProcess& snmpd, SnmpSession* session,
                        XportAddr* addr) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  SnmpPdu* pdu = new SnmpPdu{};
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < until &&
         snmpd.Running()) {
    std::memset(pdu, 0, sizeof *pdu);
    answered = SNMPGetNext(session, addr, kSystem, sizeof kSystem, pdu) ==
               SNMP_OK;
  }
  delete pdu;
  return answered;
}

TEST(SnmpdInterop, RequestsAgainstNetSnmpAgent) {
  const std::string program = FindSnmpd();
  if (program.empty()) {
    if (testkit::UnderCi()) FAIL() << "snmpd is not installed";
    GTEST_SKIP() << "snmpd is not installed";
  }

  SessionGuard session;
  ASSERT_NE(nullptr, session.get());
  session->tries = 1;
  session->retries = 0;
  session->shortTimeoutMs = 300;

  // The free port may be taken again before snmpd binds it: try afresh.
  std::unique_ptr<SnmpdProcess> snmpd;
  std::unique_ptr<ClientLink> link;
  std::string failures;
  for (int attempt = 0; attempt < 3 && link == nullptr; ++attempt) {
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(0, port);
    snmpd = std::make_unique<SnmpdProcess>(program, port, SnmpdConfig());
    ASSERT_TRUE(snmpd->Started());
    auto candidate = std::make_unique<ClientLink>(port, "snmpd-peer", 0);
    if (WaitUntilAnswering(*snmpd, session.get(), &candidate->addr)) {
      link = std::move(candidate);
    } else {
      failures += "port " + std::to_string(port) + ":\n" + snmpd->Log();
      snmpd.reset();
    }
  }
  ASSERT_NE(nullptr, link) << "snmpd never answered\n" << failures;
  XportAddr* addr = &link->addr;

  // Roomy settings for the checks themselves, on a machine under load.
  session->tries = 2;
  session->retries = 1;
  session->shortTimeoutMs = 500;
  session->longTimeoutMs = 1500;
  session->multiMode = SNMP_MULTI_FALLBACK;

  auto pdu = testkit::NewPdu();

  // GetRequest with the library's default community.
  ASSERT_EQ(SNMP_OK,
            SNMPGet(session.get(), addr, kSysDescr, sizeof kSysDescr,
                    pdu.get()));
  EXPECT_EQ(SNMP_PDU_RESPONSE, pdu->pduType);
  EXPECT_EQ(0, pdu->version);
  // Compared without printing: the default may be a user's credential.
  EXPECT_TRUE(std::strcmp(defaultInetCommunity(), pdu->community) == 0);
  ASSERT_EQ(1, pdu->varBindCount);
  EXPECT_EQ(SNMP_TYPE_OCTETSTRING, pdu->varBinds[0].valueType);
  EXPECT_EQ(kDescr, Text(pdu->varBinds[0]));
  EXPECT_EQ(SNMP_OK, pdu->varBinds[0].status);
  EXPECT_EQ(SNMP_VB_UNANSWERED, pdu->varBinds[1].status);
  EXPECT_EQ(SNMP_OK, session->lastStatus);

  // GetNextRequest from the system group's own identifier.
  pdu = testkit::NewPdu();
  ASSERT_EQ(SNMP_OK,
            SNMPGetNext(session.get(), addr, kSystem, sizeof kSystem,
                        pdu.get()));
  const SnmpOid sysDescrName = testkit::Oid("1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(0, std::memcmp(&sysDescrName, &pdu->varBinds[0].name,
                           sizeof sysDescrName));
  EXPECT_EQ(kDescr, Text(pdu->varBinds[0]));

  // Several system variables in one GetRequest.
  {
    const uint8_t* oids[] = {kSysDescr, kSysObjectId, kSysUpTime, kSysName,
                             kSysLocation};
    const uint8_t lengths[] = {sizeof kSysDescr, sizeof kSysObjectId,
                               sizeof kSysUpTime, sizeof kSysName,
                               sizeof kSysLocation};
    pdu = testkit::NewPdu();
    const int32_t sentBefore = session->sentCount;
    ASSERT_EQ(SNMP_OK,
              SNMPGetMulti(session.get(), addr, oids, lengths, 5, pdu.get()));
    EXPECT_EQ(sentBefore + 1, session->sentCount);
    EXPECT_EQ(0, session->splitCount);
    ASSERT_EQ(5, pdu->varBindCount);
    EXPECT_EQ(kDescr, Text(pdu->varBinds[0]));
    EXPECT_EQ(SNMP_TYPE_OID, pdu->varBinds[1].valueType);
    EXPECT_GE(pdu->varBinds[1].oidValue.count, 2);
    EXPECT_EQ(SNMP_TYPE_TIMETICKS, pdu->varBinds[2].valueType);
    EXPECT_EQ(kName, Text(pdu->varBinds[3]));
    EXPECT_EQ(kLocation, Text(pdu->varBinds[4]));
    for (int i = 0; i < SNMP_MAX_VARBINDS; ++i) {
      EXPECT_EQ(i < 5 ? SNMP_OK : SNMP_VB_UNANSWERED, pdu->varBinds[i].status)
          << "binding " << i;
    }
  }

  // noSuchName, alone and in the middle of a request, whole and split.
  pdu = testkit::NewPdu();
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME,
            SNMPGet(session.get(), addr, kMissing, sizeof kMissing, pdu.get()));
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, pdu->varBinds[0].status);
  EXPECT_EQ(2, pdu->errorStatus);
  EXPECT_EQ(1, pdu->errorIndex);
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, session->lastStatus);
  {
    const uint8_t* oids[] = {kSysDescr, kMissing, kSysName};
    const uint8_t lengths[] = {sizeof kSysDescr, sizeof kMissing,
                               sizeof kSysName};
    for (int32_t mode : {SNMP_MULTI_FALLBACK, SNMP_MULTI_SPLIT}) {
      SCOPED_TRACE(mode);
      session->multiMode = mode;
      pdu = testkit::NewPdu();
      EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME,
                SNMPGetMulti(session.get(), addr, oids, lengths, 3, pdu.get()));
      EXPECT_EQ(2, pdu->errorStatus);
      EXPECT_EQ(2, pdu->errorIndex);
      EXPECT_EQ(SNMP_OK, pdu->varBinds[0].status);
      EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME, pdu->varBinds[1].status);
      EXPECT_EQ(3, pdu->varBindCount);
      if (mode == SNMP_MULTI_SPLIT) {
        // Binding 0 got its own answer; binding 2 was never sent.
        EXPECT_EQ(kDescr, Text(pdu->varBinds[0]));
        EXPECT_EQ(SNMP_TYPE_NULL, pdu->varBinds[2].valueType);
      } else {
        EXPECT_EQ(SNMP_VB_UNANSWERED, pdu->varBinds[2].status);
      }
    }
    session->multiMode = SNMP_MULTI_FALLBACK;
  }

  // SetRequest of sysContact through the write community, read back; the
  // read-only community may not write it.
  const std::string contact = "ops@interop.test";
  pdu = testkit::NewPdu();
  std::strcpy(pdu->community, kWriteCommunity);
  pdu->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  std::memcpy(pdu->varBinds[0].valueText, contact.data(), contact.size());
  pdu->varBinds[0].valueLen = static_cast<uint16_t>(contact.size());
  ASSERT_EQ(SNMP_OK, SNMPSet(session.get(), addr, kSysContact,
                             sizeof kSysContact, pdu.get()));
  EXPECT_EQ(contact, Text(pdu->varBinds[0]));

  pdu = testkit::NewPdu();
  std::strcpy(pdu->community, defaultInetCommunity());
  pdu->varBinds[0].valueType = SNMP_TYPE_OCTETSTRING;
  pdu->varBinds[0].valueText[0] = 'x';
  pdu->varBinds[0].valueLen = 1;
  EXPECT_EQ(SNMP_AGENT_ERR_NOSUCHNAME,
            SNMPSet(session.get(), addr, kSysContact, sizeof kSysContact,
                    pdu.get()));

  pdu = testkit::NewPdu();
  ASSERT_EQ(SNMP_OK, SNMPGet(session.get(), addr, kSysContact,
                             sizeof kSysContact, pdu.get()));
  EXPECT_EQ(contact, Text(pdu->varBinds[0]));

  EXPECT_EQ(0, addr->unresponsive);
}

}  // namespace
}  // namespace vsnmp
