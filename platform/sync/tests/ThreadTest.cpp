/*
 * Tests of the thread calls on the virtual-clock fixture, and of the interlocked and
 * critical-section calls. A thread's parameter carries a number in the pointer itself, which the
 * routine returns or passes to ExitThread, so the expected exit code is that number. A Gate holds
 * a started thread at a manual-reset event, so the test can inspect it while it runs, suspended or
 * abandoned, before letting it end.
 */
#include "SyncTestUtil.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using namespace synctest;

class Threads : public VirtualClockTest {};

std::atomic<bool> gUnwound{false};

DWORD ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

// ExitThread never returns here, so 999 never becomes the exit code; gUnwound turns true only if
// pthread_exit unwinds this frame and runs Guard's destructor, the same unwinding that Finisher in
// Thread.cpp relies on.
DWORD ExitThreadWithParam(LPVOID p) {
  struct Guard {
    ~Guard() { gUnwound = true; }
  } guard;
  ExitThread(static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)));
  return 999;
}

LPVOID Param(DWORD v) { return reinterpret_cast<LPVOID>(static_cast<uintptr_t>(v)); }

TEST_F(Threads, HandleIsSignalledAtTheEndAndKeepsTheExitCode) {
  const struct {
    const char* what;
    LPTHREAD_START_ROUTINE routine;
    DWORD code;
  } cases[] = {
      {"returns 7", ReturnParam, 7},
      {"returns 0", ReturnParam, 0},
      {"ExitThread(42)", ExitThreadWithParam, 42},
  };
  for (const auto& c : cases) {
    gUnwound = false;
    // A 1024-byte stack is below the default, so CreateThread keeps the default size.
    HANDLE h = CreateThread(nullptr, 1024, c.routine, Param(c.code), 0, nullptr);
    ASSERT_NE(h, 0u) << c.what;
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0) << c.what;
    // A second wait with a zero timeout checks that the end is a lasting state, not a one-time
    // wake-up.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << c.what << ": an ended thread stays signalled";
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, c.code) << c.what;
    if (c.routine == ExitThreadWithParam) {
      EXPECT_TRUE(gUnwound) << "ExitThread unwinds the thread's frames";
    }
    EXPECT_TRUE(CloseHandle(h));
    // Once closed, the handle no longer resolves, so the call fails.
    EXPECT_FALSE(GetExitCodeThread(h, &code)) << c.what;
  }
}

struct Gate {
  // Manual reset: once set, the event stays signalled.
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ran{false};
  std::atomic<bool> abandonedSeen{false};
  std::atomic<DWORD> seenId{0};
  ~Gate() { CloseHandle(go); }
};

DWORD WaitAtGate(LPVOID p) {
  auto* g = static_cast<Gate*>(p);
  g->seenId = GetCurrentThreadId();
  g->ran = true;
  WaitForSingleObject(g->go, INFINITE);
  // Read after the gate opens, so an abandonment made while the thread waited is seen.
  g->abandonedSeen = kvp::CurrentThreadAbandoned();
  return 5;
}

TEST_F(Threads, CreatedSuspendedRunsOnlyOnceResumedAndIsStillActiveUntilItEnds) {
  Gate gate;
  DWORD id = 0;
  // CreateThread returns only after the new thread has published its id, so `id` is valid while
  // the thread still sits at the suspend gate.
  HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, CREATE_SUSPENDED, &id);
  ASSERT_NE(h, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(gate.ran);
  // ResumeThread returns the count before the call: 1 here, which drops to 0 and opens the gate.
  EXPECT_EQ(ResumeThread(h), 1u);
  ASSERT_TRUE(Eventually([&] { return gate.ran.load(); }));
  EXPECT_EQ(gate.seenId, id);
  EXPECT_EQ(ResumeThread(h), 0u) << "resuming a running thread";
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(h);
}

TEST_F(Threads, AbandonedThreadReadsAsEndedAndLearnsItWasAbandoned) {
  Gate gate;
  // The baseline, since abandoned threads from earlier tests may still be running.
  const int running = kvp::AbandonedThreadsRunning();
  HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
  ASSERT_TRUE(Eventually([&] { return gate.ran.load(); }));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(kvp::AbandonThread(h));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  // Abandoned, it still runs, and is counted once however often it is abandoned.
  EXPECT_TRUE(kvp::AbandonThread(h));
  // The second AbandonThread finds `abandoned` already set, so the count rises by one in all.
  EXPECT_EQ(kvp::AbandonedThreadsRunning(), running + 1);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  // AbandonThread finished the handle with code 0; the routine's later return of 5 is dropped
  // because Finish returns at once on an ended thread.
  EXPECT_EQ(code, 0u);
  // It still runs: let it finish; its own end changes nothing any more.
  SetEvent(gate.go);
  ASSERT_TRUE(Eventually([&] { return gate.abandonedSeen.load(); }));
  // The count drops when the thread's Finisher runs and finds it abandoned.
  EXPECT_TRUE(Eventually([&] { return kvp::AbandonedThreadsRunning() == running; }));
  EXPECT_FALSE(kvp::CurrentThreadAbandoned());
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(h);
}

TEST_F(Threads, PriorityIsAdvisoryButChecked) {
  HANDLE h = CreateThread(nullptr, 0, ReturnParam, Param(0), CREATE_SUSPENDED, nullptr);
  for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(h, p)) << p;
    EXPECT_EQ(GetThreadPriority(h), p);
  }
  // None of these values is in kValidPriorities.
  for (int p : {3, -3, 100}) {
    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(h, p)) << p;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The pseudo handle resolves to the calling thread's own object, made on demand for a thread
  // that CreateThread did not start.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  ResumeThread(h);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  EXPECT_FALSE(SetThreadPriority(h, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Interlocked, ReturnsWhatTheOriginalsReturn) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  // The call returns the value found whether or not it swaps.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9) << "no match: value found, unchanged";
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthersUntilFullyLeft) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  // Tried from another thread, because the owner itself may always re-enter.
  auto otherCanEnter = [&] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered;
  };
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Three entries, three leaves: another thread stays locked out until the last one.
  for (int depth = 3; depth > 0; --depth) {
    EXPECT_FALSE(otherCanEnter()) << depth;
    LeaveCriticalSection(&cs);
  }
  EXPECT_TRUE(otherCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerialisesItsUsers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  int counter = 0;  // plain on purpose: the sanitizers see any unguarded access
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  // Four threads times 5000 increments each.
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&cs);
}

}  // namespace
