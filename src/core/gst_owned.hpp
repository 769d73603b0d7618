// Owner of a GstObject reference. Only code that links GStreamer includes this.
#pragma once

#include <gst/gst.h>

#include "core/owned.hpp"

namespace vt {

// One reference on a GstObject (an element, a pad, a bus, ...).
template <class T>
using GstPtr = Owned<T, gst_object_unref>;

}  // namespace vt
