#pragma once

#include <gst/gst.h>

#include "media/gst_handles.h"

namespace lumora {

// The one factory of GStreamer elements. Returns a new element of `factory`
// with a floating reference, exactly as gst_element_factory_make does, named
// `name` or, for a null name, given a unique one by GStreamer. Never returns
// null: a missing element throws std::runtime_error("Componente no
// disponible: " + factory). Any thread.
GstElement* makeElement(const char* factory, const char* name = nullptr);

// The same element owned, or null when it is missing: for builders that
// report a missing part with a message of their own.
ElementPtr tryMakeElement(const char* factory, const char* name = nullptr);

}  // namespace lumora
