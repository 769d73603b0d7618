// Owners of GLib and GObject handles. Only code built against GLib includes
// this; the rest of core does not depend on it.
#pragma once

#include <glib-object.h>

#include "core/owned.hpp"

namespace vt {

// One reference on a GObject (or a subclass).
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;
// A string or block allocated by GLib.
using GCharPtr = Owned<char, g_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GErrorPtr = Owned<GError, g_error_free>;

}  // namespace vt
