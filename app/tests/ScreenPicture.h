// The screen of a private X server as the user sees it: a rectangle's pixels read from the
// server, and kept as a PNG (through cairo) for people to look at. Included after the program's
// headers, as ProgramOnXvfb.h is: the X11 headers define names (None, Status, Always) they use.
#pragma once

#include <platform/geometry.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Pixels as 0xRRGGBB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The rectangle (screen coordinates) as the server has it; empty when it cannot be read.
inline Picture Grab(Display* dpy, const CRect& r) {
  Picture p;
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), r.left, r.top, r.Width(), r.Height(), AllPlanes, ZPixmap);
  if (!image) return p;
  p.width = r.Width();
  p.height = r.Height();
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.pixels[static_cast<size_t>(y) * p.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

inline bool SavePng(const Picture& p, const std::string& path) {
  if (p.pixels.empty()) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = p.At(x, y);
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace kvtest
