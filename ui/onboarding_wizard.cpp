/*
 * Builds a two-page wizard, runs it modally and condenses what the user did into an
 * OnboardingResult. The key page hands its check to acceptKey(), which offers the key to the
 * secret store if asked and remembers what it accepted; outcome() later reads that memory and not
 * the text field. Both hooks are read at the moment they are needed, so they can be set after
 * construction but must be in place before exec().
 */
#include "ui/onboarding_wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <utility>

#include "app/i18n.h"
#include "app/log.h"
#include "ui/about_box.h"
#include "ui/check_box_style.h"
#include "ui/push_button.h"
#include "ui/validated_page.h"

void OnboardingResult::store(QSettings& settings) const {
    if (finished) settings.setValue(QStringLiteral("onboarding_complete"), true);
}

OnboardingWizard::OnboardingWizard(QWidget* parent) : QWizard(parent) {
    setWindowTitle(T("Bienvenido a Lumora"));
    setWizardStyle(QWizard::ModernStyle);
    setButtonText(QWizard::NextButton, T("Siguiente"));
    setButtonText(QWizard::BackButton, T("Atrás"));
    setButtonText(QWizard::FinishButton, T("Terminar"));
    resize(650, 450);
    // The terms box must be seen to be ticked.
    setStyleSheet(lumora::checkBoxStyle());

    introPage = new ValidatedPage;
    introPage->setTitle(T("Una herramienta para compartir el servicio"));
    auto* intro = new QVBoxLayout(introPage);
    auto* welcome =
        new QLabel(T("Programa local para pantalla de iglesia y transmisión a tus destinos."));
    welcome->setWordWrap(true);
    intro->addWidget(welcome);
    termsCheck = new QCheckBox(T("Acepto las condiciones de uso y licencias de terceros"));
    intro->addWidget(termsCheck);
    // The trailing asterisk makes the field mandatory: Next waits for it.
    introPage->registerField(QStringLiteral("terms*"), termsCheck);
    auto* read = lumora::makeButton(T("Leer condiciones y créditos"));
    connect(read, &QPushButton::clicked, this, [this] {
        // The hook is looked up at each click, so one assigned after the constructor still
        // replaces the built-in box.
        if (showAbout) {
            showAbout();
            return;
        }
        AboutBox box(this, lumora::logPath());
        box.run();
    });
    intro->addWidget(read);
    addPage(introPage);

    keyPage = new ValidatedPage;
    keyPage->setTitle(T("Traducción opcional con IA"));
    auto* keys = new QVBoxLayout(keyPage);
    auto* note = new QLabel(
        T("Puedes añadir tu API key ahora o después. No es necesaria para producir/transmitir.\n"
          "La API tiene facturación separada; el audio solo se envía al iniciar IA."));
    note->setWordWrap(true);
    keys->addWidget(note);
    keyEdit = new QLineEdit;
    keyEdit->setEchoMode(QLineEdit::Password);
    keyEdit->setPlaceholderText(T("API key opcional"));
    keys->addWidget(keyEdit);
    saveCheck = new QCheckBox(T("Guardar en el almacén seguro de este equipo"));
    keys->addWidget(saveCheck);
    keyPage->validator = [this] { return acceptKey(); };
    addPage(keyPage);
}

bool OnboardingWizard::acceptKey() {
    const QString key = keyEdit->text();
    // Forget the previous attempt first, so that a refused or emptied key does not leave an
    // earlier one behind for outcome().
    acceptedKey.clear();
    stored = false;
    // An empty key passes even with the save box ticked; outcome() then reports saveKey true and
    // keyStored false.
    if (key.isEmpty()) return true;
    if (saveCheck->isChecked()) {
        // A missing hook counts as a refusal. The key is then not accepted, and the user can
        // untick the box to go on with it in memory only.
        if (!storeSecret || !storeSecret(QStringLiteral("openai"), key)) {
            QMessageBox::warning(this, T("API"),
                                 T("No se pudo guardar en el almacén seguro. Desmarca guardar "
                                   "para mantenerla solo en memoria."));
            return false;
        }
        stored = true;
    }
    acceptedKey = key;
    return true;
}

OnboardingResult OnboardingWizard::outcome() const {
    OnboardingResult r;
    r.finished = result() == QDialog::Accepted;
    // A cancelled run returns the defaults, so no key leaves the wizard.
    if (!r.finished) return r;
    r.key = acceptedKey;
    r.saveKey = saveCheck->isChecked();
    r.keyStored = stored;
    return r;
}

OnboardingResult runOnboarding(
    QWidget* parent, std::function<bool(const QString& name, const QString& value)> storeSecret,
    std::function<void()> showAbout) {
    OnboardingWizard wizard(parent);
    // The hooks go in before exec(), because the pages call them while the wizard is running.
    wizard.storeSecret = std::move(storeSecret);
    wizard.showAbout = std::move(showAbout);
    wizard.exec();
    return wizard.outcome();
}
