#include "support/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

namespace vsnmp {
namespace {

constexpr uint32_t kStillActive = 259;

// The nice values the system keeps. Outside them setpriority does not fail
// but clamps, which would leave a thread at normal while reporting it below
// or above; Linux stops one short of PRIO_MAX.
constexpr int kNiceStrongest = PRIO_MIN;
constexpr int kNiceWeakest = PRIO_MAX - 1;

enum class ObjectKind { kThread, kSemaphore };

// What a handle points to. A reference count keeps the object alive for as
// long as anyone uses it: one reference for the open handle, one for a
// thread that is still running, one for each call in progress. Closing a
// handle therefore never frees an object that a running thread or a wait on
// another thread still uses, and a thread may outlive its handle.
struct OSObject {
  explicit OSObject(ObjectKind k) : kind(k) {}
  virtual ~OSObject() = default;
  OSObject(const OSObject&) = delete;
  OSObject& operator=(const OSObject&) = delete;

  // Whether a wait would end now; called with mutex held.
  virtual bool SignalledLocked() const = 0;
  // What a successful wait does to the object; called with mutex held.
  virtual void ConsumeLocked() {}

  const ObjectKind kind;
  std::atomic<int> refs{1};
  std::mutex mutex;
  std::condition_variable changed;
};

struct ThreadObject final : OSObject {
  ThreadObject(OSThreadRoutine r, void* a)
      : OSObject(ObjectKind::kThread), routine(r), argument(a) {}
  bool SignalledLocked() const override { return ended; }

  const OSThreadRoutine routine;
  void* const argument;
  // Set by the thread itself before its routine runs.
  bool started = false;
  pid_t tid = 0;
  int normalNice = 0;  // the nice value it started with: "normal"
  bool ended = false;
  uint32_t exitCode = kStillActive;
};

struct SemaphoreObject final : OSObject {
  explicit SemaphoreObject(int32_t initial)
      : OSObject(ObjectKind::kSemaphore), count(initial) {}
  bool SignalledLocked() const override { return count > 0; }
  void ConsumeLocked() override { --count; }

