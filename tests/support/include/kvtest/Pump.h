// Waiting in a test that owns the headless display's GUI thread: the test's own queue is pumped
// (sends from worker threads are served, posts delivered) until the condition holds or the
// real-time limit has passed; with the virtual clock, the clock is moved on meanwhile whenever a
// thread waits on it (the library's waits for the board, its busy polls).
#pragma once

#include <platform/clock.h>
#include <platform/display.h>
#include <platform/window.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kvtest {

template <typename Pred>
bool PumpUntil(Pred done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    kvp::headless::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The same on the X11 back end: between pumps the thread waits on its queue for up to 20 ms, so
// the server's events, which come on the connection, wake it.
template <typename Pred>
bool PumpQueueUntil(Pred done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    kvp::headless::Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Pumps and moves the virtual clock on by 10 ms whenever a thread waits on it, until the condition
// holds or `seconds` of real time have passed (the sanitizer builds on a busy machine are slow).
template <typename Pred>
bool PumpWithClockUntil(Pred done, int seconds = 90) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    kvp::headless::Pump();
    if (kvp::ClockTimedWaiters() > 0) kvp::headless::Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the action on the calling (GUI) thread while another thread moves the virtual clock on
// whenever a thread sleeps on it: for an action that waits for the board without pumping.
template <typename F>
void WithClock(F action) {
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done.load()) {
      if (kvp::ClockTimedWaiters() > 0) kvp::ClockAdvance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  action();
  done = true;
  clock.join();
}

}  // namespace kvtest
