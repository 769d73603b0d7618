#include "host/gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

namespace vt::host {

namespace {

bool has_extension(std::string_view list, std::string_view name) {
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool software_device(std::string_view device_extensions) {
  return has_extension(device_extensions, "EGL_MESA_device_software");
}

bool software_gl_renderer() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  EGLenum platform = 0;
  void* native = nullptr;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    platform = EGL_PLATFORM_X11_KHR;
    native = gdk_x11_display_get_xdisplay(display);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    platform = EGL_PLATFORM_WAYLAND_KHR;
    native = gdk_wayland_display_get_wl_display(display);
  }
#endif
  if (!native) return false;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !has_extension(client, "EGL_EXT_platform_base") || !has_extension(client, "EGL_EXT_device_query"))
    return false;
  const auto get_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  const auto display_attrib =
      reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
  const auto device_string =
      reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!get_display || !display_attrib || !device_string) return false;
  // EGL keeps one display per native display, shared with WebKit's own use of it in this
  // process, so it is left initialised.
  EGLDisplay egl = get_display(platform, native, nullptr);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return false;
  EGLAttrib device = 0;
  if (!display_attrib(egl, EGL_DEVICE_EXT, &device) || !device) return false;
  const char* extensions = device_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
  return extensions && software_device(extensions);
}

}  // namespace vt::host
