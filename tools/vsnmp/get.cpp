// get and getnext: twenty names per request; a name the agent refuses is
// reported and the rest asked again without it, so one bad name does not
// hide the others' values. bulkget: one GetBulk, printed as it came.
#include <algorithm>

#include "common/oid_text.h"
#include "common/status_text.h"
#include "vsnmp/commands.h"

namespace vsnmp::tool {

namespace {

constexpr size_t kBatch = VSNMP_POLL_MAX_NAMES;

// An exception value in place of a value. A Get's noSuchObject and
// noSuchInstance print as net-snmp prints them, as values; so does a
// GetNext's endOfMibView. An SNMPv1 agent that sends them is taken as
// having said noSuchName for the object.
bool PrintsAsValue(const Client& client, const Bound& b) {
  return client.v2c() && BoundIsException(b);
}

// One batch; worst records the worst exit status met. slots[k] is the
// place pending[k] was asked in, for the printer's order.
int Batch(Client& client, Printer& printer, std::vector<Oid> pending, std::vector<size_t> slots,
          bool next, int* worst) {
  Answer answer;
  while (!pending.empty()) {
    const int32_t status = next ? client.GetNext(pending, &answer) : client.Get(pending, &answer);
    if (status == SNMP_OK) {
      for (size_t k = 0; k < pending.size(); ++k) {
        printer.Slot(slots[k]);
        if (k >= answer.bindings.size() || answer.bindings[k].status == SNMP_VB_UNANSWERED) {
          // An agent that answers fewer bindings than it was asked for.
          printer.Failure(pending[k], "the agent's answer held no value for it");
          *worst = std::max(*worst, kExitAgentError);
          continue;
        }
        const Bound& b = answer.bindings[k];
        if (BoundIsException(b) && !PrintsAsValue(client, b)) {
          printer.Failure(pending[k], StatusText(SNMP_AGENT_ERR_NOSUCHNAME));
          *worst = std::max(*worst, kExitAgentError);
          continue;
        }
        printer.Binding(b);
      }
      return kExitOk;
    }
    if (SNMP_IS_AGENT_CLASS(status) && !TooBig(status)) {
      const size_t index = answer.errorIndex;
      *worst = std::max(*worst, kExitAgentError);
      if (index < 1 || index > pending.size()) {
        for (size_t k = 0; k < pending.size(); ++k) {
          printer.Slot(slots[k]);
          printer.AgentError(pending[k], status, next);
        }
        return kExitOk;
      }
      printer.Slot(slots[index - 1]);
      printer.AgentError(pending[index - 1], status, next);
      pending.erase(pending.begin() + static_cast<long>(index - 1));
      slots.erase(slots.begin() + static_cast<long>(index - 1));
      continue;
    }
    if (TooBig(status) && pending.size() > 1 && client.lastSent()) {
      // Which binding is too big the answer does not say: one at a time.
      for (size_t k = 0; k < pending.size(); ++k) {
        const int stop = Batch(client, printer, {pending[k]}, {slots[k]}, next, worst);
        if (stop != kExitOk) return stop;
      }
      return kExitOk;
    }
    if (status == SNMP_ERR_NORESPONSE) {
      client.ReportFailure(status, "", "");
      return kExitNoResponse;
    }
    for (size_t k = 0; k < pending.size(); ++k) {
      printer.Slot(slots[k]);
      printer.Failure(pending[k], client.FailureText(status));
    }
    *worst = std::max(*worst, Client::ExitFor(status));
    return kExitOk;
  }
  return kExitOk;
}

}  // namespace

int CommandGet(Client& client, Printer& printer, const std::vector<Oid>& names, bool next) {
  int worst = kExitOk;
  for (size_t start = 0; start < names.size(); start += kBatch) {
    const size_t end = std::min(names.size(), start + kBatch);
    const std::vector<Oid> batch(names.begin() + static_cast<long>(start),
                                 names.begin() + static_cast<long>(end));
    std::vector<size_t> slots(batch.size());
    for (size_t k = 0; k < slots.size(); ++k) slots[k] = start + k;
    // A refused name is reported before the others are asked again: the
    // printer puts every line back in the order asked.
    printer.Hold();
    const int stop = Batch(client, printer, batch, slots, next, &worst);
    printer.Release();
    if (stop != kExitOk) return stop;
  }
  return worst;
}

int CommandSet(Client& client, Printer& printer, const std::vector<Oid>& names,
               const std::vector<VsnmpPollValue>& values) {
  Answer answer;
  const int32_t status = client.Set(names, values, &answer);
  if (status == SNMP_OK) {
    for (const Bound& b : answer.bindings) printer.Binding(b);
    return kExitOk;
  }
  if (SNMP_IS_AGENT_CLASS(status)) {
    const size_t index = answer.errorIndex;
    if (index >= 1 && index <= names.size()) {
      printer.AgentError(names[index - 1], status, true);
    } else {
      Printer::Plain(Printer::ErrorInPacket(status, true, std::string()));
    }
    return kExitAgentError;
  }
  client.ReportFailure(status, "", "");
  // Refused before sending: the values given do not fit in one request.
  if (status == SNMP_ERR_TOOBIG && !client.lastSent()) return kExitUsage;
  return Client::ExitFor(status);
}

int CommandBulkGet(Client& client, Printer& printer, const std::vector<Oid>& names,
                   uint32_t nonRepeaters, uint32_t maxRepetitions) {
  Answer answer;
  const int32_t status = client.Bulk(names, nonRepeaters, maxRepetitions, &answer);
  if (status == SNMP_OK) {
    for (const Bound& b : answer.bindings) printer.Binding(b);
    return kExitOk;
  }
  if (SNMP_IS_AGENT_CLASS(status)) {
    const size_t index = answer.errorIndex;
    if (index >= 1 && index <= names.size()) {
      printer.Failure(names[index - 1], StatusText(status));
    } else {
      Printer::Message("the agent answered " + StatusText(status));
    }
    return kExitAgentError;
  }
  Printer::Message(client.FailureText(status));
  if (status == SNMP_ERR_TOOBIG && !client.lastSent()) return kExitUsage;
  return Client::ExitFor(status);
}

}  // namespace vsnmp::tool
