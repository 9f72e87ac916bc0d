#pragma once

#include <gst/gst.h>

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

// Pieces shared by the tests that build the whole window.
namespace studiotest {

// Private settings, GStreamer up, and no first-run wizard.
inline void prepare() {
    QStandardPaths::setTestModeEnabled(true);
    gst_init(nullptr, nullptr);
    QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
        .setValue(QStringLiteral("onboarding_complete"), true);
}

// Accepts every modal message box as it appears, as an operator would
// dismiss the error box of a wrapped button, and keeps their texts.
struct BoxDismisser {
    QStringList texts;
    QTimer timer;
    BoxDismisser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        timer.start(10);
    }
};

}  // namespace studiotest
