#pragma once

#include <gst/gst.h>

namespace lumora {

// The one factory of GStreamer elements. Returns a new element of `factory`
// with a floating reference, exactly as gst_element_factory_make does, named
// `name` or, for a null name, given a unique one by GStreamer. Never returns
// null: a missing element throws std::runtime_error("Componente no
// disponible: " + factory). Any thread.
GstElement* makeElement(const char* factory, const char* name = nullptr);

}  // namespace lumora
