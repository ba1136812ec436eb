// Sessions: creation, release and the two configuration calls.
#include <cstring>
#include <new>

#include "frame/default_communities.h"
#include "frame/library.h"
#include "frame/session.h"
#include "frame/status_cell.h"
#include "frame/vantsnmp.h"

using namespace vsnmp;

namespace {

constexpr int32_t kDefaultTries = 1;
constexpr int32_t kDefaultRetries = 1;
constexpr uint32_t kDefaultShortTimeoutMs = 100;
constexpr uint32_t kDefaultLongTimeoutMs = 1000;
// Bit value 1 has no effect; it is kept so the default reads back as 11.
constexpr uint32_t kDefaultDecodeFlags =
    1u | SNMP_DEC_SKIPSTRAY | SNMP_DEC_LENIENTSEQ;

// The flag byte 0xFF, -1 as a signed character, means "leave unchanged".
bool KeepsFlag(char value) { return static_cast<signed char>(value) == -1; }

}  // namespace

extern "C" {

VANTSNMP_API int32_t VANTSNMP_CALL SNMPInit(SnmpSession** sessionOut) {
  if (sessionOut == nullptr) return SNMP_ERR_BADARG;
  int32_t* cell = nullptr;
  const int32_t cellStatus = XPORTStatusAlloc(&cell);
  if (cellStatus != SNMP_OK) return cellStatus;
  SnmpSession* session = new (std::nothrow) SnmpSession;
  if (session == nullptr) {
    XPORTStatusFree(cell);
    return SNMP_ERR_NOMEM;
  }
  std::memset(session, 0, sizeof *session);
  session->tries = kDefaultTries;
  session->retries = kDefaultRetries;
  session->shortTimeoutMs = kDefaultShortTimeoutMs;
  session->longTimeoutMs = kDefaultLongTimeoutMs;
  session->multiMode = SNMP_MULTI_FALLBACK;
  session->quickFail = 1;
  session->adaptiveTimeout = 0;
  session->decodeFlags = kDefaultDecodeFlags;
  session->transportStatus = cell;
  // The lock is made before the session is handed out, so a failure to
  // create it leaves nothing allocated and *sessionOut untouched: every
  // session a caller holds can rely on libraryLock.
  if (!LibraryOpenSession()) {
    delete session;
    XPORTStatusFree(cell);
    return SNMP_ERR_NOMEM;
  }
  // The default communities are read from the environment when the first
  // session opens, and never again.
  DefaultCommunitiesLoad();
  *sessionOut = session;
  return SNMPFinish(session, SNMP_OK);
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPExit(SnmpSession* session) {
  if (session == nullptr) return SNMP_ERR_BADARG;
  XPORTStatusFree(session->transportStatus);
  delete session;
  LibraryCloseSession();
  return SNMP_OK;
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPGetConfig(
    SnmpSession* session, int32_t* tries, int32_t* retries,
    int32_t* shortTimeoutMs, int32_t* longTimeoutMs, int32_t* multiMode,
    int32_t* decodeFlags, char* quickFail, char* adaptiveTimeout) {
  if (session == nullptr) return SNMP_ERR_BADARG;
  if (tries != nullptr) *tries = session->tries;
  if (retries != nullptr) *retries = session->retries;
  if (shortTimeoutMs != nullptr) {
    *shortTimeoutMs = static_cast<int32_t>(session->shortTimeoutMs);
  }
  if (longTimeoutMs != nullptr) {
    *longTimeoutMs = static_cast<int32_t>(session->longTimeoutMs);
  }
  if (multiMode != nullptr) *multiMode = session->multiMode;
  if (decodeFlags != nullptr) {
    *decodeFlags = static_cast<int32_t>(session->decodeFlags);
  }
  if (quickFail != nullptr) *quickFail = static_cast<char>(session->quickFail);
  if (adaptiveTimeout != nullptr) {
    *adaptiveTimeout = static_cast<char>(session->adaptiveTimeout);
  }
  return SNMPFinish(session, SNMP_OK);
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMPSetConfig(
    SnmpSession* session, int32_t tries, int32_t retries,
    int32_t shortTimeoutMs, int32_t longTimeoutMs, int32_t multiMode,
    int32_t decodeFlags, char quickFail, char adaptiveTimeout) {
  if (session == nullptr) return SNMP_ERR_BADARG;
  if (tries != -1) session->tries = tries;
  if (retries != -1) session->retries = retries;
  if (shortTimeoutMs != -1) {
    session->shortTimeoutMs = static_cast<uint32_t>(shortTimeoutMs);
  }
  if (longTimeoutMs != -1) {
    session->longTimeoutMs = static_cast<uint32_t>(longTimeoutMs);
  }
  if (multiMode != -1) session->multiMode = multiMode;
  if (decodeFlags != -1) {
    session->decodeFlags = static_cast<uint32_t>(decodeFlags);
  }
  if (!KeepsFlag(quickFail)) {
    session->quickFail = static_cast<uint8_t>(quickFail);
  }
  if (!KeepsFlag(adaptiveTimeout)) {
    session->adaptiveTimeout = static_cast<uint8_t>(adaptiveTimeout);
  }
  return SNMPFinish(session, SNMP_OK);
}

VANTSNMP_API int32_t VANTSNMP_CALL SNMP_startup(void) { return 1; }

}  // extern "C"
