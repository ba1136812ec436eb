/*
 * Manages one heap-held status integer through plain functions that take no lock themselves.
 */
#include "frame/status_cell.h"

#include <new>

#include "frame/vantsnmp.h"

namespace vsnmp {

int32_t XPORTStatusAlloc(int32_t** cellOut) {
  if (cellOut == nullptr) return SNMP_ERR_BADARG;
  // Nothrow, so exhaustion becomes a status, not an exception leaving SNMPInit.
  int32_t* cell = new (std::nothrow) int32_t(0);
  if (cell == nullptr) return SNMP_ERR_NOMEM;
  *cellOut = cell;
  return SNMP_OK;
}

int32_t XPORTStatusFree(int32_t* cell) {
  if (cell == nullptr) return SNMP_ERR_BADARG;
  delete cell;
  return SNMP_OK;
}

int32_t XPORTStatusValue(const int32_t* cell) { return *cell; }

int32_t XPORTStatusRead(const int32_t* cell) {
  // A cell that itself holds SNMP_ERR_BADARG reads the same as null.
  return cell == nullptr ? SNMP_ERR_BADARG : *cell;
}

int32_t XPORTStatusReset(int32_t* cell) {
  if (cell == nullptr) return SNMP_ERR_BADARG;
  *cell = 0;
  return SNMP_OK;
}

}  // namespace vsnmp
