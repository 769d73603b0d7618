// Owner of a GstObject reference, for the audio thread and its tests.
#pragma once

#include <gst/gst.h>

#include "core/owned.hpp"

namespace vt::prayer {

// One reference on a GstObject (an element, a pad, a bus, ...).
template <class T>
using GstPtr = Owned<T, gst_object_unref>;

}  // namespace vt::prayer
