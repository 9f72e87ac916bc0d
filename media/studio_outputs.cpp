// The window's outputs: the recording and the stream destinations, and
// their background teardown.
#include "app/studio_window.h"
#include "media/output.h"

bool StudioWindow::outputsActive() const { return recorder != nullptr; }

void StudioWindow::retire(std::unique_ptr<Output> output) { retireMedia(std::move(output)); }

std::vector<Output*> StudioWindow::destinationOutputs() { return {}; }

void StudioWindow::collectEndedDestinations() {}
