// What the X11 back end does inside Xlib's handling of a broken connection.
#pragma once

typedef struct _XDisplay Display;

namespace kvp::win {

// Called by the exit handler of a broken connection before it returns. Xlib's I/O error path
// (_XIOError) takes the display for the calling thread (XLockDisplay's hold, kept for the exit()
// that Xlib's own handler makes), lets go of the display's lock, calls the handlers and returns;
// the Xlib call that met the error then lets go of the lock once more on its way out. Both are put
// back as that call expects them: the hold is released and the lock taken again. Without Xlib's
// thread support (on by itself since libX11 1.8) the display has no lock, and both calls do
// nothing.
//
// That is the path of libX11 1.8.4, where it was run, and of its source and that of 1.8.12; the
// build refuses an older libX11 (platform/display/sources.cmake). A libX11 that left the locks
// otherwise would hang here or in the next call of another thread: platform_xlib_io_error_tests
// checks the installed one.
void RestoreLocksAfterIoError(Display* dpy);

}  // namespace kvp::win
