/*
 * Builds push buttons whose minimum width comes from their text's size hint.
 */
#include "ui/push_button.h"

#include <QPushButton>

namespace lumora {

QPushButton* makeButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setMinimumHeight(36);
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

}  // namespace lumora