  int32_t count;
};

void Release(OSObject* object) {
  if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

// The set of open handles. It lets every operation refuse a zero, closed or
// foreign handle with -1, as the system does for its own handles, instead of
// following a dangling pointer. Never destroyed: detached threads may still
// be finishing while the process exits.
struct Registry {
  std::mutex mutex;
  std::unordered_set<OSObject*> open;
};

Registry& Handles() {
  static Registry* registry = new Registry;
  return *registry;
}

bool Register(OSObject* object) {
  Registry& r = Handles();
  std::lock_guard<std::mutex> hold(r.mutex);
  try {
    r.open.insert(object);
  } catch (...) {
    return false;
  }
  return true;
}

// Takes a reference for the duration of one call; null for a handle that is
// not open or is not of the wanted kind.
OSObject* Acquire(OSHandle handle) {
  if (handle == nullptr) return nullptr;
  Registry& r = Handles();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto found = r.open.find(static_cast<OSObject*>(handle));
  if (found == r.open.end()) return nullptr;
  (*found)->refs.fetch_add(1, std::memory_order_relaxed);
  return *found;
}

ThreadObject* AcquireThread(OSHandle handle) {
  OSObject* object = Acquire(handle);
  if (object == nullptr) return nullptr;
  if (object->kind != ObjectKind::kThread) {
    Release(object);
    return nullptr;
  }
  return static_cast<ThreadObject*>(object);
}

// Releases the reference of the call in progress on scope exit.
class CallRef {
 public:
  explicit CallRef(OSObject* object) : object_(object) {}
  ~CallRef() {
    if (object_ != nullptr) Release(object_);
  }
  CallRef(const CallRef&) = delete;
  CallRef& operator=(const CallRef&) = delete;

 private:
  OSObject* object_;
};

thread_local ThreadObject* currentThread = nullptr;

// Marks the calling thread ended with its code, wakes its waiters and drops
// the running thread's reference.
void FinishThread(ThreadObject* self, uint32_t code) {
  currentThread = nullptr;
  {
    std::lock_guard<std::mutex> hold(self->mutex);
    self->exitCode = code;
    self->ended = true;
  }
  self->changed.notify_all();
  Release(self);
}

void* ThreadMain(void* raw) {
  auto* self = static_cast<ThreadObject*>(raw);
  {
    std::lock_guard<std::mutex> hold(self->mutex);
    self->tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(self->tid));
    self->normalNice = (nice == -1 && errno != 0) ? 0 : nice;
    self->started = true;
  }
  self->changed.notify_all();
  currentThread = self;
  FinishThread(self, self->routine(self->argument));
  return nullptr;
}

// The exit code as the system reports it: the still-active code until the
// thread has ended.
uint32_t ReadExitCode(ThreadObject* thread) {
  std::lock_guard<std::mutex> hold(thread->mutex);
  return thread->ended ? thread->exitCode : kStillActive;
}

// 0 when signalled, 1 when the time ran out. A negative limit waits for ever.
int WaitOn(OSObject* object, int64_t limitMs) {
  std::unique_lock<std::mutex> hold(object->mutex);
  auto ready = [object] { return object->SignalledLocked(); };
  if (limitMs < 0) {
    object->changed.wait(hold, ready);
  } else if (!object->changed.wait_for(hold, std::chrono::milliseconds(limitMs),
                                       ready)) {
    return 1;
  }
  object->ConsumeLocked();
  return 0;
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
  auto* thread = new (std::nothrow) ThreadObject(routine, argument);
  if (thread == nullptr) return -1;
  if (!Register(thread)) {
    delete thread;
    return -1;
  }
  thread->refs.fetch_add(1, std::memory_order_relaxed);  // the running thread's
  pthread_t id;
  if (pthread_create(&id, nullptr, ThreadMain, thread) != 0) {
    thread->refs.fetch_sub(1, std::memory_order_relaxed);
    OSHandleClose(thread);
    return -1;
  }
  // Nobody joins the system thread: the end is signalled through the object,
  // which any number of waiters, with or without a time limit, can watch.
  pthread_detach(id);
  *handleOut = thread;
  return 0;
}

void OSThreadYield() { sched_yield(); }

void OSThreadExit(uint32_t exitCode) {
  if (currentThread != nullptr) FinishThread(currentThread, exitCode);
  pthread_exit(nullptr);
}

int OSThreadJoin(uint32_t* exitCodeOut, OSHandle thread) {
  if (exitCodeOut == nullptr) return -1;
  ThreadObject* object = AcquireThread(thread);
  if (object == nullptr) return -1;
  {
    CallRef ref(object);
    *exitCodeOut = ReadExitCode(object);
    if (*exitCodeOut == kStillActive) {
      WaitOn(object, -1);
      // The wait said the thread has ended, so the code read now is final,
      // even when the routine itself returned the still-active value.
      *exitCodeOut = ReadExitCode(object);
    }
  }
  OSHandleClose(thread);
  return 0;
}

int OSThreadSetPriority(OSHandle thread, int32_t level) {
  if (level < 0 || level > 2) return -1;
  ThreadObject* object = AcquireThread(thread);
  if (object == nullptr) return -1;
  CallRef ref(object);
  std::unique_lock<std::mutex> hold(object->mutex);
  object->changed.wait(hold, [object] { return object->started; });
  // Holding the mutex keeps the thread from finishing, so its id cannot be
  // handed to another thread while it is used here.
  if (object->ended) return -1;
  // Level 1 is the nice value the thread started with; a lower level is one
  // step nicer, a higher one one step less nice.
  const int nice = object->normalNice + (1 - level);
  if (nice < kNiceStrongest || nice > kNiceWeakest) return -1;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(object->tid), nice) == 0
             ? 0
             : -1;
}

int OSThreadGetPriority(OSHandle thread, int32_t* levelOut) {
  if (levelOut == nullptr) return -1;
  ThreadObject* object = AcquireThread(thread);
  if (object == nullptr) return -1;
  CallRef ref(object);
  std::unique_lock<std::mutex> hold(object->mutex);
  object->changed.wait(hold, [object] { return object->started; });
  if (object->ended) return -1;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(object->tid));
  if (nice == -1 && errno != 0) return -1;
  const int level = 1 - (nice - object->normalNice);
  if (level < 0 || level > 2) return -1;
  *levelOut = level;
  return 0;
}

int OSSemCreate(OSHandle* semOut, int32_t initialCount) {
  if (semOut == nullptr) return -1;
  *semOut = nullptr;
  if (initialCount < 0 || initialCount > kOSSemMax) return -1;
  auto* sem = new (std::nothrow) SemaphoreObject(initialCount);
  if (sem == nullptr) return -1;
  if (!Register(sem)) {
    delete sem;
    return -1;
  }
  *semOut = sem;
  return 0;
}

int OSSemRelease(OSHandle sem) {
  OSObject* object = Acquire(sem);
  if (object == nullptr) return -1;
  CallRef ref(object);
  if (object->kind != ObjectKind::kSemaphore) return -1;
  auto* s = static_cast<SemaphoreObject*>(object);
  {
    std::lock_guard<std::mutex> hold(s->mutex);
    if (s->count >= kOSSemMax) return -1;
    ++s->count;
  }
  s->changed.notify_one();
  return 0;
}

int OSWait(OSHandle handle) {
  OSObject* object = Acquire(handle);
  if (object == nullptr) return -1;
  CallRef ref(object);
  return WaitOn(object, -1) == 0 ? 0 : -1;
}

int OSWaitTimed(OSHandle handle, int32_t timeoutMs) {
  if (timeoutMs < 0) return -1;
  OSObject* object = Acquire(handle);
  if (object == nullptr) return -1;
  CallRef ref(object);
  return WaitOn(object, timeoutMs);
}

int OSHandleClose(OSHandle handle) {
  if (handle == nullptr) return -1;
  auto* object = static_cast<OSObject*>(handle);
  {
    Registry& r = Handles();
    std::lock_guard<std::mutex> hold(r.mutex);
    if (r.open.erase(object) == 0) return -1;
  }
  Release(object);
  return 0;
}

int OSSleep(int32_t ms) {
  if (ms < 0) return -1;
  if (ms == 0) {
    sched_yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return 0;
}

}  // namespace vsnmp
