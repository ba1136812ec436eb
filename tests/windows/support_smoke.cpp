// The support layer's Windows wrappers, run under wine: threads, joins,
// semaphores, timed waits, sleep, priority, the output file and the
// per-thread tokenising position. Linked to the static library, since none
// of these is exported. Prints one line per check; exits 0 only when all
// of them hold.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "support/multibyte.h"
#include "support/output_file.h"
#include "support/threads.h"
#include "support/wildcard.h"

namespace {

// Exercises the thread, semaphore, file and string helpers one after another from main, with small
// thread routines whose exit codes show what happened inside them. Results go through Check, which
// keeps the two counters used for the summary. The counters have no lock, so only the main thread
// calls Check. The handle variable thread is reused, so each thread is joined before the next one
// starts.
int failures = 0;
int checks = 0;

void Check(bool ok, const char* what) {
  ++checks;
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

uint32_t ReturnsArgument(void* argument) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

// The two codes differ so that 77 at the join proves the routine ended inside OSThreadExit and
// never reached the return.
uint32_t ExitsEarly(void*) {
  vsnmp::OSThreadExit(77);
  return 1;
}

uint32_t WaitsForSemaphore(void* sem) {
  return vsnmp::OSWait(sem) == 0 ? 5 : 6;
}

// Written by the second thread and read by main only after the join, so they need no lock.
char otherThreadFirst[16];
char otherThreadSecond[16];

uint32_t TokenisesOnItsOwn(void*) {
  static char list[] = "p,q";
  char* first = vsnmp::StrMbToken(list, ",");
  char* second = vsnmp::StrMbToken(nullptr, ",");
  std::snprintf(otherThreadFirst, sizeof otherThreadFirst, "%s", first ? first : "");
  std::snprintf(otherThreadSecond, sizeof otherThreadSecond, "%s", second ? second : "");
  return 0;
}

}  // namespace

int main() {
  using namespace vsnmp;
  OSHandle thread = nullptr;
  uint32_t code = 0;

  Check(OSThreadStart(&thread, ReturnsArgument, reinterpret_cast<void*>(42)) == 0 &&
            thread != nullptr,
        "OSThreadStart");
  Check(OSThreadJoin(&code, thread) == 0 && code == 42, "OSThreadJoin gives the routine's code");

  Check(OSThreadStartEx(&thread, ExitsEarly, nullptr, 1234) == 0, "OSThreadStartEx");
  // Waiting on the thread does not use up its result: the join that follows still has to deliver
  // 77.
  Check(OSWaitTimed(thread, 5000) == 0, "OSWaitTimed on a thread that ended");
  Check(OSThreadJoin(&code, thread) == 0 && code == 77, "OSThreadExit sets the exit code");

  OSHandle sem = nullptr;
  Check(OSSemCreate(&sem, 0) == 0 && sem != nullptr, "OSSemCreate");
  // OSWaitTimed gives 0 when the wait succeeds, 1 when the time runs out and -1 when the argument
  // is refused.
  Check(OSWaitTimed(sem, 10) == 1, "an unsignalled semaphore times out");
  Check(OSSemRelease(sem) == 0 && OSWaitTimed(sem, 10) == 0, "a released semaphore is taken");
  Check(OSWaitTimed(sem, 0) == 1, "and only once");
  Check(OSWaitTimed(sem, -1) == -1, "a negative wait is refused");
  Check(OSThreadStart(&thread, WaitsForSemaphore, sem) == 0, "a thread waits on the semaphore");
  // The sleep gives the thread time to block first. The outcome does not depend on it, since a
  // release made early stays counted in the semaphore.
  Check(OSSleep(20) == 0 && OSSemRelease(sem) == 0, "OSSleep, then release");
  Check(OSThreadJoin(&code, thread) == 0 && code == 5, "the waiting thread was woken");
  OSHandle full = nullptr;
  Check(OSSemCreate(&full, 65535) == 0 && OSSemRelease(full) == -1,
        "a release past 65535 fails");
  // thread still holds the last joined thread's value here, so finding nullptr shows that a failed
  // create clears the output.
  Check(OSSemCreate(&thread, 65536) == -1 && thread == nullptr, "an initial count above 65535 fails");
  Check(OSHandleClose(sem) == 0 && OSHandleClose(full) == 0, "OSHandleClose");
  Check(OSSleep(-5) == -1 && OSSleep(0) == 0, "OSSleep refuses a negative time");

  // The thread must stay alive while its priority is changed and read, so it blocks on a semaphore
  // that nothing releases until those checks are done.
  OSHandle hold = nullptr;
  Check(OSSemCreate(&hold, 0) == 0 && OSThreadStart(&thread, WaitsForSemaphore, hold) == 0,
        "a waiting thread for priorities");
  Check(OSThreadSetPriority(thread, 3) == -1 && OSThreadSetPriority(thread, -1) == -1,
        "priority levels outside 0 to 2 are refused");
  // The level is read back from Windows itself, not from the wrapper.
  Check(OSThreadSetPriority(thread, 0) == 0 &&
            GetThreadPriority(static_cast<HANDLE>(thread)) == THREAD_PRIORITY_BELOW_NORMAL,
        "level 0 is below normal");
  Check(OSThreadSetPriority(thread, 2) == 0 &&
            GetThreadPriority(static_cast<HANDLE>(thread)) == THREAD_PRIORITY_ABOVE_NORMAL,
        "level 2 is above normal");
  // Must come before the join, which would otherwise wait for a thread that cannot end. The
  // semaphore is closed only after the thread has finished with it.
  OSSemRelease(hold);
  Check(OSThreadJoin(&code, thread) == 0 && code == 5, "it ends once released");
  OSHandleClose(hold);

  const char* path = "support_smoke_output.txt";
  std::FILE* f = std::fopen(path, "wb");
  std::fputs("kept", f);
  std::fclose(f);
  OSFileClose();  // before any open: nothing happens
  Check(OSFileOpen(path) == 0, "OSFileOpen of an existing file");
  OSFileClose();
  OSFileClose();  // the second close does nothing
  // Zero-filled and read one byte short of its size, so the text stays terminated for strcmp.
  char content[8] = {};
  f = std::fopen(path, "rb");
  std::fread(content, 1, sizeof content - 1, f);
  std::fclose(f);
  Check(std::strcmp(content, "kept") == 0, "OSFileOpen keeps the content");
  std::remove(path);
  Check(OSFileOpen("Z:\\no\\such\\dir\\file.txt") != 0, "OSFileOpen reports the system's error");

  static char mine[] = "x,,y";
  // The other thread tokenises its own list between this call and the next one here. A shared
  // position would then make the second call continue in the wrong string. The empty field in the
  // list is skipped, so y follows x.
  char* first = StrMbToken(mine, ",");
  Check(OSThreadStart(&thread, TokenisesOnItsOwn, nullptr) == 0 && OSThreadJoin(&code, thread) == 0,
        "a second thread tokenises");
  char* second = StrMbToken(nullptr, ",");
  Check(first && std::strcmp(first, "x") == 0 && second && std::strcmp(second, "y") == 0 &&
            std::strcmp(otherThreadFirst, "p") == 0 && std::strcmp(otherThreadSecond, "q") == 0,
        "each thread keeps its own tokenising position");

  // The second pair differs in letter case and still matches with the last argument 0.
  Check(StrWildMatch("a*b", "aXYb", 1) == 1 && StrWildMatch("A?B", "axb", 0) == 1,
        "StrWildMatch");

  std::printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
