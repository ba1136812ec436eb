// The process-wide output file: one slot, opened for writing and shared with
// other readers and writers while open. The library itself never opens it
// nor writes into it.
#ifndef VANTSNMP_SUPPORT_OUTPUT_FILE_H
#define VANTSNMP_SUPPORT_OUTPUT_FILE_H

#include <cstdint>

namespace vsnmp {

// Opens path for writing, creating it when missing and keeping its content
// when it exists (the position starts at its beginning). Returns 0, or the
// system's error number when it refuses; the slot is then empty and a
// following OSFileClose does nothing. Opening while the last open is still
// unclosed closes that one first: nothing else could ever close it.
// One thread at a time.
int32_t OSFileOpen(const char* path);

// Closes the file of the last successful OSFileOpen and empties the slot, so
// that a second close does nothing. Does nothing when no file is open.
void OSFileClose();

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_OUTPUT_FILE_H
