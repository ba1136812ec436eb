#include "common/status_text.h"

#include <cstdio>

#include <vantsnmp.h>
#include <vantsnmp_poll.h>

namespace vsnmp::tool {

namespace {

struct StatusName {
  int32_t status;
  const char* text;
};

constexpr StatusName kTexts[] = {
    {SNMP_OK, "ok"},
    {SNMP_AGENT_ERR_TOOBIG, "tooBig (the agent's answer would not fit its limit)"},
    {SNMP_AGENT_ERR_NOSUCHNAME, "noSuchName"},
    {SNMP_AGENT_ERR_BADVALUE, "badValue"},
    {SNMP_AGENT_ERR_READONLY, "readOnly"},
    {SNMP_AGENT_ERR_GENERR, "genErr"},
    // An SNMPv2c agent's own error-statuses.
    {SNMP_AGENT_ERR_BASE + 6, "noAccess"},
    {SNMP_AGENT_ERR_BASE + 7, "wrongType"},
    {SNMP_AGENT_ERR_BASE + 8, "wrongLength"},
    {SNMP_AGENT_ERR_BASE + 9, "wrongEncoding"},
    {SNMP_AGENT_ERR_BASE + 10, "wrongValue"},
    {SNMP_AGENT_ERR_BASE + 11, "noCreation"},
    {SNMP_AGENT_ERR_BASE + 12, "inconsistentValue"},
    {SNMP_AGENT_ERR_BASE + 13, "resourceUnavailable"},
    {SNMP_AGENT_ERR_BASE + 14, "commitFailed"},
    {SNMP_AGENT_ERR_BASE + 15, "undoFailed"},
    {SNMP_AGENT_ERR_BASE + 16, "authorizationError"},
    {SNMP_AGENT_ERR_BASE + 17, "notWritable"},
    {SNMP_AGENT_ERR_BASE + 18, "inconsistentName"},
    {SNMP_VB_UNANSWERED, "not answered"},
    {SNMP_ERR_BADARG, "bad argument or socket failure"},
    {SNMP_ERR_NOMEM, "out of memory"},
    {SNMP_ERR_NODATA, "no data"},
    {SNMP_ERR_BADCOUNT, "bad binding count"},
    {SNMP_ERR_NORESPONSE, "no response"},
    {SNMP_ERR_BADPACKET, "malformed message"},
    {SNMP_ERR_BADTYPE, "a type that cannot be sent"},
    {SNMP_ERR_TOOBIG, "answer larger than 1024 bytes"},
    {SNMP_ERR_OVERRUN, "malformed message (an element runs past its end)"},
    {SNMP_ERR_MULTITOOBIG, "too big for one request"},
    {SNMP_ERR_COMMUNITYONLY, "community only"},
    {SNMP_ERR_WIDENAME, "the name has an arc above 65535"},
    {SNMP_ERR_WIDEVALUE, "the identifier value has an arc above 65535"},
    {VSNMP_POLL_BUSY, "the target is still running an operation"},
    {VSNMP_POLL_FULL, "the poller's table is full"},
    {VSNMP_POLL_IDLE, "nothing running"},
    {VSNMP_POLL_SKIPPED, "skipped: its answers do not fit even asked alone"},
    {VSNMP_POLL_SOCKET, "the poller's socket could not be opened or used"},
    {VSNMP_POLL_CANCELLED, "cancelled"},
    {VSNMP_POLL_LIMIT, "walk limit reached"},
    // Per binding: the exception values, as net-snmp's tools name them.
    {VSNMP_POLL_NOSUCHOBJECT, "noSuchObject"},
    {VSNMP_POLL_NOSUCHINSTANCE, "noSuchInstance"},
    {VSNMP_POLL_ENDOFMIBVIEW, "endOfMibView"},
};

// The poller receives answers of up to VSNMP_POLL_MAX_ANSWER bytes (its
// datagram buffer, not the library's 1024-byte record).
#define VSNMP_STATUS_TEXT_NUMBER(n) #n
#define VSNMP_STATUS_TEXT_BYTES(n) VSNMP_STATUS_TEXT_NUMBER(n)
constexpr char kPollTooBig[] =
    "answer larger than " VSNMP_STATUS_TEXT_BYTES(VSNMP_POLL_MAX_ANSWER) " bytes";

// net-snmp's texts of the error-statuses 0 to 18, by number.
constexpr const char* kNetSnmpReasons[] = {
    "(noError) No Error",
    "(tooBig) Response message would have been too large.",
    "(noSuchName) There is no such variable name in this MIB.",
    "(badValue) The value given has the wrong type or length.",
    "(readOnly) The two parties used do not have access to use the specified SNMP PDU.",
    "(genError) A general failure occured",
    "noAccess",
    "wrongType (The set datatype does not match the data type the agent expects)",
    "wrongLength (The set value has an illegal length from what the agent expects)",
    "wrongEncoding",
    "wrongValue (The set value is illegal or unsupported in some way)",
    "noCreation (That table does not support row creation or that object can not ever be "
    "created)",
    "inconsistentValue (The set value is illegal or unsupported in some way)",
    "resourceUnavailable (This is likely a out-of-memory failure within the agent)",
    "commitFailed",
    "undoFailed",
    "authorizationError (access denied to that object)",
    "notWritable (That object does not support modification)",
    "inconsistentName (That object can not currently be created)",
};

}  // namespace

std::string NetSnmpReason(int32_t status) {
  const int32_t n = status - SNMP_AGENT_ERR_BASE;
  if (!SNMP_IS_AGENT_CLASS(status) || n < 0 ||
      n >= static_cast<int32_t>(sizeof kNetSnmpReasons / sizeof kNetSnmpReasons[0])) {
    return "Unknown Error";
  }
  return kNetSnmpReasons[n];
}

std::string StatusText(int32_t status) {
  for (const StatusName& s : kTexts) {
    if (s.status == status) return s.text;
  }
  // Large enough for the longest result, "agent error " followed by a sign and ten digits.
  char text[40];
  if (SNMP_IS_AGENT_CLASS(status)) {
    std::snprintf(text, sizeof text, "agent error %d", status - SNMP_AGENT_ERR_BASE);
  } else {
    // Four hex digits is a minimum width: 0x12 prints as 0x0012, while a negative status takes
    // eight digits, -1 reading 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "status 0x%04X", static_cast<unsigned>(status));
  }
  return text;
}

std::string PollStatusText(int32_t status) {
  if (status == SNMP_ERR_TOOBIG) return kPollTooBig;
  return StatusText(status);
}

}  // namespace vsnmp::tool
