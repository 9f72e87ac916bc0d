#pragma once

#include <QString>

class QPushButton;

namespace lumora {

// A new push button with that text and no parent, at least 36 pixels high
// and never narrower than its text: the look of every push button of the
// studio. GUI thread.
QPushButton* makeButton(const QString& text);

}  // namespace lumora
