// The properties form of the layer selected in Preview.
#include "app/studio_window.h"

void StudioWindow::refreshProps() {}
