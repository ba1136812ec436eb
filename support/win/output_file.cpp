#include "support/output_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vsnmp {
namespace {

// The slot: null before any open, the handle of the open file, or
// INVALID_HANDLE_VALUE after an open that failed.
HANDLE outputFile = nullptr;

bool IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

int32_t OSFileOpen(const char* path) {
  OSFileClose();
  if (path == nullptr) {
    outputFile = INVALID_HANDLE_VALUE;
    return ERROR_INVALID_PARAMETER;
  }
  // OPEN_ALWAYS opens an existing file with its content kept and creates a
  // missing one; when the file existed the system sets ERROR_ALREADY_EXISTS,
  // which is not a failure.
  outputFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (outputFile == INVALID_HANDLE_VALUE) return static_cast<int32_t>(GetLastError());
  return 0;
}

void OSFileClose() {
  if (!IsOpen(outputFile)) return;
  CloseHandle(outputFile);
  outputFile = nullptr;
}

}  // namespace vsnmp
