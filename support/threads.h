// Threads, counting semaphores, waits, sleep and thread priority behind one
// result convention: 0 for success and -1 for failure, never the system's
// own codes (those stay where the system left them).
//
// A handle is one opaque pointer-sized value, whatever it refers to; zero is
// never a valid handle. OSWait and OSWaitTimed take a thread handle or a
// semaphore handle alike: a thread is signalled once its routine has
// returned or it called OSThreadExit, and stays signalled; a semaphore is
// signalled while its count is above zero, and a wait that succeeds on it
// takes one from the count.
#ifndef VANTSNMP_SUPPORT_THREADS_H
#define VANTSNMP_SUPPORT_THREADS_H

#include <cstdint>

namespace vsnmp {

using OSHandle = void*;

// A thread routine takes one pointer-sized argument and returns its exit
// code. 259 is the code a still-running thread reports, so a routine should
// not end with it; OSThreadJoin still returns it correctly when one does.
using OSThreadRoutine = uint32_t (*)(void* argument);

// Starts a thread running routine(argument) at once, with the default stack
// size, and stores its handle in *handleOut (zero when the start fails).
// The caller gives the handle back with OSThreadJoin or OSHandleClose;
// closing it does not stop the thread.
int OSThreadStart(OSHandle* handleOut, OSThreadRoutine routine, void* argument);
// The same as OSThreadStart; reserved has no effect.
int OSThreadStartEx(OSHandle* handleOut, OSThreadRoutine routine,
                    void* argument, int32_t reserved);

// Gives up the rest of the calling thread's time slice.
void OSThreadYield();

// Ends the calling thread with exitCode; its handle is signalled before it
// goes. Only for threads started by OSThreadStart or OSThreadStartEx. The
// thread's stack may be unwound on the way out, running destructors, so it
// must not be called beneath a noexcept function, which would end the
// process instead.
[[noreturn]] void OSThreadExit(uint32_t exitCode);

// Waits for the thread to end, stores its exit code in *exitCodeOut and
// closes the handle. On -1 the handle stays open and *exitCodeOut holds the
// last code read, if one was.
int OSThreadJoin(uint32_t* exitCodeOut, OSHandle thread);

// Priority levels: 0 below normal, 1 normal, 2 above normal (one step either
// side of normal, not the extremes). Any other level gives -1 and leaves the
// thread as it was. Raising a thread's priority, above normal or back to
// normal from below, may need privileges the process lacks; and where
// "normal" is the priority a thread started with, one that started at the
// system's weakest or strongest has no step beyond it. The result is then
// -1 and the thread stays as it was.
int OSThreadSetPriority(OSHandle thread, int32_t level);
// Reads back the level of a live thread into *levelOut. -1 when the thread's
// priority is none of the three levels or the handle is not a thread.
int OSThreadGetPriority(OSHandle thread, int32_t* levelOut);

// Maximum count of a semaphore; a release that would pass it fails.
inline constexpr int32_t kOSSemMax = 0xFFFF;

// Creates an unnamed counting semaphore holding initialCount and stores its
// handle in *semOut (zero when creation fails). An initial count below 0 or
// above kOSSemMax fails. The semaphore lives until OSHandleClose.
int OSSemCreate(OSHandle* semOut, int32_t initialCount);
// Raises the count by one; -1 when it would pass kOSSemMax.
int OSSemRelease(OSHandle sem);

// Waits without limit until the object is signalled: 0 then, -1 for any
// other outcome (a bad handle, a failed wait).
int OSWait(OSHandle handle);
// Waits up to timeoutMs: 0 when signalled, 1 when the time ran out, -1 for a
// negative time (at once, without waiting) and for any other outcome. A
// timeout of 0 tests and returns at once.
int OSWaitTimed(OSHandle handle, int32_t timeoutMs);

// Closes a thread or semaphore handle. A closed handle is no longer valid;
// using it again gives -1 wherever the system can tell.
int OSHandleClose(OSHandle handle);

// Suspends the calling thread for ms milliseconds; 0 only yields. A negative
// time gives -1 at once.
int OSSleep(int32_t ms);

}  // namespace vsnmp

#endif  // VANTSNMP_SUPPORT_THREADS_H
