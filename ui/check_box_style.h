#pragma once

#include <QString>

namespace lumora {

// Style for check box indicators on the dark theme, where an unticked box
// is nearly invisible: set on each top-level widget that holds check boxes
// (the application's own style sheet stays as it is).
inline QString checkBoxStyle() {
    return QStringLiteral(
        "QCheckBox::indicator{width:15px;height:15px;border:1px solid #65b0ed;"
        "border-radius:3px;background:#1a2a3d;}"
        "QCheckBox::indicator:checked{background:#65b0ed;border-color:#eaf2fa;}"
        "QCheckBox::indicator:disabled{border-color:#476789;}");
}

}  // namespace lumora
