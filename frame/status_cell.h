// The per-session transport status cell: one 32-bit status on the heap into
// which every send and receive made for the session writes its result. The
// session owns it: SNMPInit allocates it and SNMPExit frees it, and the
// transport only writes through the pointer the session holds.
#ifndef VANTSNMP_FRAME_STATUS_CELL_H
#define VANTSNMP_FRAME_STATUS_CELL_H

#include <cstdint>

namespace vsnmp {

// Allocates a cell holding 0 and stores it in *cellOut. SNMP_ERR_BADARG for
// a null cellOut, SNMP_ERR_NOMEM when the cell cannot be had.
int32_t XPORTStatusAlloc(int32_t** cellOut);
// Frees the cell; SNMP_ERR_BADARG for a null one.
int32_t XPORTStatusFree(int32_t* cell);
// The value in the cell, which must not be null.
int32_t XPORTStatusValue(const int32_t* cell);
// The value in the cell, or SNMP_ERR_BADARG for a null cell.
int32_t XPORTStatusRead(const int32_t* cell);
// Sets the cell to 0 and returns SNMP_OK; SNMP_ERR_BADARG for a null one.
int32_t XPORTStatusReset(int32_t* cell);

}  // namespace vsnmp

#endif  // VANTSNMP_FRAME_STATUS_CELL_H
