/*
 * Converts between two ways of reporting a missing element: an exception that names the factory,
 * or an empty handle.
 */
#include "media/element.h"

#include <stdexcept>
#include <string>

namespace lumora {

GstElement* makeElement(const char* factory, const char* name) {
    // A null factory fails like a missing one, with nothing after the colon.
    GstElement* element = factory ? gst_element_factory_make(factory, name) : nullptr;
    if (!element)
        throw std::runtime_error(std::string("Componente no disponible: ") +
                                 (factory ? factory : ""));
    return element;
}

ElementPtr tryMakeElement(const char* factory, const char* name) {
    try {
        return adoptElement(makeElement(factory, name));
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace lumora
