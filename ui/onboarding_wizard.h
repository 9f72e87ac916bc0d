#pragma once

#include <QString>
#include <QWizard>
#include <functional>

class QCheckBox;
class QLineEdit;
class QSettings;
class ValidatedPage;

// What a run of the first-run wizard leaves for the window to do.
struct OnboardingResult {
    // Finished (not cancelled or closed): it is not shown again.
    bool finished = false;
    // The OpenAI key typed on finishing, for the translation controls' key
    // field; empty when none was typed or the wizard was not finished.
    QString key;
    // The state of the "save in the secure store" box on finishing, and
    // whether the key store took the key.
    bool saveKey = false;
    bool keyStored = false;

    // Writes "onboarding_complete" = true when finished; nothing otherwise,
    // so a cancelled wizard opens again at the next start.
    void store(QSettings& settings) const;
};

// The first-run wizard: a page that introduces the program and asks for the
// terms to be accepted (Next stays disabled until they are), and a page that
// takes an optional OpenAI API key and can put it in the key store. The
// acceptance itself is not stored. Modal; GUI thread only.
class OnboardingWizard : public QWizard {
    Q_OBJECT

public:
    explicit OnboardingWizard(QWidget* parent = nullptr);

    // Stores a secret under a name in the key store; false when it could
    // not. Unset, nothing can be stored.
    std::function<bool(const QString& name, const QString& value)> storeSecret;
    // Opens the credits box; unset, an AboutBox on the wizard.
    std::function<void()> showAbout;

    // Valid once the wizard has closed.
    OnboardingResult outcome() const;

    ValidatedPage* introPage = nullptr;
    ValidatedPage* keyPage = nullptr;
    QCheckBox* termsCheck = nullptr;
    QLineEdit* keyEdit = nullptr;
    QCheckBox* saveCheck = nullptr;

private:
    bool acceptKey();

    QString acceptedKey;
    bool stored = false;
};

// Builds the wizard on `parent`, runs it modally and returns its outcome.
OnboardingResult runOnboarding(
    QWidget* parent, std::function<bool(const QString& name, const QString& value)> storeSecret,
    std::function<void()> showAbout = {});
