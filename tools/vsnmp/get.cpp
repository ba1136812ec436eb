// get and getnext: twenty names per request; a name the agent refuses is
// reported and the rest asked again without it, so one bad name does not
// hide the others' values.
#include <algorithm>

#include "common/oid_text.h"
#include "common/status_text.h"
#include "vsnmp/commands.h"

namespace vsnmp::tool {

namespace {

constexpr size_t kBatch = SNMP_MAX_VARBINDS;

// One batch; worst records the worst exit status met. slots[k] is the
// place pending[k] was asked in, for the printer's order.
int Batch(Client& client, Printer& printer, std::vector<SnmpOid> pending,
          std::vector<size_t> slots, bool next, SnmpPdu* pdu, int* worst) {
  while (!pending.empty()) {
    const int32_t status = next ? client.GetNext(pending, pdu) : client.Get(pending, pdu);
    if (status == SNMP_OK) {
      for (size_t k = 0; k < pending.size(); ++k) {
        const SnmpVarBind& vb = pdu->varBinds[k];
        printer.Slot(slots[k]);
        if (vb.status == SNMP_VB_UNANSWERED) {
          // An agent that answers fewer bindings than it was asked for.
          printer.Failure(pending[k], "the agent's answer held no value for it");
          *worst = std::max(*worst, kExitAgentError);
          continue;
        }
        if (IsException(vb)) {
          printer.Failure(pending[k], StatusText(SNMP_AGENT_ERR_NOSUCHNAME));
          *worst = std::max(*worst, kExitAgentError);
          continue;
        }
        if (vb.status == SNMP_ERR_WIDENAME) {
          printer.Failure(pending[k], "the next object's name has an arc above 65535 (it lies under " +
                                          OidFormat(vb.name) + ")");
          *worst = std::max(*worst, kExitAgentError);
          continue;
        }
        printer.Binding(vb);
        if (vb.status == SNMP_ERR_WIDEVALUE) *worst = std::max(*worst, kExitAgentError);
      }
      return kExitOk;
    }
    if (SNMP_IS_AGENT_CLASS(status)) {
      const size_t index = pdu->errorIndex;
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
    if ((status == SNMP_ERR_TOOBIG || status == SNMP_ERR_MULTITOOBIG) && pending.size() > 1) {
      // Which binding is too big the split does not say: one at a time.
      for (size_t k = 0; k < pending.size(); ++k) {
        const int stop = Batch(client, printer, {pending[k]}, {slots[k]}, next, pdu, worst);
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

int CommandGet(Client& client, Printer& printer, const std::vector<SnmpOid>& names,
               bool next, SnmpPdu* pdu) {
  int worst = kExitOk;
  for (size_t start = 0; start < names.size(); start += kBatch) {
    const size_t end = std::min(names.size(), start + kBatch);
    const std::vector<SnmpOid> batch(names.begin() + static_cast<long>(start),
                                     names.begin() + static_cast<long>(end));
    std::vector<size_t> slots(batch.size());
    for (size_t k = 0; k < slots.size(); ++k) slots[k] = start + k;
    // A refused name is reported before the others are asked again: the
    // printer puts every line back in the order asked.
    printer.Hold();
    const int stop = Batch(client, printer, batch, slots, next, pdu, &worst);
    printer.Release();
    if (stop != kExitOk) return stop;
  }
  return worst;
}

int CommandSet(Client& client, Printer& printer, SnmpPdu* pdu) {
  std::vector<SnmpOid> names;
  for (uint8_t k = 0; k < pdu->varBindCount; ++k) names.push_back(pdu->varBinds[k].name);
  const int32_t status = client.Set(pdu);
  if (status == SNMP_OK) {
    for (uint8_t k = 0; k < pdu->varBindCount && k < SNMP_MAX_VARBINDS; ++k) {
      printer.Binding(pdu->varBinds[k]);
    }
    return kExitOk;
  }
  if (SNMP_IS_AGENT_CLASS(status)) {
    const size_t index = pdu->errorIndex;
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

}  // namespace vsnmp::tool
