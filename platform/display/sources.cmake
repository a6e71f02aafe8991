# Display back ends: headless (image surfaces, injected input) and X11 (Xlib with shared-memory
# images; cairo-xlib for screens of other pixel layouts).
# libX11 1.7 or later: a broken connection's exit handler (XSetIOErrorExitHandler) lets the program
# end in its own order.
pkg_check_modules(KV_X11 REQUIRED IMPORTED_TARGET x11>=1.7 xext xrender cairo-xlib cairo)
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
