// Xlib's handling of a broken connection on the installed libX11, with the exit handler the X11
// back end gives its connections: the handler returns (the process goes on) after
// RestoreLocksAfterIoError has put the display's locks back. Then the call that met the break
// returns, and the display is as every other Xlib call expects it: a second thread's calls return
// too (the display is neither left held for the first thread nor locked), and it closes.
//
// On a libX11 whose I/O error path leaves the locks otherwise than RestoreLocksAfterIoError
// assumes, one of these calls never returns. Each is run on a thread of its own and waited for
// within a bound; a call still inside Xlib at the bound fails the case with what it means.
#include <gtest/gtest.h>

#include "display/XlibIoError.h"

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <kvtest/Xvfb.h>

namespace {

// Far beyond what a call on a broken connection takes (it returns at once) on a loaded machine.
constexpr std::chrono::seconds kBound{20};

// A thread that runs calls one at a time, each waited for at most kBound. It lives as long as the
// object, so two of them are two threads for Xlib at every moment (an ended thread may hand its id
// on to the next one, and Xlib knows the thread that holds the display by its id). A call still
// running at its bound is given up: it cannot be cancelled, so its thread is left blocked,
// detached, with what it uses kept alive by the call itself.
class CallThread {
 public:
  CallThread() : shared_(std::make_shared<Shared>()), thread_([s = shared_] { Loop(*s); }) {}
  ~CallThread() {
    {
      std::lock_guard lock(shared_->mu);
      shared_->quit = true;
    }
    shared_->cv.notify_all();
    if (stuck_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // False when the call has not returned within the bound (or an earlier one had not).
  bool Run(std::function<void()> call) {
    if (stuck_) return false;
    std::unique_lock lock(shared_->mu);
    shared_->call = std::move(call);
    shared_->done = false;
    shared_->cv.notify_all();
    stuck_ = !shared_->cv.wait_for(lock, kBound, [this] { return shared_->done; });
    return !stuck_;
  }

  std::thread::id Id() const { return thread_.get_id(); }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::function<void()> call;
    bool done = false;
    bool quit = false;
  };

  static void Loop(Shared& s) {
    std::unique_lock lock(s.mu);
    for (;;) {
      s.cv.wait(lock, [&] { return s.quit || s.call; });
      if (!s.call) return;
      std::function<void()> call = std::move(s.call);
      s.call = nullptr;
      lock.unlock();
      call();
      lock.lock();
      s.done = true;
      s.cv.notify_all();
    }
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool stuck_ = false;
};

// What the calls share; held by each call, so a call given up at its bound never outlives it.
struct Connection {
  Display* dpy = nullptr;
  std::mutex mu;
  int breaks = 0;            // times the exit handler ran
  std::thread::id brokenOn;  // the thread it ran on
};

// The exit handler as the back end's: it notes the break and gives Xlib its locks back.
void ConnectionBroke(Display* dpy, void* data) {
  auto* c = static_cast<Connection*>(data);
  {
    std::lock_guard lock(c->mu);
    ++c->breaks;
    c->brokenOn = std::this_thread::get_id();
  }
  kvp::win::RestoreLocksAfterIoError(dpy);
}

// The process-wide handler as the back end's: it returns instead of ending the process.
int ReturnFromIoError(Display*) { return 0; }

struct BreakCase {
  const char* name;
  const char* call;  // for the messages
  std::function<void(Display*)> meetsTheBreak;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.call; }

class XlibIoError : public testing::TestWithParam<BreakCase> {
 protected:
  void SetUp() override {
    // The display's lock exists only with Xlib's thread support; libX11 1.8 turns it on by itself,
    // an earlier one or one built without it only when asked.
    ASSERT_NE(XInitThreads(), 0);
    previous_ = XSetIOErrorHandler(ReturnFromIoError);
  }
  void TearDown() override { XSetIOErrorHandler(previous_); }

 private:
  XIOErrorHandler previous_ = nullptr;
};

TEST_P(XlibIoError, TheCallThatMetTheBreakReturnsAndASecondThreadUsesAndClosesTheDisplay) {
  const BreakCase& c = GetParam();
  kvtest::Xvfb server;
  ASSERT_TRUE(server.Ready()) << "Xvfb did not start";
  auto connection = std::make_shared<Connection>();
  connection->dpy = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(connection->dpy, nullptr);
  XSetIOErrorExitHandler(connection->dpy, ConnectionBroke, connection.get());
  XSync(connection->dpy, False);
  server.Kill();

  // Both threads live through the whole case.
  CallThread first;
  CallThread second;
  const auto meets = c.meetsTheBreak;
  ASSERT_TRUE(first.Run([connection, meets] { meets(connection->dpy); }))
      << c.call << " on the broken connection did not return within " << kBound.count()
      << " s: most likely RestoreLocksAfterIoError waits for the display's lock, which this "
         "libX11's I/O error path did not let go of";
  {
    std::lock_guard lock(connection->mu);
    ASSERT_GE(connection->breaks, 1) << c.call << " did not meet the broken connection";
    EXPECT_EQ(connection->brokenOn, first.Id());
  }
  ASSERT_TRUE(second.Run([connection] { XSync(connection->dpy, False); }))
      << "XSync on a second thread did not return within " << kBound.count()
      << " s after " << c.call << " met the break: the display is still held for the thread "
         "that met it (the XLockDisplay hold that libX11's I/O error path takes was not released)";
  ASSERT_TRUE(second.Run([connection] { XCloseDisplay(connection->dpy); }))
      << "XCloseDisplay on a second thread did not return within " << kBound.count() << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, XlibIoError,
    testing::Values(
        // A call that waits for a reply.
        BreakCase{"Sync", "XSync", [](Display* dpy) { XSync(dpy, False); }},
        // A look for events, as the back end's message loop makes.
        BreakCase{"Pending", "XPending", [](Display* dpy) { XPending(dpy); }},
        // A request written out.
        BreakCase{"Flush", "XFlush", [](Display* dpy) {
                     XNoOp(dpy);
                     XFlush(dpy);
                   }}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
