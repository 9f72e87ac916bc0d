// The window's outputs: the four stream destinations and the recording. The
// checks and the ingest URL live in media/destination_rules.
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "keys/key_store.h"
#include "media/destination.h"
#include "media/destination_rules.h"
#include "media/output.h"

// Defaulted here, where Output is a complete type, because destroying or replacing a row may
// delete the Output it owns.
Destination::Destination() = default;
Destination::~Destination() = default;
Destination::Destination(Destination&&) noexcept = default;
Destination& Destination::operator=(Destination&&) noexcept = default;

namespace {
// In bit/s, used for each stream and for the recording alike.
constexpr int outputBitrate = 6'000'000;
}

// Builds one grid row per ingest preset. The loop index ties preset, row and button together, so
// destinations must hold at least as many entries as there are presets.
void StudioWindow::buildStreamTab(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* grid = new QGridLayout;
    const auto& presets = lumora::ingestPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        Destination& row = destinations[i];
        row.name = QString::fromUtf8(presets[i].name);
        row.enabled = new QCheckBox(row.name);
        row.server = new QLineEdit(QString::fromUtf8(presets[i].server));
        row.key = new QLineEdit;
        row.key->setEchoMode(QLineEdit::Password);
        row.key->setPlaceholderText(T("Clave de transmisión"));
        row.button = button(T("Iniciar"));
        row.state = new QLabel(T("Detenido"));
        // The same button starts and stops: destination(i) decides by whether the row holds an
        // output.
        action(row.button, [this, i] { destination(i); });
        const int r = int(i);
        grid->addWidget(row.enabled, r, 0);
        grid->addWidget(row.server, r, 1);
        grid->addWidget(row.key, r, 2);
        grid->addWidget(row.button, r, 3);
        grid->addWidget(row.state, r, 4);
    }
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 2);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* startSelected = button(T("Iniciar destinos seleccionados"));
    auto* stopAll = button(T("Detener transmisiones"));
    auto* saveKeys = button(T("Guardar claves en este equipo"));
    recordButton = button(T("● Grabar"));
    action(startSelected, [this] { startSelectedDestinations(); });
    action(stopAll, [this] { stopDestinations(); });
    action(saveKeys, [this] { saveStreamKeys(); });
    action(recordButton, [this] { toggleRecording(); });
    for (auto* b : {startSelected, stopAll, saveKeys, recordButton}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
}

// Tests for an existing output, not a running one: a recording that is still being finalized and a
// failed stream that has not been collected both count as active.
bool StudioWindow::outputsActive() const {
    if (recorder) return true;
    for (const Destination& row : destinations)
        if (row.output) return true;
    return false;
}

// Destroying an Output can block while its connection closes, so ownership is handed on instead of
// being dropped here.
void StudioWindow::retire(std::unique_ptr<Output> output) { retireMedia(std::move(output)); }

// Moving the output out leaves the row's pointer null, which is what marks it as stopped.
// stopDestinations calls this for idle rows too, so an old error text there is replaced by
// "Detenido".
void StudioWindow::stopDestination(size_t i) {
    Destination& row = destinations.at(i);
    retire(std::move(row.output));
    row.button->setText(T("Iniciar"));
    row.state->setText(T("Detenido"));
}

// Toggles one destination. When starting, the labels change only after the Output has been built,
// so an exception on the way leaves the row without an output and still offering "Iniciar"; the
// caller has to report it.
void StudioWindow::destination(size_t i) {
    Destination& row = destinations.at(i);
    if (row.output) {
        stopDestination(i);
        lockFormat();
        return;
    }
    const QUrl server = lumora::checkServer(row.server->text());
    // A typed key wins; only a blank field is filled from the stored key, looked up by the row's
    // name.
    if (row.key->text().trimmed().isEmpty())
        row.key->setText(readSecret(lumora::streamKeyName(row.name)));
    const QString key = lumora::checkKey(row.key->text());
    logLine(lumora::destinationLogLine(row.name, server, key));
    // The key is passed twice: inside the target URL, and as the secret that stays masked in the
    // log for as long as this output holds its registration.
    row.output = std::make_unique<Output>(streamWidth, streamHeight, true,
                                          lumora::streamTarget(server, key).toStdString(),
                                          outputBitrate, false, key);
    row.button->setText(T("Detener"));
    // A started pipeline does not prove that the server accepts the stream, so the text asks the
    // user to check on the platform.
    row.state->setText(T("Enviando · confirma recepción en la plataforma"));
    lockFormat();
}

void StudioWindow::startSelectedDestinations() {
    for (size_t i = 0; i < destinations.size(); ++i) {
        Destination& row = destinations[i];
        // A row that already has an output must be skipped, since destination(i) would stop it.
        if (!row.enabled->isChecked() || row.output) continue;
        try {
            destination(i);
        } catch (const std::exception& e) {
            // The failure is shown in its own row and the loop goes on, so one bad key does not
            // keep the other destinations from starting.
            row.state->setText(T(e.what()));
        }
    }
}

void StudioWindow::stopDestinations() {
    for (size_t i = 0; i < destinations.size(); ++i) stopDestination(i);
    lockFormat();
}

// Stores the keys row by row and throws at the first failure; the rows before it are already saved
// by then, and the success notice is not shown.
void StudioWindow::saveStreamKeys() {
    for (const Destination& row : destinations)
        if (!storeSecretFile(lumora::streamKeyName(row.name), row.key->text()))
            throw std::runtime_error("No se pudo guardar en el almacén seguro del sistema");
    notify(T("Claves guardadas en Llavero / Credential Manager."));
}

// Starts a recording, or asks the current one to end. Ending takes two stages: finish() sends
// end-of-stream here, and the recorder stays in place so that the muxer can still write its
// trailer.
void StudioWindow::toggleRecording() {
    if (!recorder) {
        const QString path = askSaveFile(T("Grabar Programa"), T("WebM (*.webm)"), QString());
        // An empty path means that the dialog was cancelled; nothing has changed yet.
        if (path.isEmpty()) return;
        recorder = std::make_unique<Output>(streamWidth, streamHeight, false, path.toStdString(),
                                            outputBitrate);
        recordButton->setText(T("■ Detener grabación"));
        lockFormat();
        notify(T("Grabando Programa y audio seleccionado."));
        return;
    }
    // A further click while finalizing, or after the pipeline has stopped, sends nothing and only
    // sets the label again.
    if (recorder->running && !recorder->finishing) recorder->finish();
    recordButton->setText(T("Finalizando..."));
}

// The pointers are borrowed and stay valid only until a row's output is retired. Stopped outputs
// not yet collected are included.
std::vector<Output*> StudioWindow::destinationOutputs() {
    std::vector<Output*> running;
    for (Destination& row : destinations)
        if (row.output) running.push_back(row.output.get());
    return running;
}

// Clears the rows whose output has stopped by itself. Unlike stopDestination, it leaves the
// output's error text in the state label.
void StudioWindow::collectEndedDestinations() {
    for (Destination& row : destinations) {
        if (!row.output || row.output->running) continue;
        // The error must be read before the output is moved away.
        row.state->setText(QString::fromStdString(row.output->error));
        retire(std::move(row.output));
        row.button->setText(T("Iniciar"));
    }
}
