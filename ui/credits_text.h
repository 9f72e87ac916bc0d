#pragma once

// The credits text of the about box, in Spanish, as one whole text for T():
// the English table uses the same constant as its key. The log file's path
// is appended after the last paragraph.
namespace lumora {

inline constexpr const char* creditsText =
    "Lumora usa bibliotecas de código abierto: GStreamer (LGPL-2.1-or-later) y Qt "
    "Core/Gui/Widgets/Network (LGPL-3.0). Estas bibliotecas pueden sustituirse, volver a "
    "enlazarse y depurarse según lo permiten sus licencias; las fuentes completas y los avisos "
    "acompañan a la distribución.\n"
    "\n"
    "La traducción es automática y puede contener errores. El audio seleccionado se envía a "
    "OpenAI solo al activar IA. La voz es sintética. API con facturación separada.\n"
    "\n"
    "Esta versión requiere pruebas de hardware y emisión antes de usarla en un culto.\n"
    "\n"
    "Registro técnico: ";

}  // namespace lumora
