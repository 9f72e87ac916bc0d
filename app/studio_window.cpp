#include "app/studio_window.h"

#include "app/i18n.h"
#include "app/log.h"
#include "media/media.h"
#include "scene/default_scene.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>

#include <glib.h>

StudioWindow::StudioWindow() {
    setWindowTitle(T("Lumora · Halvenport"));
    resize(1320, 920);
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));

    buildWidgets();

    sourceLanguage = settings.value(QStringLiteral("source_language")).toString();

    clockBaseUs = nextFrameUs = g_get_monotonic_time();

    scenes[0] = {defaultScene(0)};
    scenes[1] = {defaultScene(1)};
    current = {0, 0};
    editMode = 0;
    // The hall screens show the hall starting scene from the start; the
    // stream Program stays black.
    programHall = defaultScene(1);

    frameTimer.setTimerType(Qt::PreciseTimer);
    frameTimer.setInterval(5);
    connect(&frameTimer, &QTimer::timeout, this, &StudioWindow::tick);
    frameTimer.start();
}

StudioWindow::~StudioWindow() {
    frameTimer.stop();

    for (GstDevice* device : videoDevices)
        gst_object_unref(device);
    for (GstDevice* device : audioDevices)
        gst_object_unref(device);
    videoDevices.clear();
    audioDevices.clear();

    // Layers release their sources first; their teardown tasks may still be
    // stopping pipelines, so wait for every one before members go.
    for (auto& set : scenes)
        set.clear();
    programStream = {};
    programHall = {};
    for (auto& task : retiring)
        if (task.valid())
            task.wait();
    retiring.clear();
}

QString StudioWindow::logPath() { return lumora::logPath(); }

void StudioWindow::logLine(const QString& text) { lumora::logLine(text); }

SceneDef StudioWindow::defaultScene(int set) { return ::defaultScene(set); }

void StudioWindow::notify(const QString& text) {
    if (statusLabel)
        statusLabel->setText(text);
    logLine(QStringLiteral("UI: ") + text);
}

bool StudioWindow::outputsActive() const { return false; }

void StudioWindow::tick() {}

void StudioWindow::buildWidgets() {
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(20, 14, 20, 14);
    root->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* logo = new QLabel;
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                        .scaled(58, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(logo);
    header->addWidget(new QLabel(
        QStringLiteral("<span style='font-size:24px;font-weight:700'>Lumora</span><br>"
                       "<span style='color:#95abc5'>") +
        T("Producir · compartir · traducir") + QStringLiteral("</span>")));
    header->addStretch();
    languageCombo = new QComboBox;
    languageCombo->addItems({QStringLiteral("ES"), QStringLiteral("EN")});
    languageCombo->setCurrentIndex(lumora_i18n::language() == QLatin1String("en") ? 1 : 0);
    languageCombo->setToolTip(T("Idioma"));
    connect(languageCombo, &QComboBox::currentIndexChanged, this, &StudioWindow::languageChosen);
    header->addWidget(languageCombo);
    root->addLayout(header);

    root->addStretch(1);

    statusLabel = new QLabel;
    statusLabel->setWordWrap(true);
    root->addWidget(statusLabel);

    setCentralWidget(central);
}

void StudioWindow::languageChosen(int index) {
    const QString code = index == 1 ? QStringLiteral("en") : QStringLiteral("es");
    if (code == lumora_i18n::language())
        return;
    if (outputsActive()) {
        notify(T("Detén las salidas antes de cambiar el idioma."));
        const QSignalBlocker block(languageCombo);
        languageCombo->setCurrentIndex(lumora_i18n::language() == QLatin1String("en") ? 1 : 0);
        return;
    }
    settings.setValue(QStringLiteral("language"), code);
    settings.sync();
    const auto answer = QMessageBox::question(
        this, T("Idioma"), T("El idioma cambiará al volver a abrir la app. ¿Reiniciar ahora?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    close();
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    if (outputsActive()) {
        const auto answer =
            QMessageBox::question(this, T("Cerrar"), T("Hay salidas activas. ¿Detenerlas y cerrar?"),
                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    frameTimer.stop();
    event->accept();
}
