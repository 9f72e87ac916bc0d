#pragma once

#include <QString>
#include <memory>

class Output;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One stream destination row of the "Transmitir y grabar" tab. The widgets
// belong to the tab; the row owns its running output (destroyed
// synchronously with the row) and its name. GUI thread.
struct Destination {
    QCheckBox* enabled = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* key = nullptr;
    QPushButton* button = nullptr;
    QLabel* state = nullptr;
    std::unique_ptr<Output> output;
    QString name;

    Destination();
    ~Destination();
    Destination(Destination&&) noexcept;
    Destination& operator=(Destination&&) noexcept;
};
