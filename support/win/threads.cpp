#include "support/threads.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <process.h>

#include <new>

namespace vsnmp {
namespace {

constexpr DWORD kStillActive = 259;  // STILL_ACTIVE

// The routine and argument travel to the new thread in this record, because
// the run-time library calls its thread function with its own calling
// convention, which need not be that of OSThreadRoutine.
struct StartRecord {
  OSThreadRoutine routine;
  void* argument;
};

unsigned __stdcall ThreadMain(void* raw) {
  const StartRecord start = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  return start.routine(start.argument);
}

}  // namespace

int OSThreadStart(OSHandle* handleOut, OSThreadRoutine routine, void* argument) {
  return OSThreadStartEx(handleOut, routine, argument, 0);
}

int OSThreadStartEx(OSHandle* handleOut, OSThreadRoutine routine,
                    void* argument, int32_t /*reserved*/) {
  if (handleOut == nullptr) return -1;
  *handleOut = nullptr;
  if (routine == nullptr) return -1;
  auto* start = new (std::nothrow) StartRecord{routine, argument};
  if (start == nullptr) return -1;
  // _beginthreadex, not CreateThread, so that the run-time library sets up
  // its per-thread state for the new thread.
  const uintptr_t handle = _beginthreadex(nullptr, 0, ThreadMain, start, 0, nullptr);
  if (handle == 0) {
    delete start;
    return -1;
  }
  *handleOut = reinterpret_cast<OSHandle>(handle);
  return 0;
}

void OSThreadYield() { Sleep(0); }

void OSThreadExit(uint32_t exitCode) {
  _endthreadex(exitCode);
}

int OSThreadJoin(uint32_t* exitCodeOut, OSHandle thread) {
  if (exitCodeOut == nullptr) return -1;
  DWORD code = 0;
  if (!GetExitCodeThread(thread, &code)) return -1;
  *exitCodeOut = code;
  if (code == kStillActive) {
    if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) return -1;
    if (!GetExitCodeThread(thread, &code)) return -1;
    // The wait said the thread has ended, so this code is final, even when
    // the routine itself returned the still-active value.
    *exitCodeOut = code;
  }
  CloseHandle(thread);
  return 0;
}

int OSThreadSetPriority(OSHandle thread, int32_t level) {
  int priority;
  switch (level) {
    case 0: priority = THREAD_PRIORITY_BELOW_NORMAL; break;
    case 1: priority = THREAD_PRIORITY_NORMAL; break;
    case 2: priority = THREAD_PRIORITY_ABOVE_NORMAL; break;
    default: return -1;
  }
  return SetThreadPriority(thread, priority) ? 0 : -1;
}

int OSThreadGetPriority(OSHandle thread, int32_t* levelOut) {
  if (levelOut == nullptr) return -1;
  switch (GetThreadPriority(thread)) {
    case THREAD_PRIORITY_BELOW_NORMAL: *levelOut = 0; return 0;
    case THREAD_PRIORITY_NORMAL: *levelOut = 1; return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: *levelOut = 2; return 0;
    default: return -1;
  }
}

int OSSemCreate(OSHandle* semOut, int32_t initialCount) {
  if (semOut == nullptr) return -1;
  *semOut = nullptr;
  if (initialCount < 0 || initialCount > kOSSemMax) return -1;
  HANDLE sem = CreateSemaphoreA(nullptr, initialCount, kOSSemMax, nullptr);
  if (sem == nullptr) return -1;
  *semOut = sem;
  return 0;
}

int OSSemRelease(OSHandle sem) { return ReleaseSemaphore(sem, 1, nullptr) ? 0 : -1; }

int OSWait(OSHandle handle) {
  return WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}

int OSWaitTimed(OSHandle handle, int32_t timeoutMs) {
  // A negative time would reach the system as INFINITE.
  if (timeoutMs < 0) return -1;
  switch (WaitForSingleObject(handle, static_cast<DWORD>(timeoutMs))) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_TIMEOUT: return 1;
    default: return -1;
  }
}

int OSHandleClose(OSHandle handle) { return CloseHandle(handle) ? 0 : -1; }

int OSSleep(int32_t ms) {
  if (ms < 0) return -1;
  Sleep(static_cast<DWORD>(ms));
  return 0;
}

}  // namespace vsnmp
