// bin/KV310: the program. SIGTERM, SIGINT and SIGHUP (the user's session ends) end it as a
// confirmed quit does, without the question; so does the loss of its X display.
#include "KELOApp.h"

#include <platform/display.h>
#include <platform/process.h>
#include <platform/sync.h>

#include <csignal>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
  // The signals are taken by one thread, so the GUI thread ends the program in its own order.
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  sigaddset(&quitSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  std::thread([quitSignals] {
    int signal = 0;
    if (sigwait(&quitSignals, &signal) == 0) CKELOApp::RequestQuit();
  }).detach();
  // The display gone (the X server ended under the program): nothing can be shown or asked any
  // more, and the program ends the same way, from its message loop.
  kvp::SetDisplayLostHandler([] { CKELOApp::RequestQuit(); });

  CKELOApp app;
  const int code = AfxWinMain(argc, argv);
  // A thread given up at its stop bound (the acquisition thread held in the board's link) may
  // still be inside the measurement library or the engine, which static destruction would unload
  // and destroy under it. What the program saves is saved by now: it ends without destruction.
  if (kvp::AbandonedThreadsRunning() > 0) kvp::EndProcessNow(code);
  return code;
}
