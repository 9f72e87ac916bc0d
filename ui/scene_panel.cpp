// The "Escena y fuentes" tab: scene commands, the layer list and adding
// sources.
#include "app/studio_window.h"

void StudioWindow::refreshLayerList() { refreshProps(); }
