// Apart from the back end: Xlib's inner header defines min and max.
#include "display/XlibIoError.h"

#include <X11/Xlibint.h>

namespace kvp::win {

void RestoreLocksAfterIoError(Display* dpy) {
  XUnlockDisplay(dpy);
  LockDisplay(dpy);
}

}  // namespace kvp::win
