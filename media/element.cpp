#include "media/element.h"

#include <stdexcept>
#include <string>

namespace lumora {

GstElement* makeElement(const char* factory, const char* name) {
    GstElement* element = factory ? gst_element_factory_make(factory, name) : nullptr;
    if (!element)
        throw std::runtime_error(std::string("Componente no disponible: ") +
                                 (factory ? factory : ""));
    return element;
}

}  // namespace lumora
