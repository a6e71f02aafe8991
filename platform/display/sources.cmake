# Display back ends: headless (image surfaces, injected input) and X11 (Xlib with shared-memory
# images; cairo-xlib for screens of other pixel layouts).
# A broken connection's exit handler (XSetIOErrorExitHandler, libX11 1.7) lets the program end in
# its own order. It returns into Xlib through RestoreLocksAfterIoError, which puts the display's
# locks back as libX11's I/O error path leaves them; were they left otherwise, the GUI thread would
# hang on the display's loss. That path was run on 1.8.4 and read the same in the source of 1.8.4
# and 1.8.12. Before 1.8.4 the display's locking, which the compensation calls, was still changing
# (thread support on by default in 1.8.0, its lock reworked for X*IfEvent up to 1.8.4): an older
# libX11 is refused. A later one is built with a warning; platform_xlib_io_error_tests checks the
# installed libX11.
pkg_check_modules(KV_X11 REQUIRED IMPORTED_TARGET x11 xext xrender cairo-xlib cairo)
set(KV_X11_CHECKED_FIRST 1.8.4)
set(KV_X11_CHECKED_LAST 1.8.12)
if(KV_X11_x11_VERSION VERSION_LESS KV_X11_CHECKED_FIRST)
  message(FATAL_ERROR "libX11 ${KV_X11_x11_VERSION} found; the X11 back end needs "
    "${KV_X11_CHECKED_FIRST} or later. Its exit handler of a broken connection gives libX11 the "
    "display's locks back as libX11 ${KV_X11_CHECKED_FIRST} to ${KV_X11_CHECKED_LAST} leave them "
    "(platform/display/XlibIoError.h); with an older libX11 the program may hang when its X server "
    "goes away.")
elseif(KV_X11_x11_VERSION VERSION_GREATER KV_X11_CHECKED_LAST)
  message(WARNING "libX11 ${KV_X11_x11_VERSION} is newer than those whose handling of a broken "
    "connection was checked (${KV_X11_CHECKED_FIRST} to ${KV_X11_CHECKED_LAST}): "
    "platform_xlib_io_error_tests tells whether the X11 back end's exit handler still matches it.")
endif()
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopX11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XlibIoError.cpp
)
target_link_libraries(platform PRIVATE PkgConfig::KV_X11)

# The real X11 back end under a private Xvfb server.
pkg_check_modules(KV_XTST REQUIRED IMPORTED_TARGET x11 xtst cairo)
kv_test(platform_x11_smoke_tests LABELS gui platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/X11SmokeTest.cpp
  LIBS PkgConfig::KV_XTST)

# Foreign X11 clients found, raised and closed through FindWindow's proxies, on a private Xvfb.
kv_test(platform_x11_foreign_tests LABELS gui platform desktop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/X11ForeignTest.cpp
  LIBS PkgConfig::KV_X11)

# Keys typed through the X11 back end (XTest on a private Xvfb) reach edits as the characters typed.
kv_test(platform_x11_keys_tests LABELS gui platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/X11KeysTest.cpp
  LIBS PkgConfig::KV_XTST)

# The X11 back end when its private Xvfb is killed under it: the program is told, boxes end as
# cancelled, windows go on in memory.
kv_test(platform_x11_loss_tests LABELS gui platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/X11DisplayLossTest.cpp)

# The installed libX11's handling of a broken connection (a private Xvfb killed) with the back
# end's exit handler: the display's locks are as Xlib's calls expect them afterwards. The library
# keeps RestoreLocksAfterIoError to itself, so the test builds it too.
kv_test(platform_xlib_io_error_tests LABELS gui platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/XlibIoErrorTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/XlibIoError.cpp
  LIBS PkgConfig::KV_X11)
target_include_directories(platform_xlib_io_error_tests PRIVATE ${KV_ROOT}/platform)
