// What the X11 back end does inside Xlib's handling of a broken connection.
#pragma once

typedef struct _XDisplay Display;

namespace kvp::win {

// Called by the exit handler of a broken connection before it returns. Xlib's I/O error path
// (libX11 1.7 and later) has let go of the display's lock and taken the display for the calling
// thread (XLockDisplay's hold, kept for the exit() that Xlib's own handler makes); the Xlib call
// that met the error lets go of the lock once more on its way out. Both are put back as that call
// expects them: the hold is released and the lock taken again.
void RestoreLocksAfterIoError(Display* dpy);

}  // namespace kvp::win
