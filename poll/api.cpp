// The C interface of vantsnmp_poll.h over the poller.
#include <memory>

#include "poll/address_text.h"
#include "poll/poller.h"
#include "support/tick.h"
#include "poll/vantsnmp_poll.h"

// The handle that C callers hold by pointer. It owns the Poller, so VsnmpPollDestroy ends both.
// VsnmpPollCreate hands out no handle without a poller in it, which is why the calls below check
// only the handle for null.
struct VsnmpPoller {
  std::unique_ptr<vsnmp::poll::Poller> poller;
};

extern "C" {

VANTSNMP_POLL_API void VANTSNMP_POLL_CALL VsnmpPollConfigInit(VsnmpPollConfig* config) {
  if (config == nullptr) return;
  config->waits = VsnmpPollWaits{VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT, VSNMP_POLL_DEFAULT,
                                 VSNMP_POLL_DEFAULT};
  config->maxTargets = VSNMP_POLL_DEFAULT;
  config->maxInFlight = VSNMP_POLL_DEFAULT;
  config->ratePerSecond = 0;
  config->holdMs = 0;
  config->version = VSNMP_POLL_V1;
  config->repetitions = VSNMP_POLL_DEFAULT_REPETITIONS;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollCreate(const VsnmpPollConfig* config,
                                                             VsnmpPoller** out) {
  // After this check *out is cleared at once, so a later failure leaves the caller with null and
  // not with an old pointer.
  if (out == nullptr) return SNMP_ERR_BADARG;
  *out = nullptr;
  VsnmpPollConfig c;
  VsnmpPollConfigInit(&c);
  if (config != nullptr) c = *config;
  std::unique_ptr<vsnmp::poll::Poller> poller;
  const int32_t status = vsnmp::poll::Poller::Create(c, &poller);
  if (status != SNMP_OK) return status;
  VsnmpPoller* handle = new (std::nothrow) VsnmpPoller;
  // On this return the local unique_ptr destroys the poller that was already built.
  if (handle == nullptr) return SNMP_ERR_NOMEM;
  handle->poller = std::move(poller);
  *out = handle;
  return SNMP_OK;
}

VANTSNMP_POLL_API void VANTSNMP_POLL_CALL VsnmpPollDestroy(VsnmpPoller* poller) {
  delete poller;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollParseAddress(const char* text,
                                                                   uint16_t defaultPort,
                                                                   VsnmpPollAddress* address) {
  return vsnmp::poll::AddressFromText(text, defaultPort, address) ? SNMP_OK : SNMP_ERR_BADARG;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollAddTarget(VsnmpPoller* poller,
                                                                const VsnmpPollTarget* target,
                                                                uint32_t* index) {
  if (poller == nullptr || target == nullptr || index == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->AddTarget(*target, index);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollUpdateTarget(VsnmpPoller* poller,
                                                                   uint32_t index,
                                                                   const VsnmpPollTarget* target) {
  if (poller == nullptr || target == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->UpdateTarget(index, *target);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollRemoveTarget(VsnmpPoller* poller,
                                                                   uint32_t index) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->RemoveTarget(index);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollResetStats(VsnmpPoller* poller) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  poller->poller->ResetStats();
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollStartAll(VsnmpPoller* poller,
                                                               uint32_t operation,
                                                               uint32_t* started) {
  if (poller == nullptr || !poller->poller->HasOperation(operation)) return SNMP_ERR_BADARG;
  const uint32_t n = poller->poller->StartAll(operation);
  if (started != nullptr) *started = n;
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefine(VsnmpPoller* poller, uint32_t kind,
                                                             const VsnmpPollName* names,
                                                             uint32_t count, uint32_t* operation) {
  if (poller == nullptr || operation == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Define(kind, names, count, nullptr, operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineSet(
    VsnmpPoller* poller, const VsnmpPollName* names, const VsnmpPollValue* values,
    uint32_t count, uint32_t* operation) {
  if (poller == nullptr || operation == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->DefineSet(names, values, count, operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineBulk(
    VsnmpPoller* poller, const VsnmpPollName* names, uint32_t count, uint32_t nonRepeaters,
    uint32_t maxRepetitions, uint32_t* operation) {
  if (poller == nullptr || operation == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->DefineBulk(names, count, nonRepeaters, maxRepetitions, operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollUndefine(VsnmpPoller* poller,
                                                               uint32_t operation) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Undefine(operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollDefineWalk(
    VsnmpPoller* poller, const VsnmpPollName* names, uint32_t count,
    const VsnmpPollWalkLimits* limits, uint32_t* operation) {
  if (poller == nullptr || operation == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Define(VSNMP_POLL_WALK, names, count, limits, operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollCancel(VsnmpPoller* poller,
                                                             uint32_t target) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Cancel(target);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollStart(VsnmpPoller* poller, uint32_t target,
                                                            uint32_t operation) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Start(target, operation);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollNext(VsnmpPoller* poller, uint32_t waitMs,
                                                           VsnmpPollResult* result) {
  if (poller == nullptr || result == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Next(waitMs, result);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollRun(VsnmpPoller* poller, uint32_t waitMs,
                                                          VsnmpPollCallback callback,
                                                          void* context) {
  if (poller == nullptr || callback == nullptr) return SNMP_ERR_BADARG;
  const uint32_t start = vsnmp::OSTickCount();
  for (;;) {
    uint32_t left = waitMs;
    if (waitMs != VSNMP_POLL_DEFAULT) {
      const uint32_t spent = vsnmp::OSTickCount() - start;
      left = spent >= waitMs ? 0 : waitMs - spent;
    }
    VsnmpPollResult result;
    const int32_t status = poller->poller->Next(left, &result);
    if (status != SNMP_OK) return status;
    callback(context, &result);
    if (poller->poller->TakeBreak()) return SNMP_OK;
  }
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollSocket(const VsnmpPoller* poller,
                                                             intptr_t* socket) {
  if (poller == nullptr || socket == nullptr) return SNMP_ERR_BADARG;
  *socket = poller->poller->SocketHandle();
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollEvents(const VsnmpPoller* poller,
                                                             uint32_t* events) {
  if (poller == nullptr || events == nullptr) return SNMP_ERR_BADARG;
  *events = poller->poller->Events();
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollTimeout(VsnmpPoller* poller,
                                                              uint32_t* ms) {
  if (poller == nullptr || ms == nullptr) return SNMP_ERR_BADARG;
  *ms = poller->poller->TimeoutMs();
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollProcess(VsnmpPoller* poller,
                                                              VsnmpPollCallback callback,
                                                              void* context) {
  if (poller == nullptr || callback == nullptr) return SNMP_ERR_BADARG;
  return poller->poller->Process(callback, context);
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollBreak(VsnmpPoller* poller) {
  if (poller == nullptr) return SNMP_ERR_BADARG;
  poller->poller->Break();
  return SNMP_OK;
}

VANTSNMP_POLL_API int32_t VANTSNMP_POLL_CALL VsnmpPollGetStats(const VsnmpPoller* poller,
                                                               VsnmpPollStats* stats) {
  if (poller == nullptr || stats == nullptr) return SNMP_ERR_BADARG;
  poller->poller->Stats(stats);
  return SNMP_OK;
}

}  // extern "C"
