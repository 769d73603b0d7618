// Telling a software GL renderer from an EGL device's extension list.
#include "host/gl_renderer.hpp"

#include <gtest/gtest.h>

TEST(SoftwareDevice, OnlyTheSoftwareDeviceExtensionCounts) {
  const struct {
    const char* extensions;
    bool software;
  } cases[] = {
      {"EGL_MESA_device_software EGL_EXT_device_drm_render_node", true},  // llvmpipe without a DRM node
      {"EGL_EXT_device_drm EGL_EXT_device_drm_render_node", false},       // a GPU
      {"EGL_EXT_device_drm EGL_MESA_device_software", true},
      {"EGL_MESA_device_software", true},
      {"", false},
      {"EGL_MESA_device_softwareX EGL_EXT_device_drm", false},
      {"XEGL_MESA_device_software", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::host::software_device(c.extensions), c.software) << c.extensions;
}
